// Screenshot runs of the real shell under a private Xvfb: the picture, the
// exit status and the one line on the standard error stream, for the sample
// package and for each way the run can fail.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { cpSync, existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { privateDisplay, repoRoot, scratchFolder, shellBinary, startShell } from './shell_session.mjs';

const samplePackage = join(repoRoot, 'samples/package');

// Runs the shell to its end; resolves with its status and standard error.
async function screenshotRun(args, { display = true, timeoutMs = 90000, extraEnv = {}, started } = {}) {
  const env = { ...process.env, NO_AT_BRIDGE: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1', ...extraEnv };
  delete env.WAYLAND_DISPLAY;
  if (display) env.DISPLAY = await privateDisplay();
  else delete env.DISPLAY;
  const child = spawn(shellBinary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdout.on('data', (chunk) => (stdout += chunk));
  const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
  started?.(child);
  const status = await new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
  clearTimeout(timer);
  return { status, stderr, stdout };
}

// Width and height from the PNG header.
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is not a PNG`);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// The colour of one pixel as "#rrggbb".
function pixel(file, x, y) {
  const out = execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-']);
  return `#${[...out.subarray(0, 3)].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

function packageCopy(change) {
  const folder = scratchFolder('installer-shot-package-');
  cpSync(samplePackage, folder, { recursive: true });
  change?.(folder);
  return folder;
}

test('the sample package becomes a 1280 x 860 picture, replacing an older file, and the run ends with 0', async () => {
  const folder = scratchFolder('installer-shot-');
  const target = join(folder, 'снимок.png');
  writeFileSync(target, 'an older file that is not a picture');
  // The profile folder does not exist yet: the web view makes it.
  const profile = join(folder, 'profile');
  // Neither --layout compact nor --preview changes a screenshot run.
  const run = await screenshotRun([
    '--preview', '--layout', 'compact', '--assets', samplePackage,
    '--screenshot', target, '--screenshot-profile', profile, '--engine', '/bin/false',
  ]);
  assert.equal(run.stderr, '');
  assert.equal(run.status, 0);
  assert.deepEqual(pngSize(target), { width: 1280, height: 860 });
  assert.ok(existsSync(profile), 'the web view keeps its data in the profile folder');
  // The full layout's title bar, metadata strip and primary button.
  assert.equal(pixel(target, 640, 5), '#0b151d');
  assert.equal(pixel(target, 860, 345), '#142530');
  assert.equal(pixel(target, 1230, 720), '#f47732');
});

test('failed runs end with 1 and exactly one line on standard error', async (t) => {
  const folder = scratchFolder('installer-shot-fail-');
  const cases = [
    {
      name: 'broken package.json: its error text',
      assets: packageCopy((dir) => writeFileSync(join(dir, 'package.json'), '{"title": "x",\n  oops}')),
      line: /^.+ at line 2 column 3$/,
    },
    {
      name: 'missing package folder: the package error',
      assets: join(folder, 'no-such-package'),
      line: /^Не удалось прочитать пакет: No such file or directory \(os error 2\)$/,
    },
    {
      name: 'picture that cannot be decoded',
      assets: packageCopy((dir) => writeFileSync(join(dir, 'art.webp'), 'RIFF not really a picture')),
      line: /^Не удалось показать картинку art$/,
    },
    {
      name: 'target folder missing',
      assets: samplePackage,
      target: join(folder, 'no-such-folder', 'shot.png'),
      line: /^No such file or directory \(os error 2\)$/,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const target = c.target ?? join(folder, `${c.name.replace(/\W+/g, '-')}.png`);
      const run = await screenshotRun(['--assets', c.assets, '--screenshot', target, '--screenshot-profile', join(folder, 'profile')]);
      assert.equal(run.status, 1, run.stderr);
      assert.equal(run.stderr.split('\n').length, 2, JSON.stringify(run.stderr));
      assert.match(run.stderr.trimEnd(), c.line);
      assert.equal(existsSync(target), false);
    });
  }
});

test('without the profile folder the run stops before any window, even without a display', async () => {
  const folder = scratchFolder('installer-shot-noprofile-');
  const target = join(folder, 'shot.png');
  for (const display of [true, false]) {
    const run = await screenshotRun(['--assets', samplePackage, '--screenshot', target], { display });
    assert.equal(run.status, 1);
    assert.equal(run.stderr, 'Не задан каталог WebView2 для скриншота\n');
    assert.equal(existsSync(target), false);
  }
});

// The processes below `pid` whose name starts with `name`.
function descendants(pid, name) {
  const parents = new Map();
  for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      parents.set(Number(entry), { comm, ppid });
    } catch {
      // ended meanwhile
    }
  }
  const below = (id) => {
    for (let p = parents.get(id)?.ppid; p; p = parents.get(p)?.ppid) if (p === pid) return true;
    return false;
  };
  return [...parents].filter(([id, { comm }]) => comm.startsWith(name) && below(id)).map(([id]) => id);
}

