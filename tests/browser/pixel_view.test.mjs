// pixel_view.test.mjs - kxcam view's inspection of frames in Debian's Chromium: zoom and panning, the
// pixel readout against the bytes the camera sent, snapshots at the frame's own depth, the honest
// counters and the waiting-for-trigger state, settings files, units and descriptions, the narrow layout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  browser, viewer, page, usePageOnViewer, sequence, message, startViewer, rawRequest, until, untilQuiet, stopAndSettle,
  rampByte, u32Hex,
} from './harness.mjs';
import { decodePng, downloadBytes } from './png.mjs';

usePageOnViewer();
const text = (selector) => page.locator(selector).textContent();
const number = async (selector) => Number(await text(selector));

async function status() {
  const res = await rawRequest(viewer.port, { path: '/api/status', headers: { Host: viewer.host, 'X-Kxcam-Token': viewer.token } });
  return JSON.parse(res.body);
}

function hook(path) {
  return page.evaluate(async ([p, token]) => (await fetch(p, {
    method: 'POST', headers: { 'X-Kxcam-Token': token, 'Content-Type': 'application/json' }, body: '{}' })).status,
  [path, viewer.token]);
}

// The Mono12 value of pixel i of the ramp frame seq: two bytes, little-endian, 12 bits.
const mono12 = (seq, i) => (rampByte(seq, 2 * i) | (rampByte(seq, 2 * i + 1) << 8)) & 0xfff;

async function mono12Frame() {
  await until(async () => (await sequence()) >= 1, 'a frame');
  await page.selectOption('#input-pixel-format', 'Mono12');
  await until(() => viewer.writes('0x29C').some((w) => w.data === u32Hex(0x01100005)), 'Mono12 at 0x29C');
  await until(async () => (await page.evaluate(() => document.getElementById('frame').dataset.format)) === 'Mono12', 'a Mono12 frame');
  await stopAndSettle();
}

// The readout of the camera pixel (x, y), the mouse moved to its middle.
async function readout(x, y, scale) {
  const box = await page.locator('#frame').boundingBox();
  await page.mouse.move(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
  return page.evaluate(() => ({ ...document.getElementById('pixel-readout').dataset,
    text: document.getElementById('pixel-readout').textContent }));
}

test('zoom 1:1, 2:1 and 4:1 show camera pixels as that many screen pixels, fit the whole frame, and drag pans', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  const viewportWidth = await page.evaluate(() => document.getElementById('viewport').clientWidth);
  const fit = await page.locator('#frame').boundingBox();
  assert.ok(Math.abs(fit.width - viewportWidth) <= 1 || fit.height >= 800 * 0.75 - 1, `fit fills the space: ${fit.width} of ${viewportWidth}`);
  for (const zoom of [1, 2, 4]) {
    await page.click(`#zoom-${zoom}`);
    const box = await page.locator('#frame').boundingBox();
    assert.deepEqual([box.width, box.height], [320 * zoom, 240 * zoom], `${zoom}:1`);
  }
  // At 4:1 the frame (1280 x 960) is larger than the viewport: dragging pans it.
  await page.evaluate(() => { const v = document.getElementById('viewport'); v.scrollLeft = 200; v.scrollTop = 100; });
  const view = await page.locator('#viewport').boundingBox();
  await page.mouse.move(view.x + 300, view.y + 200);
  await page.mouse.down();
  await page.mouse.move(view.x + 260, view.y + 170, { steps: 4 });
  await page.mouse.up();
  const scrolled = await page.evaluate(() => { const v = document.getElementById('viewport'); return [v.scrollLeft, v.scrollTop]; });
  assert.deepEqual(scrolled, [240, 130], 'dragged 40 left and 30 up: the view moved right and down');
  assert.equal(viewer.writes('0x218').length, 0, 'panning set no window');
  await page.click('#zoom-fit');
  const again = await page.locator('#frame').boundingBox();
  assert.deepEqual([again.width, again.height], [fit.width, fit.height], 'fit again');
});

