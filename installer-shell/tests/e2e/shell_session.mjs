// Drives the real Linux shell through WebKitWebDriver under a private Xvfb
// display. Each session starts its own driver, so tests can give the shell
// their own environment (TMPDIR, ProgramData, XDG folders, …).
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import net from 'node:net';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');
export const buildDir = process.env.INSTALLER_BUILD_DIR ?? join(repoRoot, 'build/linux');
export const shellBinary = process.env.INSTALLER_SHELL ?? join(buildDir, 'installer-shell/lumetra-installer');

const children = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});

function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let display;
async function ensureDisplay() {
  if (display) return display;
  for (let n = 90 + (process.pid % 50); n < 200; n += 1) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const xvfb = track(spawn('Xvfb', [`:${n}`, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' }));
    for (let i = 0; i < 50; i += 1) {
      if (existsSync(`/tmp/.X11-unix/X${n}`)) {
        display = `:${n}`;
        xvfb.unref();
        return display;
      }
      if (xvfb.exitCode !== null) break;
      await sleep(100);
    }
  }
  throw new Error('could not start Xvfb');
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

// Starts the shell with `args` (after "--automation") and `env` added to
// the environment; `binary` stands in for the shell's program (a wrapper
// around it). Returns a handle to talk to its page.
export async function startShell({ args = [], env = {}, binary = shellBinary } = {}) {
  const shown = await ensureDisplay();
  const port = await freePort();
  const driverEnv = {
    ...process.env,
    DISPLAY: shown,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
    ...env,
  };
  delete driverEnv.WAYLAND_DISPLAY;
  const driver = track(spawn('WebKitWebDriver', [`--port=${port}`], { env: driverEnv, stdio: 'ignore' }));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i += 1) {
    try {
      await request(base, 'GET', '/status');
      break;
    } catch (error) {
      if (i > 100) throw error;
      await sleep(100);
    }
  }
  const session = await request(base, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
      },
    },
  });
  const path = `/session/${session.sessionId}`;
  const shell = {
    display: shown,
    // Runs a synchronous script in the page.
    script: (source, scriptArgs = []) => request(base, 'POST', `${path}/execute/sync`, { script: source, args: scriptArgs }),
    // Calls a shell command through window.installer.invoke.
    async invoke(command, commandArgs = {}) {
      return request(base, 'POST', `${path}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          window.installer.invoke(arguments[0], arguments[1])
            .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
        args: [command, commandArgs],
      });
    },
    // Starts a call without waiting; collect it later with settled(name).
    async invokeLater(name, command, commandArgs = {}) {
      return shell.script(
        `window.__calls = window.__calls || {};
         window.__calls[arguments[0]] = window.installer.invoke(arguments[1], arguments[2])
           .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));`,
        [name, command, commandArgs],
      );
    },
    async settled(name) {
      return request(base, 'POST', `${path}/execute/async`, {
        script: `const done = arguments[arguments.length - 1]; window.__calls[arguments[0]].then(done);`,
        args: [name],
      });
    },
    // Records every event of `event` into window.__events[event].
    async record(event) {
      return request(base, 'POST', `${path}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          window.__events = window.__events || {};
          window.__events[arguments[0]] = [];
          window.installer.listen(arguments[0], (e) => window.__events[arguments[0]].push(e.payload)).then(() => done(true));`,
        args: [event],
      });
    },
    events: (event) => shell.script('return (window.__events || {})[arguments[0]] || [];', [event]),
    async waitFor(source, timeoutMs = 10000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await shell.script(source);
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for: ${source}`);
        await sleep(100);
      }
    },
    url: () => request(base, 'GET', `${path}/url`),
    // The page's first element matching a CSS selector, as a WebDriver element id.
    async element(selector) {
      const found = await request(base, 'POST', `${path}/element`, { using: 'css selector', value: selector });
      return Object.values(found)[0];
    },
    // Clicks and types through WebDriver's own input, as a person would.
    async click(selector) {
      return request(base, 'POST', `${path}/element/${await shell.element(selector)}/click`, {});
    },
    async type(selector, text) {
      return request(base, 'POST', `${path}/element/${await shell.element(selector)}/value`, { text });
    },
    // Presses keys on whatever has the focus, through WebDriver's own
    // input ("\uE004" is Tab, "\uE007" Enter).
    async press(...keys) {
      const actions = keys.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
      await request(base, 'POST', `${path}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
      return request(base, 'DELETE', `${path}/actions`);
    },
    // Collapsed text of the first element matching a selector, or null.
    text: (selector) =>
      shell.script("return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim() ?? null;", [selector]),
    async waitForText(selector, expected, timeoutMs = 15000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const found = await shell.text(selector);
        if (found === expected) return found;
        if (Date.now() > end) throw new Error(`${selector}: expected "${expected}", found "${found}"`);
        await sleep(100);
      }
    },
    // Saves the shell's screen (the private Xvfb display) as
    // build/page-screens/shell-<name>.png.
    screenshot(name) {
      const folder = join(repoRoot, 'build/page-screens');
      mkdirSync(folder, { recursive: true });
      spawnSync('import', ['-display', shown, '-window', 'root', join(folder, `shell-${name}.png`)], { stdio: 'ignore', timeout: 20000 });
    },
    // True once the shell's window has gone away.
    async closesWithin(timeoutMs) {
      const end = Date.now() + timeoutMs;
      while (Date.now() < end) {
        try {
          await shell.url();
        } catch {
          return true;
        }
        await sleep(100);
      }
      return false;
    },
    async close() {
      try {
        await request(base, 'DELETE', path);
      } catch {
        // the shell may already have closed its window
      }
      driver.kill('SIGTERM');
    },
  };
  return shell;
}

export function scratchFolder(prefix = 'installer-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// The private Xvfb display, for tests that start the shell themselves.
export const privateDisplay = ensureDisplay;
