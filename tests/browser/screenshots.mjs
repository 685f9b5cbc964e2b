// screenshots.mjs - makes the viewer pictures of the README and docs/viewer.md (docs/images/).
//   node tests/browser/screenshots.mjs      (after scripts/browser-deps, with the release tree built)
import { join } from 'node:path';
import { startViewer, launchBrowser, until, root } from './harness.mjs';

// The whole test scene at the 640 x 480 entry of each camera's resolution table.
// The mono picture shows the inspection views: saturated pixels in red, the
// histogram on its log scale, the readout of the pixel under the cursor;
// the colour one is zoomed 2:1.
const shots = [
  { file: 'viewer.png', camera: null, exposure: '64', saturation: true, log: true, zoom: null },
  { file: 'viewer-colour.png', camera: 2, exposure: '45', saturation: false, log: false, zoom: 2 },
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
  if (shot.saturation) await page.check('#saturation');
  if (shot.log) await page.check('#histogram-log');
  if (shot.zoom) {
    await page.click(`#zoom-${shot.zoom}`);
    await page.evaluate(() => { const v = document.getElementById('viewport'); v.scrollLeft = 260; v.scrollTop = 180; });
  }
  const box = await page.locator('#viewport').boundingBox();
  await page.mouse.move(box.x + box.width * 0.7, box.y + box.height * 0.16);
  await page.waitForTimeout(1200);
  await page.screenshot({ path: join(root, 'docs', 'images', shot.file) });
  await page.close();
  await viewer.stop();
}
await browser.close();
