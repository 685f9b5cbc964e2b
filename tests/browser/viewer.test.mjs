// viewer.test.mjs - kxcam view in Debian's Chromium against the simulated cameras: what the page
// shows, that its controls reach the camera (the simulated camera's trace), and who is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  browser, viewer, page, usePageOnViewer, sequence, message, startViewer, rawRequest, until, untilQuiet, stopAndSettle,
  rampByte, u32Hex,
} from './harness.mjs';
import { decodePng, downloadBytes } from './png.mjs';

usePageOnViewer();

// The frame on the canvas as grey values (R of each pixel), with its size.
function canvasPixels() {
  return page.evaluate(() => {
    const c = document.getElementById('frame');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const grey = new Array(c.width * c.height);
    for (let i = 0; i < grey.length; i++) grey[i] = data[4 * i];
    return { width: c.width, height: c.height, sequence: Number(c.dataset.sequence), format: c.dataset.format, grey };
  });
}

// The canvas holds exactly the Mono8 ramp frame the camera sent; returns
// the camera's sequence number of that frame (its first eight bytes).
function assertRampFrame(frame) {
  let seq = 0;
  for (let i = 7; i >= 0; i--) seq = seq * 256 + frame.grey[i];
  for (let i = 0; i < frame.grey.length; i++) {
    if (frame.grey[i] !== rampByte(seq, i)) assert.fail(`pixel ${i} is ${frame.grey[i]}, the camera sent ${rampByte(seq, i)}`);
  }
  return seq;
}

// Types a value and leaves the field, as a user does: that commits it (one change event).
async function setNumber(id, value) {
  await page.fill('#' + id, String(value));
  await page.press('#' + id, 'Tab');
}

test('the page shows the camera, its ranges and offered formats', async () => {
  await until(async () => (await page.locator('#camera-name').textContent()).includes('QM-74M'), 'the camera name');
  assert.match(await page.locator('#control-exposure .range').textContent(), /0\.01…10000 ms, step 0\.01/);
  assert.equal(await page.locator('#control-exposure .unit').textContent(), 'ms');
  assert.match(await page.locator('#control-gain .range').textContent(), /0…1600, step 4/);
  assert.match(await page.locator('#control-window .range').textContent(), /width 8…2448 px, step 8/);
  assert.match(await page.locator('#control-blanking .range').textContent(), /first 16…4096, step 2/);
  assert.deepEqual(await page.locator('#input-pixel-format option').allTextContents(),
    ['Mono8', 'Mono16', 'Mono10', 'Mono10Packed', 'Mono12', 'Mono12Packed']);
  assert.deepEqual(await page.locator('#input-snap-mode option').allTextContents(), ['free', 'software', 'external']);
  assert.equal((await page.locator('#input-resolution option').allTextContents())[2], '2: 640x480');
  assert.equal(await page.locator('#input-exposure').inputValue(), '60');
  assert.equal(await page.locator('#input-window-width').inputValue(), '320');
  const cameras = await page.locator('#camera-select option').allTextContents();
  assert.equal(cameras.length, 2, 'both simulated cameras are offered');
});

test('the canvas shows the frames the camera sent, and they change', async () => {
  await until(async () => (await sequence()) >= 2, 'two frames');
  const first = await canvasPixels();
  assert.equal(first.width, 320);
  assert.equal(first.height, 240);
  const firstSeq = assertRampFrame(first);
  await until(async () => (await sequence()) > first.sequence + 2, 'more frames');
  const later = await canvasPixels();
  const laterSeq = assertRampFrame(later);
  assert.ok(laterSeq > firstSeq, `the camera's frame ${laterSeq} follows ${firstSeq}`);
  assert.notDeepEqual(later.grey.slice(0, 64), first.grey.slice(0, 64));
  await until(async () => Number(await page.locator('#delivered').textContent()) > 0, 'the delivered counter');
  assert.equal(await page.locator('#failed').textContent(), '0');
});

