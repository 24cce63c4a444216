// Drives the real Linux shell through WebKitWebDriver under a private Xvfb
// display. Each session starts its own driver, so tests can give the shell
// their own environment (TMPDIR, ProgramData, XDG folders, …).
//
// Every WebDriver call has a time limit: a call that hangs fails within it
// with a message naming the call, rather than holding up the whole run.
// The shell runs behind a small wrapper that keeps its exit status, so a
// test that says the program ended also says how.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdtempSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import net from 'node:net';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');
export const buildDir = process.env.INSTALLER_BUILD_DIR ?? join(repoRoot, 'build/linux');
export const shellBinary = process.env.INSTALLER_SHELL ?? join(buildDir, 'installer-shell/lumetra-installer');

// How long one WebDriver call may take before it counts as hung.
export const callLimitMs = 60000;

const children = new Set();
// Shells that may still run when this test file ends (their wrappers' files).
const shells = new Set();
// The private X server, ended with SIGTERM so that it removes its lock.
let xvfbServer;
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
  for (const run of shells) killShell(run);
  if (xvfbServer && xvfbServer.exitCode === null) xvfbServer.kill('SIGTERM');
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
  // Xvfb picks a free display itself (clearing the locks of servers that
  // died) and writes its number once it takes clients.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  xvfbServer = xvfb;
  const number = await new Promise((settle) => {
    let text = '';
    const timer = setTimeout(() => settle(null), 10000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        settle(text.trim());
      }
    });
    xvfb.on('exit', () => {
      clearTimeout(timer);
      settle(null);
    });
  });
  xvfb.stdio[3].destroy();
  if (!/^\d+$/.test(number ?? '')) throw new Error('could not start Xvfb');
  xvfb.unref();
  display = `:${number}`;
  return display;
}

// A WebDriver call that got no answer within its limit.
export class Hang extends Error {
  name = 'Hang';
}

// Passes over the error of a call the closing window may cut short, but
// never a hang.
export function unlessHung(error) {
  if (error instanceof Hang) throw error;
}

async function request(base, method, path, body, { limitMs = callLimitMs, what = `${method} ${path}` } = {}) {
  let response;
  let json;
  try {
    response = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(limitMs),
    });
    json = await response.json();
  } catch (error) {
    if (error.name === 'TimeoutError') throw new Hang(`${what}: no answer within ${limitMs / 1000} s`);
    throw error;
  }
  if (!response.ok) throw new Error(`${what}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function shellPid(pidFile) {
  try {
    return Number(readFileSync(pidFile, 'utf8')) || 0;
  } catch {
    return 0;
  }
}

// Ends a shell that has not ended by itself (no status yet), so a hung
// shell never outlives its test.
function killShell(run) {
  const pid = shellPid(run.pid);
  if (pid && !existsSync(run.status) && alive(pid)) process.kill(pid, 'SIGKILL');
  shells.delete(run);
}

// A script that runs `binary` with its arguments and writes the program's
// id to `pid` and, once it has ended, its exit status to `status`. Without
// `automation` it drops the driver's --automation on the way.
function statusWrapper(binary, automation) {
  const folder = mkdtempSync(join(tmpdir(), 'installer-e2e-run-'));
  const files = { pid: join(folder, 'pid'), status: join(folder, 'status'), wrapper: join(folder, 'shell.sh') };
  const dropAutomation = automation ? '' : 'for a; do shift; [ "$a" = --automation ] || set -- "$@" "$a"; done\n';
  writeFileSync(files.wrapper,
    `#!/bin/sh\n${dropAutomation}'${binary}' "$@" &\necho $! > '${files.pid}'\nwait $!\necho $? > '${files.status}'\n`);
  chmodSync(files.wrapper, 0o755);
  return files;
}

