// png_encode.js - PNG files of a frame's own values: grey or RGB, 8 or 16 bits a sample, compressed by
// the browser's CompressionStream (zlib, as PNG's image data is).
(function (global) {
  'use strict';

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes, crc) {
    let c = crc === undefined ? 0xffffffff : crc;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return c;
  }

  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, (crc32(out.subarray(4, 8 + data.length)) ^ 0xffffffff) >>> 0);
    return out;
  }

  async function zlib(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // image: {width, height, channels (1 grey, 3 RGB), depth (8 or 16),
  // significantBits (written as sBIT when below depth), samples (channels
  // values a pixel, row by row, each below 2^depth)}. Resolves to a Blob.
  async function encodePng(image) {
    const { width, height, channels, depth, samples } = image;
    const bytesPerSample = depth / 8;
    const stride = width * channels * bytesPerSample;
    // Every row unfiltered (filter byte 0): the values as they are, big-endian.
    const raw = new Uint8Array((stride + 1) * height);
    for (let y = 0, s = 0; y < height; y++) {
      let o = y * (stride + 1) + 1;
      for (let x = 0; x < width * channels; x++, s++) {
        const v = samples[s];
        if (bytesPerSample === 2) {
          raw[o++] = v >> 8;
          raw[o++] = v & 0xff;
        } else {
          raw[o++] = v;
        }
      }
    }
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header[8] = depth;
    header[9] = channels === 3 ? 2 : 0;  // truecolour or greyscale
    const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header)];
    const bits = image.significantBits || depth;
    if (bits < depth) parts.push(chunk('sBIT', new Uint8Array(channels).fill(bits)));
    parts.push(chunk('IDAT', await zlib(raw)), chunk('IEND', new Uint8Array(0)));
    return new Blob(parts, { type: 'image/png' });
  }

  const api = { encodePng, crc32 };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else global.KxcamPng = api;
})(this);
