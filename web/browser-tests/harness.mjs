// Runs the built page (web/installer-dist) in Debian's Chromium through
// playwright-core, with a scripted stand-in for the shell's bridge
// (window.installer) whose answers the test gives, delays and reorders.
//
// The page is served from a local HTTP server with the shell's content
// security policy, so a page that would break under the shell breaks here.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, '..');
// PAGE_DIST runs the flows against another build of the page.
const dist = process.env.PAGE_DIST ?? join(web, 'installer-dist');
const repoRoot = resolve(web, '..');
export const screensFolder = process.env.PAGE_SCREENS_DIR ?? join(repoRoot, 'build/page-screens');

// The shell's policy, read from the one place both window hosts take it
// from (kContentSecurityPolicy in page_files.h: adjacent string literals).
function shellContentSecurityPolicy() {
  const header = readFileSync(join(repoRoot, 'installer-shell/src/platform/page/page_files.h'), 'utf8');
  const found = /kContentSecurityPolicy\s*=\s*((?:\s*"[^"\\]*")+)\s*;/.exec(header);
  if (!found) throw new Error('page_files.h: kContentSecurityPolicy not found');
  return [...found[1].matchAll(/"([^"\\]*)"/g)].map((m) => m[1]).join('');
}
const contentSecurityPolicy = shellContentSecurityPolicy();
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
};

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The sample package as the shell would answer package_info for it.
export function samplePackage(overrides = {}) {
  const folder = join(repoRoot, 'samples/package');
  const info = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
  const artwork = `data:image/webp;base64,${readFileSync(join(folder, 'art.webp')).toString('base64')}`;
  return { ...info, artwork, mode: 'install', gameRoot: '', ...overrides };
}

// An EngineResult of an inspection that found the game.
export function inspected(path, fields = {}) {
  return {
    status: 'success',
    message: '',
    changes: 'none',
    path,
    valid: true,
    platform: 'Steam',
    warning: '',
    installedVersion: '',
    gender: '',
    unrestorableCount: 0,
    missingFiles: 0,
    ...fields,
  };
}

// A call's arguments without the job token the page adds to the engine
// commands (checked to be there and to be text).
export function withoutJob(args) {
  const { job, ...rest } = args;
  if (typeof job !== 'string' || job === '') throw new Error(`no job token in ${JSON.stringify(args)}`);
  return rest;
}

export function operationResult(fields = {}) {
  return { ...inspected('', { platform: '' }), ...fields };
}

function serve() {
  if (!existsSync(join(dist, 'installer.html'))) throw new Error('build the page first: npm run build');
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://page').pathname));
    const file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file) || !extname(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': contentSecurityPolicy,
      'Cache-Control': 'no-store',
    });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// The stand-in bridge, installed before the page's own script runs. Every
// call is recorded and stays pending until the test answers it, unless an
// automatic answer (value or error, optionally delayed) is set for its command.
function installBridge(automatic) {
  const bridge = { calls: [], handlers: {}, automatic, dragged: 0 };
  const settle = (call, outcome) => {
    if (call.settled) return;
    call.settled = true;
    call.settledAt = performance.now();
    if ('error' in outcome) call.reject(outcome.error);
    else call.resolve(structuredClone(outcome.value ?? null));
  };
  bridge.answer = (id, outcome) => settle(bridge.calls[id], outcome);
  window.__bridge = bridge;
  window.installer = {
    invoke(command, args = {}) {
      return new Promise((resolveCall, rejectCall) => {
        const call = { id: bridge.calls.length, command, args: structuredClone(args), at: performance.now(), settled: false };
        call.resolve = resolveCall;
        call.reject = rejectCall;
        bridge.calls.push(call);
        const auto = bridge.automatic[command];
        if (auto) setTimeout(() => settle(call, auto), auto.delay ?? 0);
      });
    },
    listen(event, handler) {
      (bridge.handlers[event] ??= []).push(handler);
      return Promise.resolve(() => {
        bridge.handlers[event] = bridge.handlers[event].filter((h) => h !== handler);
      });
    },
    startDragging() {
      bridge.dragged += 1;
      return Promise.resolve();
    },
  };
}