test('exposure, gain, window and pixel format set in the page reach the camera', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  await setNumber('input-exposure', '20.5');
  await until(() => viewer.writes('0x458').some((w) => w.data === u32Hex(20500)), 'exposure 20.5 ms = 20500 us at 0x458');
  await until(async () => (await message()) === 'set exposure 20.5: done', 'the exposure set');
  assert.equal(await page.locator('#input-exposure').inputValue(), '20.5', 'the exposure read back');

  await setNumber('input-gain', 200);
  await until(() => viewer.writes('0x704').some((w) => w.data === u32Hex(200)), 'gain 200 at 0x704');
  await until(async () => (await message()) === 'set gain 200: done', 'the gain set');

  await page.fill('#input-window-x', '16');
  await page.fill('#input-window-y', '4');
  await page.fill('#input-window-width', '160');
  await page.fill('#input-window-height', '120');
  await page.click('#set-window');
  await until(() => viewer.writes('0x218').some((w) => w.data === u32Hex(160)), 'window width 160 at 0x218');
  assert.ok(viewer.writes('0x210').some((w) => w.data === u32Hex(16)), 'window x 16 at 0x210: ' + JSON.stringify(viewer.writes().slice(-12)));
  await until(async () => (await canvasPixels()).width === 160, 'a 160-pixel-wide frame on the canvas');
  assertRampFrame(await canvasPixels());

  await page.selectOption('#input-pixel-format', 'Mono12Packed');
  await until(() => viewer.writes('0x29C').some((w) => w.data === u32Hex(0x010c0006)), 'Mono12Packed at 0x29C');
  await until(async () => (await canvasPixels()).format === 'Mono12Packed', 'a Mono12Packed frame drawn');
});

test('a rectangle dragged on the picture becomes the window', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  const box = await page.locator('#frame').boundingBox();
  // From (25%, 25%) to (75%, 75%) of a 320 x 240 frame: x 80, y 60, 160 x 120.
  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height * 0.25);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, { steps: 4 });
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height * 0.75, { steps: 4 });
  await page.mouse.up();
  await until(() => viewer.writes('0x218').some((w) => w.data === u32Hex(160)), 'window width 160 at 0x218');
  assert.ok(viewer.writes('0x21C').some((w) => w.data === u32Hex(120)), 'window height 120 at 0x21C');
  assert.ok(viewer.writes('0x210').some((w) => w.data === u32Hex(80)), 'window x 80 at 0x210');
  assert.ok(viewer.writes('0x214').some((w) => w.data === u32Hex(60)), 'window y 60 at 0x214');
  await until(async () => (await canvasPixels()).width === 160, 'the smaller frame on the canvas');
  assert.equal(await page.locator('#input-window-x').inputValue(), '80');
});

test('a software trigger in software-trigger mode yields exactly one new frame', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  await page.selectOption('#input-snap-mode', 'software');
  await until(async () => !(await page.locator('#trigger').isDisabled()), 'the trigger button');
  // Free-running frames already under way may still land: wait for quiet.
  const seen = await untilQuiet(600, 'the stream to go quiet');
  const delivered = Number(await page.locator('#delivered').textContent());
  await page.click('#trigger');
  // The frame numbers count every callback since the viewer started, so the
  // triggered frame need not be the shown one's number + 1 (a last
  // free-running frame the restart for the new mode overtook has one too);
  // the driver's delivered count says how many frames came.
  const triggered = await until(async () => {
    const now = await sequence();
    return now > seen ? now : 0;
  }, 'the triggered frame');
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(await sequence(), triggered, 'one trigger, one frame');
  await until(async () => Number(await page.locator('#delivered').textContent()) === delivered + 1, 'delivered + 1');
  await new Promise((r) => setTimeout(r, 600));
  assert.equal(Number(await page.locator('#delivered').textContent()), delivered + 1, 'and no frame after it');
  assertRampFrame(await canvasPixels());
});

// A Mono8 frame is saved as 8-bit grey, its values as the camera sent them
// (it was an RGBA screenshot of the canvas before).
test('the snapshot downloads a PNG of the frame shown', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  // A frame already on its way may still be drawn: wait until none comes.
  await stopAndSettle();
  const shown = await canvasPixels();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
  assert.equal(download.suggestedFilename(), `kxcam-frame-${shown.sequence}.png`);
  const png = decodePng(await downloadBytes(download));
  assert.deepEqual([png.width, png.height, png.depth, png.colourType], [320, 240, 8, 0], '320 x 240, 8-bit grey');
  for (let i = 0; i < shown.grey.length; i++) {
    if (png.samples[i] !== shown.grey[i]) assert.fail(`PNG pixel ${i} is ${png.samples[i]}, the canvas shows ${shown.grey[i]}`);
  }
  assertRampFrame(shown);
});

