// frame_decode.test.mjs - the page's frame decoding and PNG writing on their own (node, no browser):
// packed layouts, depth scaling, demosaicing, refusals, the camera's values kept whole, PNG files
// that decode to the samples given. Bytes are assembled by hand from the PFNC layouts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { parseFormat, toEightBit, toValues, scale16, decodeFrame, decodeFrameValues } = require('../../tools/kxcam/view/page/frame_decode.js');
const { encodePng } = require('../../tools/kxcam/view/page/png_encode.js');
import { decodePng } from './png.mjs';

test('format names', () => {
  const cases = [
    ['Mono8', { bits: 8, containerBits: 8, packed: false, layout: null }],
    ['Mono12', { bits: 12, containerBits: 16, packed: false, layout: null }],
    ['Mono12Packed', { bits: 12, containerBits: 12, packed: true, layout: null }],
    ['BayerGB10Packed', { bits: 10, containerBits: 12, packed: true, layout: 'GB' }],
    ['BayerRG16', { bits: 16, containerBits: 16, packed: false, layout: 'RG' }],
  ];
  for (const [name, expected] of cases) assert.deepEqual(parseFormat(name), expected, name);
  for (const name of ['Mono8Packed', 'Mono16Packed', 'RGB8', 'BayerXY8', '', null]) assert.equal(parseFormat(name), null, String(name));
});

test('pixels scaled from their depth to 8 bits', () => {
  const cases = [
    // 12Packed: 0xAB1 and 0xCD2 in AB 21 CD; a third pixel alone in two bytes.
    { format: 'Mono12Packed', bytes: [0xab, 0x21, 0xcd, 0x12, 0x03], width: 3, expected: [0xab, 0xcd, 0x12] },
    // 10Packed: 0x3FF and 0x005 in FF 13 01.
    { format: 'Mono10Packed', bytes: [0xff, 0x13, 0x01], width: 2, expected: [0xff, 0x01] },
    // Little-endian 16-bit containers; bits above the depth are ignored.
    { format: 'Mono12', bytes: [0xff, 0x0f, 0x00, 0x08, 0xff, 0xff], width: 3, expected: [0xff, 0x80, 0xff] },
    { format: 'Mono10', bytes: [0xff, 0x03, 0x00, 0x02], width: 2, expected: [0xff, 0x80] },
    { format: 'Mono16', bytes: [0x34, 0x12, 0xff, 0xff], width: 2, expected: [0x12, 0xff] },
    { format: 'Mono8', bytes: [1, 2, 250], width: 3, expected: [1, 2, 250] },
  ];
  for (const c of cases) {
    const got = toEightBit(Uint8Array.from(c.bytes), c.width, 1, parseFormat(c.format));
    assert.deepEqual([...got], c.expected, c.format);
  }
});

test('Bayer mosaics demosaiced by their layout', () => {
  // A 4 x 4 mosaic of one colour: red 200, green 100, blue 50 at the places
  // the layout gives them. Every demosaiced pixel is that colour.
  const colour = { R: 200, G: 100, B: 50 };
  const tiles = { RG: 'RGGB', GR: 'GRBG', GB: 'GBRG', BG: 'BGGR' };
  for (const [layout, tile] of Object.entries(tiles)) {
    const bytes = new Uint8Array(16);
    for (let y = 0; y < 4; y++) for (let x = 0; x < 4; x++) bytes[y * 4 + x] = colour[tile[(y & 1) * 2 + (x & 1)]];
    const rgba = new Uint8ClampedArray(64);
    const histogram = decodeFrame(bytes, 4, 4, 'Bayer' + layout + '8', rgba);
    for (let i = 0; i < 16; i++) {
      assert.deepEqual([...rgba.subarray(4 * i, 4 * i + 4)], [200, 100, 50, 255], `${layout} pixel ${i}`);
    }
    assert.equal(histogram[100], 8, 'the histogram counts the mosaic');
  }
});

test('a frame shorter than its format, or of a format it cannot draw, is refused', () => {
  const rgba = new Uint8ClampedArray(4 * 4 * 4);
  assert.throws(() => decodeFrame(new Uint8Array(15), 4, 4, 'Mono8', rgba), /15 bytes, 16 expected/);
  assert.throws(() => decodeFrame(new Uint8Array(23), 4, 4, 'Mono12Packed', rgba), /24 expected/);
  assert.throws(() => decodeFrame(new Uint8Array(16), 4, 4, 'YUV422', rgba), /cannot draw/);
});

test('the camera\'s values kept whole for the readout and the snapshot, and scaled to 16 bits', () => {
  const cases = [
    { format: 'Mono12Packed', bytes: [0xab, 0x21, 0xcd, 0x12, 0x03], width: 3, expected: [0xab1, 0xcd2, 0x123] },
    { format: 'Mono10Packed', bytes: [0xff, 0x13, 0x01], width: 2, expected: [0x3ff, 0x005] },
    { format: 'Mono12', bytes: [0xff, 0x0f, 0x00, 0x08, 0xff, 0xff], width: 3, expected: [0xfff, 0x800, 0xfff] },
    { format: 'Mono16', bytes: [0x34, 0x12, 0xff, 0xff], width: 2, expected: [0x1234, 0xffff] },
    { format: 'Mono8', bytes: [1, 2, 250], width: 3, expected: [1, 2, 250] },
  ];
  for (const c of cases) {
    assert.deepEqual([...toValues(Uint8Array.from(c.bytes), c.width, 1, parseFormat(c.format))], c.expected, c.format);
  }
  const scaled = [[0xff, 8, 0xffff], [0x80, 8, 0x8080], [0xfff, 12, 0xffff], [0xabc, 12, 0xabca], [0x3ff, 10, 0xffff],
    [0x200, 10, 0x8020], [0, 12, 0], [0x1234, 16, 0x1234]];
  for (const [value, bits, expected] of scaled) assert.equal(scale16(value, bits), expected, `${value} of ${bits} bits`);
  // The saturation overlay paints exactly the pixels at the largest value, and counts them.
  const rgba = new Uint8ClampedArray(3 * 4);
  const decoded = decodeFrameValues(Uint8Array.from([0xff, 0x0f, 0xfe, 0x0f, 0xff, 0x0f]), 3, 1, 'Mono12', rgba, { saturation: true });
  assert.equal(decoded.saturated, 2);
  assert.equal(decoded.max, 4095);
  assert.deepEqual([...rgba], [255, 0, 0, 255, 0xff, 0xff, 0xff, 255, 255, 0, 0, 255]);
});

test('PNG files decode to the samples written: 16-bit grey with sBIT, 8-bit RGB', async () => {
  const grey = { width: 5, height: 3, channels: 1, depth: 16, significantBits: 12,
    samples: Array.from({ length: 15 }, (_, i) => ((i * 273) & 0xfff) << 4) };
  const rgb = { width: 2, height: 2, channels: 3, depth: 8, samples: [255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3] };
  for (const image of [grey, rgb]) {
    const png = decodePng(Buffer.from(await (await encodePng(image)).arrayBuffer()));
    assert.deepEqual([png.width, png.height, png.depth, png.channels], [image.width, image.height, image.depth, image.channels]);
    assert.deepEqual(png.samples, image.samples);
    assert.deepEqual(png.sBit, image.significantBits ? [12] : null);
  }
});
