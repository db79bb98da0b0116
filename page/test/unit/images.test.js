// Every image of the page build is a PNG of 8-bit RGBA (colour type 6), also
// the PNG image inside the shortcut icon. A palette or RGB file slips in
// easily: an optimiser reduces the colour type unless it is told not to.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const pageDir = fileURLToPath(new URL('../..', import.meta.url));
const distDir = join(pageDir, '..', 'dist');
const pngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath ?? e.path, e.name));
}

/** "depth/colour type" from a PNG's header chunk, or what is wrong with it. */
function pngKind(bytes) {
  if (!bytes.subarray(0, 8).equals(pngSignature)) return 'not a PNG';
  if (bytes.toString('latin1', 12, 16) !== 'IHDR') return 'no header chunk';
  return `${bytes[24]}/${bytes[25]}`;
}

/** The PNG images stored inside an icon file. */
function icoPngs(bytes) {
  const count = bytes.readUInt16LE(4);
  const images = [];
  for (let i = 0; i < count; i++) {
    const entry = 6 + 16 * i;
    const size = bytes.readUInt32LE(entry + 8);
    const offset = bytes.readUInt32LE(entry + 12);
    const image = bytes.subarray(offset, offset + size);
    if (image.subarray(0, 8).equals(pngSignature)) images.push(image);
  }
  return images;
}

function kindsOf(root) {
  const kinds = {};
  for (const file of filesUnder(root)) {
    const name = relative(root, file);
    if (file.endsWith('.png')) kinds[name] = pngKind(readFileSync(file));
    if (file.endsWith('.ico')) {
      icoPngs(readFileSync(file)).forEach((png, i) => { kinds[`${name}#${i}`] = pngKind(png); });
    }
  }
  return kinds;
}

const allRgba = (kinds) => Object.fromEntries(Object.keys(kinds).map((k) => [k, '8/6']));

test('the committed images are 8-bit RGBA PNGs', () => {
  for (const dir of ['public', 'src/assets']) {
    const kinds = kindsOf(join(pageDir, dir));
    assert.ok(Object.keys(kinds).length > 0, `no images under ${dir}`);
    assert.deepEqual(kinds, allRgba(kinds), dir);
  }
});

test('every PNG of the page build is 8-bit RGBA', { skip: !existsSync(join(distDir, 'index.html')) && 'no page build in dist/' }, () => {
  const kinds = kindsOf(distDir);
  // the thirteen icons, the content-tagged page icon and the shortcut icon's large image
  assert.equal(Object.keys(kinds).length, 15, Object.keys(kinds).join(', '));
  assert.deepEqual(kinds, allRgba(kinds));
});

test('a palette or RGB image is told apart from RGBA', () => {
  const header = (colourType) => Buffer.concat([pngSignature, Buffer.from([0, 0, 0, 13]), Buffer.from('IHDR'),
    Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, colourType, 0, 0, 0])]);
  assert.deepEqual([3, 2, 6].map((t) => pngKind(header(t))), ['8/3', '8/2', '8/6']);
  assert.equal(pngKind(Buffer.from('GIF89a')), 'not a PNG');
});