test('a refused value shows the driver status and reason', async () => {
  await until(async () => (await page.locator('#input-exposure').count()) === 1, 'the controls');
  await setNumber('input-exposure', 200000);
  await until(async () => (await message()).includes('STATUS_PARAMETER_OUT_OF_BOUND'), 'the refusal');
  // The limit broken, then the driver's status, as kxcam set says it.
  assert.match(await message(), /exposure 200000 refused: above the maximum of 0\.01\.\.10000 ms/);
  assert.match(await message(), /KXAECControl\(2\): STATUS_PARAMETER_OUT_OF_BOUND \(-13\): value outside the camera's range/);
  // A value of the wrong form never reaches the driver.
  const writes = viewer.writes().length;
  const answer = await page.evaluate(async ([token]) => {
    const res = await fetch('/api/set', { method: 'POST', headers: { 'X-Kxcam-Token': token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: 'gain', value: '1;2' }) });
    return { status: res.status, body: await res.json() };
  }, [viewer.token]);
  assert.equal(answer.status, 422);
  assert.equal(answer.body.refused.status, 'invalid value');
  assert.equal(viewer.writes().length, writes, 'nothing written for a malformed value');
});

test('an unplugged camera is shown as such and picked up again once replugged', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  const hook = (path) => page.evaluate(async ([p, token]) => (await fetch(p, {
    method: 'POST', headers: { 'X-Kxcam-Token': token, 'Content-Type': 'application/json' }, body: '{}' })).status,
  [path, viewer.token]);
  assert.equal(await hook('/api/test/unplug'), 200);
  await until(async () => (await page.locator('#connection').getAttribute('class')).includes('lost'), 'the lost state');
  assert.match(await page.locator('#connection').textContent(), /unplugged/);
  await until(() => page.locator('#input-gain').isDisabled(), 'the controls disabled while the camera is gone');
  const refused = await page.evaluate(async ([token]) => (await (await fetch('/api/trigger', {
    method: 'POST', headers: { 'X-Kxcam-Token': token, 'Content-Type': 'application/json' }, body: '{}' })).json()).refused,
  [viewer.token]);
  assert.equal(refused.status, 'unplugged');
  const before = await sequence();
  assert.equal(await hook('/api/test/replug'), 200);
  await until(async () => (await page.locator('#connection').textContent()) === 'streaming', 'streaming again');
  await until(async () => !(await page.locator('#input-gain').isDisabled()), 'the controls enabled again');
  await until(async () => (await sequence()) > before + 1, 'frames again');
  assertRampFrame(await canvasPixels());
});

test('another camera can be chosen; a Bayer frame is drawn in colour', async () => {
  await until(async () => (await sequence()) >= 1, 'a frame');
  await page.selectOption('#camera-select', '2');
  await until(async () => (await page.locator('#camera-name').textContent()).includes('QM-74C'), 'the colour camera');
  await until(async () => (await canvasPixels()).format === 'BayerRG8', 'a Bayer frame');
  const colourful = await page.evaluate(() => {
    const c = document.getElementById('frame');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let differing = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] !== d[i + 1] || d[i + 1] !== d[i + 2]) differing++;
    return differing / (d.length / 4);
  });
  assert.ok(colourful > 0.5, `demosaiced: ${colourful} of the pixels are coloured`);
});

// kxcam view --serial: the selector must name the camera shown, not offer it
// as one in use by someone else with another camera selected.
test('a camera chosen by serial number is the one the selector shows', async () => {
  const bySerial = await startViewer({ args: ['--serial', 'QM74C0002'] });
  const other = await browser.newPage();
  try {
    await other.goto(bySerial.url);
    await until(async () => (await other.locator('#camera-name').textContent()).includes('QM-74C'), 'the colour camera');
    await until(async () => (await other.locator('#camera-select option').count()) === 2, 'the camera list');
    assert.equal(await other.locator('#camera-select').inputValue(), '2', 'the camera shown is selected');
    assert.deepEqual(await other.locator('#camera-select option').allTextContents(),
      ['1: type 74 QM74M0001', '2: type 74 QM74C0002']);
  } finally {
    await other.close();
    await bySerial.stop();
  }
});