export async function startBrowser() {
  const server = await serve();
  const { port } = server.address();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--font-render-hinting=none',
    ],
  });
  mkdirSync(screensFolder, { recursive: true });

  // Opens the page with the stand-in bridge. `automatic` maps command names
  // to {value} or {error} (and an optional delay in ms); `query` is the page
  // address's query; `bridge: false` opens it without any bridge.
  async function open({ automatic = {}, query = '', size = { width: 1280, height: 860 }, bridge = true } = {}) {
    const context = await browser.newContext({ viewport: size, locale: 'ru-RU' });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    if (bridge) await page.addInitScript(installBridge, automatic);
    await page.goto(`http://127.0.0.1:${port}/installer.html${query}`);
    return new PageDriver(page, context, errors);
  }

  return {
    open,
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

class PageDriver {
  constructor(page, context, errors) {
    this.page = page;
    this.context = context;
    this.errors = errors;
  }

  // Recorded calls, optionally of one command only.
  calls(command) {
    return this.page.evaluate(
      (name) =>
        window.__bridge.calls
          .filter((c) => !name || c.command === name)
          .map((c) => ({ id: c.id, command: c.command, args: c.args, at: c.at, settled: c.settled, settledAt: c.settledAt })),
      command ?? null,
    );
  }

  // Waits until the `count`-th call of `command` exists and returns it.
  async waitForCall(command, count = 1) {
    await this.page.waitForFunction(
      ([name, n]) => window.__bridge.calls.filter((c) => c.command === name).length >= n,
      [command, count],
    );
    return (await this.calls(command))[count - 1];
  }

  answer(id, value) {
    return this.page.evaluate(([i, v]) => window.__bridge.answer(i, { value: v }), [id, value]);
  }

  fail(id, error) {
    return this.page.evaluate(([i, e]) => window.__bridge.answer(i, { error: e }), [id, error]);
  }

  // Changes the automatic answer of a command from now on.
  automatic(command, outcome) {
    return this.page.evaluate(([name, o]) => {
      if (o === null) delete window.__bridge.automatic[name];
      else window.__bridge.automatic[name] = o;
    }, [command, outcome]);
  }

  // A progress event of the engine job that `call` started.
  progressOf(call, fields) {
    return this.emit('installer-progress', { ...fields, job: call.args.job });
  }

  emit(event, payload) {
    return this.page.evaluate(([name, p]) => {
      for (const handler of window.__bridge.handlers[name] ?? []) handler({ event: name, payload: p });
    }, [event, payload]);
  }

  // Text of the first element matching `selector`, white space collapsed.
  async text(selector) {
    const content = await this.page.locator(selector).first().textContent();
    return content.replace(/\s+/g, ' ').trim();
  }

  // Waits until the element's collapsed text equals `expected`.
  async waitForText(selector, expected) {
    await this.page.waitForFunction(
      ([s, e]) => document.querySelector(s)?.textContent.replace(/\s+/g, ' ').trim() === e,
      [selector, expected],
      { timeout: 5000 },
    ).catch(async () => {
      throw new Error(`${selector}: expected "${expected}", found "${await this.text(selector).catch(() => '(absent)')}"`);
    });
  }

  // Runs axe-core on the page as it is now; returns the violations of
  // impact "moderate", "serious" or "critical".
  async seriousViolations() {
    await this.page.evaluate(axeSource);
    const violations = await this.page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        targets: v.nodes.map((n) => n.target.join(' ')),
      }));
    });
    return violations.filter((v) => ['moderate', 'serious', 'critical'].includes(v.impact));
  }

  // Elements of the canvas that stick out of it, or that overlap a sibling
  // region, as "selector" texts; empty when the layout is sound.
  layoutFaults() {
    return this.page.evaluate(() => {
      const faults = [];
      const canvas = document.querySelector('.installer').getBoundingClientRect();
      const inside = (r) => r.left >= canvas.left - 0.5 && r.right <= canvas.right + 0.5 && r.top >= canvas.top - 0.5 && r.bottom <= canvas.bottom + 0.5;
      const name = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : '');
      // Every visible element with text or a picture must lie in the canvas
      // and must not be cut off by its own box.
      for (const el of document.querySelectorAll('.installer *')) {
        if (el.closest('dialog, .tooltip, .completion-backdrop, .art, .art-fade, .bottom-fade, .visually-hidden')) continue;
        const style = getComputedStyle(el);
        if (style.display === 'none' || style.visibility === 'hidden') continue;
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        if (!inside(r)) faults.push(`${name(el)} leaves the canvas`);
        // Content wider or taller than its box is cut off (or spills out)
        // unless the box scrolls or ends its text with an ellipsis.
        const scrolls = ['auto', 'scroll'].includes(style.overflowY) || ['auto', 'scroll'].includes(style.overflowX);
        const ellipsis = style.textOverflow === 'ellipsis';
        // Glyphs may reach above and below a tight line height without
        // being cut off, so height counts only where the box clips.
        const clips = ['hidden', 'clip'].includes(style.overflowY);
        const tooBig = (clips && el.scrollHeight > el.clientHeight + 1) || el.scrollWidth > el.clientWidth + 1;
        // The tooltip is drawn outside its hint and the banner crops its
        // picture, both on purpose.
        const intended = el.querySelector('.tooltip') !== null || el.matches('.banner');
        if (el.clientWidth > 0 && !intended && !scrolls && !ellipsis && tooBig && !['svg', 'path', 'img', 'input'].includes(el.tagName.toLowerCase())) {
          faults.push(`${name(el)} cuts off its content`);
        }
      }
      // The canvas regions must not overlap each other.
      const regions = [
        '.titlebar', '.banner', '.metadata', '.settings', '.action-area', '.load-error', '.footer',
        '.success', '.completion-support', '.removal-feedback', '.finish-actions',
      ]
        .map((s) => [s, document.querySelector(s)])
        .filter(([, el]) => el)
        .map(([s, el]) => [s, el.getBoundingClientRect()]);
      for (let i = 0; i < regions.length; i += 1) {
        for (let j = i + 1; j < regions.length; j += 1) {
          const [a, ra] = regions[i];
          const [b, rb] = regions[j];
          const overlap = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 0.5
            && Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > 0.5;
          if (overlap) faults.push(`${a} overlaps ${b}`);
        }
      }
      return faults;
    });
  }

  async screenshot(name) {
    await this.page.evaluate(() => document.fonts.ready);
    await this.page.screenshot({ path: join(screensFolder, `${name}.png`) });
  }

  close() {
    return this.context.close();
  }
}

