// Writes a static copy of the installer page as the screenshot run shows
// it: the markup the page script produced for the sample package (scripts
// removed), its style sheet, faces and pictures. The bare WebKitGTK program
// of the screenshot benchmark pictures this copy.
// Usage: node scripts/bench/static-page.mjs <folder>
import { cpSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { samplePackage, startBrowser } from '../../web/browser-tests/harness.mjs';

const folder = resolve(process.argv[2] ?? 'build/bench/static-page');
const dist = resolve('web/installer-dist');
mkdirSync(folder, { recursive: true });
cpSync(join(dist, 'assets'), join(folder, 'assets'), { recursive: true });
for (const file of readdirSync(join(folder, 'assets')).filter((name) => name.endsWith('.css'))) {
  const path = join(folder, 'assets', file);
  writeFileSync(path, readFileSync(path, 'utf8').replaceAll('/assets/', './'));
}

const browser = await startBrowser();
const page = await browser.open({
  query: '?capture=1',
  automatic: { package_info: { value: samplePackage() }, capture_screenshot: { value: null } },
});
// The stand-in bridge counts as the shell, so the page takes its capture branch.
await page.page.waitForFunction(() => window.__bridge.calls.some((c) => c.command === 'capture_screenshot'));
const markup = await page.page.evaluate(() => {
  for (const script of document.querySelectorAll('script')) script.remove();
  for (const link of document.querySelectorAll('link[rel="modulepreload"]')) link.remove();
  // A file page has no origin to share: plain links, no CORS requests.
  for (const element of document.querySelectorAll('[crossorigin]')) element.removeAttribute('crossorigin');
  return `<!doctype html>\n${document.documentElement.outerHTML}`;
});
await page.close();
await browser.close();
writeFileSync(join(folder, 'installer.html'), markup.replaceAll('"/assets/', '"assets/'));
console.log(join(folder, 'installer.html'));