// The camera's name, sensor and serial number are bytes the camera chose:
// bytes that are not UTF-8 must not cost the page its state, its controls or
// its camera list.
test('a camera whose texts are not UTF-8 is still shown with its controls', async () => {
  const odd = await startViewer({
    cameras: {
      cameras: [{
        model: 'mono', content: 'ramp', frame_rate: 30,
        registers: { '0x218': 320, '0x21C': 240, '0x20': 'hex:514dff3734c34d00', '0x60': 'hex:c0af00', '0x80': 'hex:514d37ff3100' },
      }],
    },
  });
  const other = await browser.newPage();
  try {
    await other.goto(odd.url);
    await until(async () => (await other.locator('#camera-name').textContent()).includes('74'), 'the camera name');
    await until(async () => (await other.locator('#input-exposure').count()) === 1, 'the controls');
    await until(async () => (await other.locator('#camera-select option').count()) === 1, 'the camera list');
    const headers = { Host: odd.host, 'X-Kxcam-Token': odd.token };
    for (const path of ['/api/state', '/api/cameras']) {
      const res = await rawRequest(odd.port, { path, headers });
      assert.equal(res.status, 200, `${path}: ${res.body.slice(0, 120)}`);
    }
    assert.match(await other.locator('#camera-name').textContent(), /^QM\uFFFD74/);
  } finally {
    await other.close();
    await odd.stop();
  }
});

// Requests a browser on another site, or a DNS name rebound to 127.0.0.1,
// would send; each must be refused before it reaches the camera.
test('foreign Host or Origin, a missing or wrong token and unknown paths are refused', async () => {
  const good = { Host: viewer.host, 'X-Kxcam-Token': viewer.token };
  const post = { ...good, Origin: viewer.origin, 'Content-Type': 'application/json' };
  const cases = [
    { name: 'the page', path: '/', headers: { Host: viewer.host }, status: 200 },
    { name: 'localhost names loopback too', path: '/', headers: { Host: `localhost:${viewer.port}` }, status: 200 },
    { name: 'state with the token', path: '/api/state', headers: good, status: 200 },
    { name: 'rebound DNS name', path: '/', headers: { Host: `attacker.example:${viewer.port}` }, status: 403 },
    { name: 'rebound name with token', path: '/api/state', headers: { ...good, Host: 'attacker.example' }, status: 403 },
    { name: 'no Host', path: '/', headers: {}, status: 403 },
    { name: 'no token', path: '/api/state', headers: { Host: viewer.host }, status: 403 },
    { name: 'wrong token', path: '/api/frame', headers: { ...good, 'X-Kxcam-Token': viewer.token.replace(/.$/, 'x') }, status: 403 },
    { name: 'token in the query only', path: `/api/state?token=${viewer.token}`, headers: { Host: viewer.host }, status: 403 },
    { name: 'POST from another site', method: 'POST', path: '/api/stop', headers: { ...post, Origin: 'http://attacker.example' }, body: '{}', status: 403 },
    { name: 'POST without Origin', method: 'POST', path: '/api/stop', headers: good, body: '{}', status: 403 },
    { name: 'POST without token', method: 'POST', path: '/api/stop', headers: { ...post, 'X-Kxcam-Token': '' }, body: '{}', status: 403 },
    { name: 'frame number past 64 bits', path: '/api/frame?after=99999999999999999999', headers: good, status: 400 },
    { name: 'frame number not a number', path: '/api/frame?after=-1', headers: good, status: 400 },
    { name: 'POST that is not JSON', method: 'POST', path: '/api/set', headers: post, body: 'name=gain', status: 400 },
    { name: 'unknown file', path: '/CMakeLists.txt', headers: { Host: viewer.host }, status: 404 },
    { name: 'path out of the page', path: '/../../etc/passwd', headers: { Host: viewer.host }, status: 404 },
    { name: 'a page file\'s name with another character for its dot', path: '/viewerXjs', headers: { Host: viewer.host }, status: 404 },
    { name: 'test hook is POST only', path: '/api/test/unplug', headers: good, status: 404 },
  ];
  for (const c of cases) {
    const res = await rawRequest(viewer.port, c);
    assert.equal(res.status, c.status, `${c.name}: ${res.status} ${res.body.slice(0, 120)}`);
  }
  // From another site in the browser: the request goes out, the viewer refuses it.
  const writes = viewer.writes().length;
  const other = await browser.newPage();
  await other.goto('about:blank');
  await other.evaluate(async (target) => {
    await fetch(target + '/api/stop', { method: 'POST', mode: 'no-cors', body: '{}' }).catch(() => {});
  }, `http://localhost:${viewer.port}`);
  await other.close();
  await new Promise((r) => setTimeout(r, 600));
  assert.equal(await page.locator('#connection').textContent(), 'streaming', 'a cross-site POST did not stop the stream');
  assert.equal(viewer.writes('0x408').length, 0, 'no stop command reached the camera');
  assert.ok(viewer.writes().length >= writes);
});
