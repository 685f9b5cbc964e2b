// screenshots.mjs - makes the viewer pictures of the README and docs/viewer.md (docs/images/).
//   node tests/browser/screenshots.mjs      (after scripts/browser-deps, with the release tree built)
import { join } from 'node:path';
import { startViewer, launchBrowser, until, root } from './harness.mjs';

// The whole test scene at the 640 x 480 entry of each camera's resolution table.
const shots = [
  { file: 'viewer.png', camera: null, exposure: '75' },
  { file: 'viewer-colour.png', camera: 2, exposure: '45' },
];
const browser = await launchBrowser();
for (const shot of shots) {
  const viewer = await startViewer({
    cameras: { cameras: [{ model: 'mono' }, { model: 'color' }] },
    args: shot.camera ? ['--camera', String(shot.camera)] : [],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 760 } });
  await page.goto(viewer.url);
  await until(async () => Number(await page.evaluate(() => document.getElementById('frame').dataset.sequence)) > 5, 'frames');
  const resolution = page.locator('#input-resolution');
  const entry = await resolution.locator('option', { hasText: '640x480' }).getAttribute('value');
  await resolution.selectOption(entry);
  await until(async () => (await page.locator('#message').textContent()).includes('done'), 'the resolution');
  await page.fill('#input-exposure', shot.exposure);
  await page.press('#input-exposure', 'Tab');
  await until(async () => (await page.locator('#message').textContent()).includes('done'), 'the setting');
  await page.waitForTimeout(1200);
  await page.screenshot({ path: join(root, 'docs', 'images', shot.file) });
  await page.close();
  await viewer.stop();
}
await browser.close();
