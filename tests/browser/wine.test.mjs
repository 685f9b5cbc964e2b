// wine.test.mjs - the Windows kxcam.exe view, run under Wine, seen from the Linux Chromium:
// the same page, frames the camera sent, a setting that reaches the camera, and the Host check.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startViewer, launchBrowser, rawRequest, until, rampByte, u32Hex } from './harness.mjs';

let browser;
let viewer;

before(async () => {
  assert.ok(process.env.KXCAM_EMULATOR, 'KXCAM_EMULATOR names cmake/wine-run');
  browser = await launchBrowser();
  viewer = await startViewer();
});
after(async () => {
  await browser?.close();
  await viewer?.stop();
});

test('kxcam.exe view serves the page, its frames and its controls to the Linux Chromium', async () => {
  const page = await browser.newPage();
  await page.goto(viewer.url);
  await until(async () => (await page.locator('#camera-name').textContent()).includes('QM-74M'), 'the camera name', 30000);
  assert.match(await page.locator('#control-exposure .range').textContent(), /0\.01…10000 ms/);

  const sequence = () => page.evaluate(() => Number(document.getElementById('frame').dataset.sequence));
  await until(async () => (await sequence()) >= 3, 'frames', 30000);
  const frame = await page.evaluate(() => {
    const c = document.getElementById('frame');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const grey = [];
    for (let i = 0; i < d.length; i += 4) grey.push(d[i]);
    return { width: c.width, grey };
  });
  assert.equal(frame.width, 320);
  let seq = 0;
  for (let i = 7; i >= 0; i--) seq = seq * 256 + frame.grey[i];
  frame.grey.forEach((v, i) => { if (v !== rampByte(seq, i)) assert.fail(`pixel ${i}: ${v}, sent ${rampByte(seq, i)}`); });

  await page.fill('#input-gain', '300');
  await page.press('#input-gain', 'Tab');
  await until(() => viewer.writes('0x704').some((w) => w.data === u32Hex(300)), 'gain 300 at 0x704', 30000);
  await page.close();
});

test('kxcam.exe view refuses a foreign Host and a missing token', async () => {
  assert.equal((await rawRequest(viewer.port, { path: '/', headers: { Host: `attacker.example:${viewer.port}` } })).status, 403);
  assert.equal((await rawRequest(viewer.port, { path: '/api/state', headers: { Host: viewer.host } })).status, 403);
  assert.equal((await rawRequest(viewer.port, { path: '/nothing', headers: { Host: viewer.host } })).status, 404);
});