test('a page that never asks for its picture ends the run with 1 and the line within the shortened limit', async () => {
  const folder = scratchFolder('installer-shot-limit-');
  const target = join(folder, 'shot.png');
  // The page's process is stopped as soon as it exists, so the page never
  // gets as far as asking; the window's own process runs on.
  const stopped = new Set();
  let watching = true;
  const started = (child) => {
    (async () => {
      while (watching && child.exitCode === null) {
        for (const id of descendants(child.pid, 'WebKitWebProces')) {
          if (!stopped.has(id)) {
            process.kill(id, 'SIGSTOP');
            stopped.add(id);
          }
        }
        await new Promise((r) => setTimeout(r, 5));
      }
    })();
  };
  const begun = Date.now();
  const run = await screenshotRun(
    ['--assets', samplePackage, '--screenshot', target, '--screenshot-profile', join(folder, 'profile')],
    { extraEnv: { INSTALLER_CAPTURE_LIMIT_SECONDS: '3' }, timeoutMs: 40000, started },
  );
  const took = Date.now() - begun;
  watching = false;
  for (const id of stopped) {
    try {
      process.kill(id, 'SIGKILL');
    } catch {
      // gone with the program
    }
  }
  assert.ok(stopped.size > 0, 'no page process was seen');
  assert.equal(run.stderr, 'Страница не запросила захват экрана за 3 секунды\n');
  assert.equal(run.status, 1);
  assert.equal(existsSync(target), false);
  // One-sided bounds: not before the limit, and well before the full 60 s.
  assert.ok(took >= 3000, `ended after ${took} ms, before its limit`);
  assert.ok(took < 30000, `ended after ${took} ms`);
});

// The driver gets no session from a shell that does not allow automation
// (it waits for one that never comes); with --automation a session comes
// within a few seconds. The shell itself runs on meanwhile, so a shell that
// failed to start does not pass for one that refused.
test('without --automation the shell refuses a WebDriver session', async () => {
  await assert.rejects(
    startShell({ automation: false, args: ['--assets', samplePackage], sessionLimitMs: 20000 }),
    (error) => {
      assert.equal(error.shellWasRunning, true, `the shell was not running: ${error.message}`);
      return true;
    },
  );
});

test('a normal run refuses capture_screenshot and keeps running', async (t) => {
  const shell = await startShell({ args: ['--assets', samplePackage] });
  t.after(() => shell.close());
  for (const args of [{}, { error: 'from the page' }]) {
    assert.deepEqual(await shell.invoke('capture_screenshot', args), { ok: false, error: 'Захват экрана не запрошен' });
  }
  const info = await shell.invoke('package_info');
  assert.equal(info.ok, true);
});

test('a package file that is a named pipe ends the run with 1 at once, its line the system text', async (t) => {
  const folder = scratchFolder('installer-shot-pipe-');
  // No one ever writes to these: a blocking read would wait for ever.
  const cases = [
    {
      name: 'package.json',
      line: /^Не удалось прочитать пакет: Invalid argument \(os error 22\)$/,
    },
    { name: 'art.webp', line: /^Invalid argument \(os error 22\)$/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const assets = packageCopy((dir) => {
        execFileSync('rm', [join(dir, c.name)]);
        execFileSync('mkfifo', [join(dir, c.name)]);
      });
      const target = join(folder, `${c.name}.png`);
      const run = await screenshotRun(['--assets', assets, '--screenshot', target, '--screenshot-profile', join(folder, 'profile')],
        { timeoutMs: 30000 });
      assert.equal(run.status, 1, run.stderr);
      assert.match(run.stderr.trimEnd(), c.line);
      assert.equal(existsSync(target), false);
    });
  }
});
