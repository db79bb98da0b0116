// Rewrites 8-bit RGB PNGs as 8-bit RGBA (every pixel opaque), in place.
// librsvg writes an opaque picture as RGB, and optipng can only reduce a
// colour type, never widen one; the host's file set declares every image
// RGBA. Rows are written unfiltered: optipng picks the filters afterwards.
//   node rgba.mjs FILE.png...
import { readFileSync, writeFileSync } from 'node:fs';
import { inflateSync, deflateSync, crc32 } from 'node:zlib';

const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function chunks(png) {
  if (!png.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
  const list = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    list.push({ type: png.toString('latin1', at + 4, at + 8), data: png.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return list;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

const paeth = (a, b, c) => {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
};

// Undoes the per-row filters of 8-bit pixels of `bpp` bytes.
function unfilter(raw, width, height, bpp) {
  const stride = width * bpp;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const type = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = out.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? out.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? row[x - bpp] : 0, b = up[x], c = x >= bpp ? up[x - bpp] : 0;
      const add = [0, a, b, (a + b) >> 1, paeth(a, b, c)][type];
      if (add === undefined) throw new Error('bad filter type ' + type);
      row[x] = (src[x] + add) & 0xff;
    }
  }
  return out;
}

for (const file of process.argv.slice(2)) {
  const list = chunks(readFileSync(file));
  const ihdr = list[0].data;
  const width = ihdr.readUInt32BE(0), height = ihdr.readUInt32BE(4);
  const [depth, colour, , , interlace] = ihdr.subarray(8, 13);
  if (depth === 8 && colour === 6) continue;
  if (depth !== 8 || colour !== 2 || interlace !== 0) throw new Error(`${file}: depth ${depth}, colour type ${colour}, interlace ${interlace}`);
  const raw = inflateSync(Buffer.concat(list.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const rgb = unfilter(raw, width, height, 3);
  const rgba = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) {
    const base = y * (width * 4 + 1);
    for (let x = 0; x < width; x++) {
      rgb.copy(rgba, base + 1 + x * 4, (y * width + x) * 3, (y * width + x) * 3 + 3);
      rgba[base + 1 + x * 4 + 3] = 0xff;
    }
  }
  const head = Buffer.from(ihdr);
  head[9] = 6;
  writeFileSync(file, Buffer.concat([signature, chunk('IHDR', head), chunk('IDAT', deflateSync(rgba, { level: 9 })), chunk('IEND', Buffer.alloc(0))]));
}