test('the readout shows the position and the raw and scaled value the camera sent under the cursor', async () => {
  await mono12Frame();
  // The ramp frame's first pixel is its sequence number (below 4096 in a short test).
  await page.click('#zoom-1');
  const seq = Number((await readout(0, 0, 1)).raw);
  assert.ok(seq > 0, 'a numbered frame');
  await page.click('#zoom-4');
  await page.evaluate(() => { const v = document.getElementById('viewport'); v.scrollLeft = 400; v.scrollTop = 200; });
  for (const [x, y] of [[110, 55], [117, 60], [130, 62]]) {
    const got = await readout(x, y, 4);
    const raw = mono12(seq, y * 320 + x);
    assert.deepEqual([Number(got.x), Number(got.y), Number(got.raw)], [x, y, raw], `pixel (${x}, ${y}): ${got.text}`);
    assert.equal(Number(got.scaled), ((raw << 4) | (raw >> 8)) & 0xffff, 'scaled to 16 bits');
    assert.match(got.text, new RegExp(`^x ${x}, y ${y}: ${raw} of 4095 \\(16-bit ${got.scaled}\\)`));
  }
});

test('a 16-bit snapshot holds every pixel the camera sent, pixel for pixel', async () => {
  await mono12Frame();
  await page.click('#zoom-1');
  const seq = Number((await readout(0, 0, 1)).raw);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
  const png = decodePng(await downloadBytes(download));
  assert.deepEqual([png.width, png.height, png.depth, png.colourType], [320, 240, 16, 0], '16-bit grey');
  assert.deepEqual(png.sBit, [12], 'sBIT says 12 significant bits');
  for (let i = 0; i < 320 * 240; i++) {
    const expected = mono12(seq, i) << 4;
    if (png.samples[i] !== expected) assert.fail(`pixel ${i}: ${png.samples[i]}, the camera sent ${mono12(seq, i)} (<< 4 = ${expected})`);
  }
});

test('a Bayer snapshot is the raw mosaic or its demosaic, as chosen', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  await page.selectOption('#camera-select', '2');
  await until(async () => (await page.evaluate(() => document.getElementById('frame').dataset.format)) === 'BayerRG8', 'a Bayer frame');
  await until(() => page.locator('#snapshot-kind').isVisible(), 'the snapshot choice');
  await stopAndSettle();
  const [raw] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
  const mosaic = decodePng(await downloadBytes(raw));
  assert.deepEqual([mosaic.depth, mosaic.colourType], [8, 0], 'the raw mosaic is grey');
  let seq = 0;
  for (let i = 7; i >= 0; i--) seq = seq * 256 + mosaic.samples[i];
  for (let i = 0; i < 320 * 240; i++) {
    if (mosaic.samples[i] !== rampByte(seq, i)) assert.fail(`mosaic pixel ${i}: ${mosaic.samples[i]}, the camera sent ${rampByte(seq, i)}`);
  }
  await page.selectOption('#snapshot-kind', 'demosaic');
  const [rgb] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
  const colour = decodePng(await downloadBytes(rgb));
  assert.deepEqual([colour.depth, colour.colourType, colour.samples.length], [8, 2, 320 * 240 * 3], 'demosaiced RGB');
  // An RG tile: the red pixel at (2, 2) keeps its own value as red.
  const at = (2 * 320 + 2) * 3;
  assert.equal(colour.samples[at], rampByte(seq, 2 * 320 + 2));
});

test('a trigger mode with no trigger shows waiting for trigger; one trigger, one delivered frame', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  assert.equal(await text('#connection'), 'streaming');
  await page.selectOption('#input-snap-mode', 'software');
  await until(async () => (await text('#connection')) === 'waiting for trigger', 'waiting for trigger');
  assert.match(await page.locator('#connection').getAttribute('class'), /waiting/);
  const delivered = await number('#delivered');
  const shown = await sequence();
  await page.click('#trigger');
  await until(async () => (await sequence()) > shown, 'the triggered frame');
  await until(async () => (await number('#delivered')) === delivered + 1, 'delivered + 1');
  // The picture holds that frame; the camera waits for the next trigger.
  await until(async () => (await text('#connection')) === 'waiting for trigger', 'waiting again');
  assert.equal(await number('#delivered'), delivered + 1);
  assert.equal(await number('#failed'), 0);
  await page.selectOption('#input-snap-mode', 'free');
  await until(async () => (await text('#connection')) === 'streaming', 'streaming again');
});