// Starts the shell with `args` (after "--automation") and `env` added to
// the environment; `binary` stands in for the shell's program (a wrapper
// around it); `automation: false` starts it without --automation. Returns
// a handle to talk to its page. `sessionLimitMs` bounds the wait for the
// session; when none comes, the error tells whether the program was still
// running (`shellWasRunning`).
export async function startShell({ args = [], env = {}, binary = shellBinary, automation = true, sessionLimitMs = callLimitMs } = {}) {
  const shown = await ensureDisplay();
  const run = statusWrapper(binary, automation);
  shells.add(run);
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
      await request(base, 'GET', '/status', undefined, { limitMs: 5000, what: 'the driver starting' });
      break;
    } catch (error) {
      if (i > 100) throw error;
      await sleep(100);
    }
  }
  let session;
  try {
    session = await request(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: run.wrapper, args: ['--automation', ...args] },
        },
      },
    }, { limitMs: sessionLimitMs, what: 'starting the shell' });
  } catch (error) {
    const pid = shellPid(run.pid);
    error.shellWasRunning = pid !== 0 && alive(pid) && !existsSync(run.status);
    driver.kill('SIGTERM');
    killShell(run);
    throw error;
  }
  const path = `/session/${session.sessionId}`;
  const shell = {
    display: shown,
    // Runs a synchronous script in the page.
    script: (source, scriptArgs = [], limits = {}) =>
      request(base, 'POST', `${path}/execute/sync`, { script: source, args: scriptArgs }, { what: 'a script in the page', ...limits }),
    // Calls a shell command through window.installer.invoke.
    async invoke(command, commandArgs = {}, { limitMs } = {}) {
      return request(base, 'POST', `${path}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          window.installer.invoke(arguments[0], arguments[1])
            .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
        args: [command, commandArgs],
      }, { limitMs, what: `${command} called from the page` });
    },
    // Starts a call without waiting; collect it later with settled(name).
    async invokeLater(name, command, commandArgs = {}, { limitMs } = {}) {
      return shell.script(
        `window.__calls = window.__calls || {};
         window.__calls[arguments[0]] = window.installer.invoke(arguments[1], arguments[2])
           .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));`,
        [name, command, commandArgs],
        { limitMs, what: `starting ${command} from the page` },
      );
    },
    async settled(name, { limitMs } = {}) {
      return request(base, 'POST', `${path}/execute/async`, {
        script: `const done = arguments[arguments.length - 1]; window.__calls[arguments[0]].then(done);`,
        args: [name],
      }, { limitMs, what: `the answer of ${name}` });
    },
    // Asks the page to close the window. The window may be gone before
    // WebDriver hears back, so a lost answer is no failure; a hang is.
    async closeWindow({ limitMs = 20000 } = {}) {
      await shell.invokeLater('close', 'close_window', {}, { limitMs }).catch(unlessHung);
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
    url: () => request(base, 'GET', `${path}/url`, undefined, { what: "the page's address" }),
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
    // The program's id.
    pid: () => shellPid(run.pid),
    // Sends the program's visible windows the window manager's close
    // request (what its close button or Alt+F4 sends).
    windowManagerClose() {
      const env = { ...process.env, DISPLAY: shown };
      const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(shellPid(run.pid))], { env, encoding: 'utf8', timeout: 20000 });
      const windows = found.stdout.split('\n').filter(Boolean);
      if (windows.length === 0) throw new Error(`no visible window of the program: ${found.stderr}`);
      for (const window of windows) {
        const sent = spawnSync('python3', [join(here, 'window_manager_close.py'), window], { env, encoding: 'utf8', timeout: 20000 });
        if (sent.status !== 0) throw new Error(`window_manager_close.py ${window}: ${sent.stderr}`);
      }
      return windows.length;
    },
    // The program's exit status once it has ended, or null while it still
    // runs after `timeoutMs`.
    async exitStatus(timeoutMs) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        if (existsSync(run.status)) {
          const text = readFileSync(run.status, 'utf8').trim();
          if (text !== '') return Number(text);
        }
        if (Date.now() > end) return null;
        await sleep(50);
      }
    },
    async close() {
      try {
        await request(base, 'DELETE', path, undefined, { limitMs: 15000, what: 'ending the session' });
      } catch {
        // the shell may already have closed its window
      }
      driver.kill('SIGTERM');
      // A program that hung on its way out goes with its session.
      killShell(run);
    },
  };
  return shell;
}

export function scratchFolder(prefix = 'installer-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// The private Xvfb display, for tests that start the shell themselves.
export const privateDisplay = ensureDisplay;
