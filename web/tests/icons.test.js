// @vitest-environment node
// The committed pictures made by scripts/make-icons.mjs and
// scripts/render-pictures.sh have the shapes the page and the shell's build
// expect.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const programAssets = resolve(web, '../src/lumetra/installer/assets');

function pngHeader(bytes) {
  expect(bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), depth: bytes[24], colour: bytes[25] };
}

test('app icon: 24 x 24 RGBA PNG', () => {
  expect(pngHeader(readFileSync(resolve(web, 'src/assets/app-icon.png')))).toEqual({ width: 24, height: 24, depth: 8, colour: 6 });
});

test('Linux window icon: 256 x 256 RGBA PNG', () => {
  expect(pngHeader(readFileSync(resolve(programAssets, 'tallowen-256.png')))).toEqual({ width: 256, height: 256, depth: 8, colour: 6 });
});

test('program icon: 16 to 256 px, 32-bit', () => {
  const ico = readFileSync(resolve(programAssets, 'tallowen.ico'));
  expect([ico.readUInt16LE(0), ico.readUInt16LE(2)]).toEqual([0, 1]);
  const count = ico.readUInt16LE(4);
  const sizes = [];
  for (let i = 0; i < count; i += 1) {
    const entry = 6 + 16 * i;
    const size = ico[entry] || 256;
    expect(ico.readUInt16LE(entry + 6)).toBe(32);
    const offset = ico.readUInt32LE(entry + 12);
    const length = ico.readUInt32LE(entry + 8);
    expect(offset + length).toBeLessThanOrEqual(ico.length);
    const image = ico.subarray(offset, offset + length);
    if (size === 256) {
      expect(pngHeader(image)).toMatchObject({ width: 256, height: 256 });
    } else {
      expect([image.readUInt32LE(0), image.readInt32LE(4), image.readInt32LE(8), image.readUInt16LE(14)]).toEqual([40, size, size * 2, 32]);
    }
    sizes.push(size);
  }
  expect(sizes).toEqual([16, 24, 32, 48, 64, 128, 256]);
});

// Width and height of a WebP file (lossy, lossless or extended form).
function webpSize(bytes) {
  expect(bytes.toString('ascii', 0, 4)).toBe('RIFF');
  expect(bytes.toString('ascii', 8, 12)).toBe('WEBP');
  const form = bytes.toString('ascii', 12, 16);
  if (form === 'VP8X') return { width: bytes.readUIntLE(24, 3) + 1, height: bytes.readUIntLE(27, 3) + 1 };
  if (form === 'VP8L') {
    const bits = bytes.readUInt32LE(21);
    return { width: (bits & 0x3fff) + 1, height: ((bits >> 14) & 0x3fff) + 1 };
  }
  expect(form).toBe('VP8 ');
  return { width: bytes.readUInt16LE(26) & 0x3fff, height: bytes.readUInt16LE(28) & 0x3fff };
}

test.each([
  ['installation-badge.webp', 288, 288],
  ['workshop-thanks.webp', 672, 504],
  ['workshop-removed.webp', 1040, 780],
])('picture %s: %i x %i WebP', (name, width, height) => {
  expect(webpSize(readFileSync(resolve(web, 'src/assets', name)))).toEqual({ width, height });
});

test('emblem: 1360 x 352 PNG with a palette', () => {
  expect(pngHeader(readFileSync(resolve(web, 'src/assets/emblem.png')))).toEqual({ width: 1360, height: 352, depth: 8, colour: 3 });
});