test('counters: the camera delivered and failed frames apart, skipped ones are those the page did not take', async () => {
  await until(async () => (await sequence()) >= 5, 'frames');
  assert.equal(await hook('/api/test/fail-next'), 200);
  await until(async () => (await number('#failed')) === 1, 'one failed frame');
  await until(async () => (await sequence()) >= 12, 'more frames');
  // With the page drawing every frame it takes, each frame the camera
  // delivered well was drawn, skipped (a newer one came first) or dropped;
  // a frame or two may be on their way.
  const counts = await page.evaluate(() => window.kxcamViewer.stats.drawn);
  const s = await status();
  const drawn = await page.evaluate(() => window.kxcamViewer.stats.drawn);
  assert.equal(s.failed, 1, 'the failed frame is failed');
  const unaccounted = s.delivered - s.skipped - s.dropped - counts;
  assert.ok(unaccounted >= -(drawn - counts) && unaccounted <= 3,
    `delivered ${s.delivered} = drawn ${counts}..${drawn} + skipped ${s.skipped} + dropped ${s.dropped} (+ ${unaccounted} on the way)`);
  assert.equal(await page.locator('#control-gain .unit').count(), 0, 'a count has no unit');
});

test('each control shows its unit and description from the camera layer', async () => {
  await until(async () => (await page.locator('#input-exposure').count()) === 1, 'the controls');
  assert.equal(await text('#control-exposure .unit'), 'ms');
  assert.equal(await text('#control-window .unit'), 'px');
  assert.match(await text('#control-exposure .description'), /exposure time in milliseconds/);
  assert.match(await text('#control-gain .description'), /gain/);
  for (const name of ['resolution', 'window', 'pixel-format', 'exposure', 'gain', 'snap-mode', 'mirror1', 'blanking']) {
    assert.ok((await text(`#control-${name} .description`)).length > 3, `${name} is described`);
  }
});

test('settings saved from the page load back through the page', async () => {
  await until(async () => (await page.locator('#input-gain').count()) === 1, 'the controls');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#settings-save')]);
  assert.equal(download.suggestedFilename(), 'kxcam-settings.json');
  const saved = JSON.parse((await downloadBytes(download)).toString('utf8'));
  assert.equal(saved['kxcamera-settings'], 1);
  assert.equal(String(saved.features.gain), '100');
  await page.fill('#input-gain', '200');
  await page.press('#input-gain', 'Tab');
  await until(() => viewer.writes('0x704').some((w) => w.data === u32Hex(200)), 'gain 200 at 0x704');
  const dir = mkdtempSync(join(tmpdir(), 'kxcam-view-settings-'));
  try {
    const file = join(dir, 'kxcam-settings.json');
    writeFileSync(file, JSON.stringify(saved));
    const writes = viewer.writes('0x704').length;
    await page.setInputFiles('#settings-load', file);
    await until(async () => (await message()) === 'load settings kxcam-settings.json: done', 'the settings loaded');
    assert.ok(viewer.writes('0x704').slice(writes).some((w) => w.data === u32Hex(100)), 'gain 100 reached the camera');
    assert.equal(await page.locator('#input-gain').inputValue(), '100');
    await until(async () => (await sequence()) > 0 && (await text('#connection')) === 'streaming', 'streaming after the load');
    // A feature the camera refuses is named; the rest applied.
    saved.features.gain = '101';
    writeFileSync(file, JSON.stringify(saved));
    await page.setInputFiles('#settings-load', file);
    await until(async () => (await message()).startsWith('load settings kxcam-settings.json: not applied: gain'), 'the refusal named');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a favicon, and a narrow window puts the panel under the picture', async () => {
  const icon = await rawRequest(viewer.port, { path: '/favicon.svg', headers: { Host: viewer.host } });
  assert.equal(icon.status, 200);
  assert.match(icon.body, /^<svg/);
  assert.equal(await page.locator('link[rel=icon]').getAttribute('href'), '/favicon.svg');
  await page.setViewportSize({ width: 420, height: 800 });
  await until(async () => (await sequence()) >= 1, 'a frame');
  // The layout settles once the picture is fitted to the new width.
  const below = async () => {
    const picture = await page.locator('#viewport').boundingBox();
    const panel = await page.locator('aside').boundingBox();
    return panel.y >= picture.y + picture.height;
  };
  await until(below, 'the panel below the picture');
  const picture = await page.locator('#viewport').boundingBox();
  const panel = await page.locator('aside').boundingBox();
  assert.ok(picture.width <= 420 && panel.width <= 420, 'both fit the width');
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 420), 'nothing scrolls sideways');
});
