// screenshots.mjs - makes the viewer pictures of the README and docs/viewer.md (docs/images/).
//   node tests/browser/screenshots.mjs      (after scripts/browser-deps, with the release tree built)
import { join } from 'node:path';
import { startViewer, launchBrowser, until, root } from './harness.mjs';

const shots = [
  { file: 'viewer.png', camera: null, window: '0,0,640,480' },
  { file: 'viewer-colour.png', camera: 2, window: '0,0,640,480' },
];
const browser = await launchBrowser();
for (const shot of shots) {
  const viewer = await startViewer({
    cameras: { cameras: [{ model: 'mono', registers: { '0x218': 640, '0x21C': 480 } },
      { model: 'color', registers: { '0x218': 640, '0x21C': 480 } }] },
    args: shot.camera ? ['--camera', String(shot.camera)] : [],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 760 } });
  await page.goto(viewer.url);
  await until(async () => Number(await page.evaluate(() => document.getElementById('frame').dataset.sequence)) > 5, 'frames');
  await page.fill('#input-exposure', '20.5');
  await page.press('#input-exposure', 'Tab');
  await until(async () => (await page.locator('#message').textContent()).includes('done'), 'the setting');
  await page.waitForTimeout(1200);
  await page.screenshot({ path: join(root, 'docs', 'images', shot.file) });
  await page.close();
  await viewer.stop();
}
await browser.close();
