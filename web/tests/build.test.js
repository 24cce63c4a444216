// @vitest-environment node
// Builds the page into a scratch folder with the project's own Vite
// configuration and checks what the shell's content security policy needs:
// external scripts only, same-origin absolute /assets/ addresses, no eval.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { build } from 'vite';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = mkdtempSync(join(tmpdir(), 'installer-dist-'));
let html;
let assets;

beforeAll(async () => {
  await build({ root: web, configFile: join(web, 'vite.config.js'), logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  html = readFileSync(join(outDir, 'installer.html'), 'utf8');
  assets = readdirSync(join(outDir, 'assets'));
}, 60000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

test('the document: Russian, titled, page icon, viewport and one mount element', () => {
  expect(html).toMatch(/<html lang="ru">/);
  expect(html).toContain('<title>Русификатор от Tallowen</title>');
  expect(html).toMatch(/<meta name="viewport" content="width=device-width, initial-scale=1"/);
  expect(html).toMatch(/<link rel="icon" type="image\/png" href="\/assets\/app-icon-[\w-]+\.png"/);
  expect(html.match(/id="app"/g)).toHaveLength(1);
});

test('one external module script and one style sheet, both hashed under /assets/', () => {
  const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  expect(scripts).toHaveLength(1);
  expect(scripts[0][1]).toMatch(/src="\/assets\/installer-[\w-]+\.js"/);
  expect(scripts[0][2].trim()).toBe(''); // no inline code
  expect(html.match(/<link rel="stylesheet"[^>]*href="\/assets\/installer-[\w-]+\.css"/g)).toHaveLength(1);
  expect(html).not.toMatch(/\son[a-z]+=/i); // no inline event handlers
  expect(html).not.toMatch(/<style/);
  for (const address of html.matchAll(/(?:src|href)="([^"]+)"/g)) expect(address[1]).toMatch(/^\/assets\//);
});

test('the page script needs no eval; the style sheet loads nothing from elsewhere', () => {
  const script = assets.find((name) => /^installer-[\w-]+\.js$/.test(name));
  const code = readFileSync(join(outDir, 'assets', script), 'utf8');
  expect(code).not.toMatch(/\bnew Function\s*\(/);
  expect(code).not.toMatch(/(^|[^.\w$])eval\s*\(/);
  const style = readFileSync(join(outDir, 'assets', assets.find((name) => name.endsWith('.css'))), 'utf8');
  expect(style).not.toMatch(/url\(\s*(?!['"]?(?:\/assets\/|data:))/);
  expect(style).not.toMatch(/@import/);
  expect(assets.some((name) => /^app-icon-[\w-]+\.png$/.test(name))).toBe(true);
});