// The game folder the sample inspections answer with.
export const sampleGameFolder = '/home/player/Games/Туманный берег';

// One browser for a test file, started before its tests and closed after
// them, and the two ways its tests open the page on the sample package.
export function pageSession() {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // With `inspection` the first inspection is answered automatically,
  // otherwise it stays pending.
  async function openPage(t, { pkg = {}, inspection, ...options } = {}) {
    const automatic = { package_info: { value: samplePackage(pkg) }, ...options.automatic };
    if (inspection) automatic.inspect_game = { value: inspection };
    const page = await browser.open({ ...options, automatic });
    t.after(() => page.close());
    return page;
  }

  async function openReady(t, fields = {}, options = {}) {
    const page = await openPage(t, {
      ...options,
      pkg: { gameRoot: sampleGameFolder, ...options.pkg },
      inspection: inspected(sampleGameFolder, fields),
    });
    await page.page.waitForSelector('.path-status:not(.invalid)');
    return page;
  }

  return { openPage, openReady, browser: () => browser };
}

// Screenshot of a state, after making sure nothing sticks out or overlaps
// and no script failed.
export async function shot(page, name) {
  await page.screenshot(name);
  assert.deepEqual(await page.layoutFaults(), [], `layout of ${name}`);
  assert.deepEqual(page.errors, [], `script errors in ${name}`);
}
