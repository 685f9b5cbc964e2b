// frame_decode.js - raw camera frames to canvas pixels: unpacking, depth scaling, Bayer demosaicing,
// histogram, the camera's values for the readout and the snapshot. The frame arrives byte for byte as the camera sent it; nothing is decoded on the server.
(function (global) {
  'use strict';

  // PFNC names as the viewer sends them: Mono8 ... Mono16, BayerRG12Packed ...
  // Returns {bits, containerBits, packed, layout} or null for a name it cannot draw.
  function parseFormat(name) {
    const m = /^(Mono|Bayer(RG|GB|GR|BG))(8|10|12|16)(Packed)?$/.exec(name || '');
    if (!m) return null;
    const bits = Number(m[3]);
    const packed = Boolean(m[4]);
    if (packed && bits !== 10 && bits !== 12) return null;
    return { bits, containerBits: packed ? 12 : bits > 8 ? 16 : 8, packed, layout: m[2] || null };
  }

  // One value per pixel as the camera sent it (0 to 2^bits - 1).
  function toValues(bytes, width, height, format, out) {
    const pixels = width * height;
    const values = out && out.length === pixels ? out : new Uint16Array(pixels);
    if (format.containerBits === 8) {
      for (let i = 0; i < pixels; i++) values[i] = bytes[i];
    } else if (!format.packed) {
      const mask = format.bits === 16 ? 0xffff : (1 << format.bits) - 1;
      for (let i = 0; i < pixels; i++) values[i] = (bytes[2 * i] | (bytes[2 * i + 1] << 8)) & mask;
    } else {
      // PFNC 10Packed and 12Packed: two pixels in three bytes, the high bits
      // in bytes 0 and 2, the low bits of both in byte 1.
      const ten = format.bits === 10;
      for (let i = 0, b = 0; i < pixels; i += 2, b += 3) {
        const lo = bytes[b + 1];
        values[i] = ten ? (bytes[b] << 2) | (lo & 0x03) : (bytes[b] << 4) | (lo & 0x0f);
        if (i + 1 < pixels) values[i + 1] = ten ? (bytes[b + 2] << 2) | ((lo >> 4) & 0x03) : (bytes[b + 2] << 4) | (lo >> 4);
      }
    }
    return values;
  }

  // One 8-bit value per pixel: the pixel scaled from its depth to 8 bits.
  function toEightBit(bytes, width, height, format) {
    return eightBitOf(toValues(bytes, width, height, format), format);
  }

  function eightBitOf(values, format, out) {
    const eight = out && out.length === values.length ? out : new Uint8Array(values.length);
    const shift = format.bits - 8;
    for (let i = 0; i < values.length; i++) eight[i] = values[i] >> shift;
    return eight;
  }

  // A value scaled to 16 bits, its low bits repeating its top ones.
  function scale16(value, bits) {
    if (bits >= 16) return value;
    return ((value << (16 - bits)) | (value >> (2 * bits - 16))) & 0xffff;
  }

  // Colour of each position in the 2 x 2 tile: 0 red, 1 green, 2 blue.
  const TILES = { RG: [0, 1, 1, 2], GR: [1, 0, 2, 1], GB: [1, 2, 0, 1], BG: [2, 1, 1, 0] };

  // Bilinear demosaicing: each channel of a pixel is the mean of the pixels
  // of that colour in its 3 x 3 neighbourhood (the pixel itself for its own).
  function demosaic(values, width, height, layout, rgba) {
    const tile = TILES[layout];
    const sum = [0, 0, 0];
    const count = [0, 0, 0];
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const own = tile[((y & 1) << 1) | (x & 1)];
        sum[0] = sum[1] = sum[2] = 0;
        count[0] = count[1] = count[2] = 0;
        for (let dy = -1; dy <= 1; dy++) {
          const yy = y + dy;
          if (yy < 0 || yy >= height) continue;
          for (let dx = -1; dx <= 1; dx++) {
            const xx = x + dx;
            if (xx < 0 || xx >= width) continue;
            const c = tile[((yy & 1) << 1) | (xx & 1)];
            sum[c] += values[yy * width + xx];
            count[c]++;
          }
        }
        const o = (y * width + x) * 4;
        const v = values[y * width + x];
        rgba[o] = own === 0 ? v : count[0] ? sum[0] / count[0] : 0;
        rgba[o + 1] = own === 1 ? v : count[1] ? sum[1] / count[1] : 0;
        rgba[o + 2] = own === 2 ? v : count[2] ? sum[2] / count[2] : 0;
        rgba[o + 3] = 255;
      }
    }
  }

  // Fills rgba (width * height * 4 bytes) from a raw frame and returns the
  // 256-bin histogram of the 8-bit values (of the mosaic for Bayer formats).
  function decodeFrame(bytes, width, height, formatName, rgba) {
    return decodeFrameValues(bytes, width, height, formatName, rgba).histogram;
  }

  // As decodeFrame, and also the camera's values, kept for the pixel readout
  // and the snapshot (reuse: the arrays of the frame before, when of the same size).
  // saturation paints the pixels at the format's largest value red.
  function decodeFrameValues(bytes, width, height, formatName, rgba, options) {
    const format = parseFormat(formatName);
    if (!format) throw new Error('cannot draw pixel format ' + formatName);
    const needed = Math.ceil((width * height * format.containerBits) / 8);
    if (bytes.length < needed) throw new Error('frame of ' + bytes.length + ' bytes, ' + needed + ' expected');
    const reuse = (options && options.reuse) || {};
    const values = toValues(bytes, width, height, format, reuse.values);
    const eight = eightBitOf(values, format, reuse.eight);
    const histogram = new Uint32Array(256);
    for (let i = 0; i < eight.length; i++) histogram[eight[i]]++;
    if (format.layout) {
      demosaic(eight, width, height, format.layout, rgba);
    } else {
      for (let i = 0, o = 0; i < eight.length; i++, o += 4) {
        rgba[o] = rgba[o + 1] = rgba[o + 2] = eight[i];
        rgba[o + 3] = 255;
      }
    }
    const max = format.bits === 16 ? 0xffff : (1 << format.bits) - 1;
    let saturated = 0;
    for (let i = 0; i < values.length; i++) {
      if (values[i] !== max) continue;
      saturated++;
      if (options && options.saturation) {
        rgba[4 * i] = 255;
        rgba[4 * i + 1] = rgba[4 * i + 2] = 0;
      }
    }
    return { histogram, values, eight, format, max, saturated };
  }

  const api = { parseFormat, toValues, toEightBit, scale16, demosaic, decodeFrame, decodeFrameValues };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else global.KxcamFrame = api;
})(this);
