// @vitest-environment node
// The page's three faces: declared under their short names with blocking
// display, from the packages' own font files, each package's licence text
// shipped beside them in the build.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { build } from 'vite';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
// The style sheet's files, in the order the page imports them.
const styles = join(web, 'src/styles');
const source = [...readFileSync(join(styles, 'index.css'), 'utf8').matchAll(/@import "\.\/([\w-]+\.css)";/g)]
  .map(([, file]) => readFileSync(join(styles, file), 'utf8'))
  .join('\n');
const outDir = mkdtempSync(join(tmpdir(), 'installer-fonts-'));
let assets;

beforeAll(async () => {
  await build({ root: web, configFile: join(web, 'vite.config.js'), logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  assets = readdirSync(join(outDir, 'assets'));
}, 60000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

const faces = [...source.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => ({
  family: body.match(/font-family:\s*"([^"]+)"/)?.[1],
  weight: body.match(/font-weight:\s*([^;]+);/)?.[1],
  display: body.match(/font-display:\s*([^;]+);/)?.[1],
  style: body.match(/font-style:\s*([^;]+);/)?.[1],
  src: body.match(/url\("([^"]+)"\)/)?.[1],
}));

test('three families, blocking display, the weights of their files', () => {
  expect(new Set(faces.map((face) => face.family))).toEqual(new Set(['Golos', 'Sofia', 'Mono']));
  for (const face of faces) {
    expect(face.display).toBe('block');
    expect(face.style).toBe('normal');
    expect(face.weight).toBe(face.family === 'Mono' ? '500' : '100 900');
  }
  expect(faces.find((face) => face.family === 'Golos').src).toMatch(/^@fontsource-variable\/golos-text\/files\/golos-text-.*-wght-normal\.woff2$/);
  expect(faces.find((face) => face.family === 'Sofia').src).toMatch(/^@fontsource-variable\/sofia-sans-condensed\/files\//);
  expect(faces.find((face) => face.family === 'Mono').src).toMatch(/^@fontsource\/ibm-plex-mono\/files\/ibm-plex-mono-.*-500-normal\.woff2$/);
  // Russian and Latin text in every face.
  for (const family of ['Golos', 'Sofia', 'Mono']) {
    const files = faces.filter((face) => face.family === family).map((face) => face.src);
    expect(files.some((file) => /-cyrillic-/.test(file))).toBe(true);
    expect(files.some((file) => /-latin-/.test(file))).toBe(true);
  }
});

test('no synthetic bold or italic', () => {
  expect(source).toMatch(/body\s*{[^}]*font-synthesis:\s*none;/);
});

test('every font file and its licence text are in the build', () => {
  for (const face of faces) {
    const name = face.src.split('/').pop().replace(/\.woff2$/, '');
    expect(assets.some((asset) => asset.startsWith(`${name}-`) && asset.endsWith('.woff2'))).toBe(true);
  }
  for (const face of ['golos-text', 'sofia-sans-condensed', 'ibm-plex-mono']) {
    const licence = readFileSync(join(outDir, 'assets', `OFL-${face}.txt`), 'utf8');
    expect(licence).toContain('SIL Open Font License, Version 1.1');
  }
});
