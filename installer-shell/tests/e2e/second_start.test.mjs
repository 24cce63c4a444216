// One shell per package: a second start for the same package folder (in
// any spelling) hands over to the running shell, which brings its window
// back, and ends with 0; another package folder gets a window of its own,
// and a screenshot run is not counted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder, shellBinary } from './shell_session.mjs';
import { sampleEngine, samplePackage, unlessBuilt } from './sample_files.mjs';

const skip = unlessBuilt([join(samplePackage, 'package.json')], 'the sample package is not built');

// Starts the shell's program itself (no driver): the child, and its exit
// status once it ends (null while it still runs after `limitMs`).
function launch(t, display, args, limitMs) {
  const env = { ...process.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(shellBinary, args, { env, stdio: 'ignore' });
  t.after(() => child.kill('SIGKILL'));
  const ended = new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), limitMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
  return { child, ended };
}
const startDirectly = async (t, display, args, limitMs) => ({ status: await launch(t, display, args, limitMs).ended });

function visibleWindows(display, pid) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
    env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 20000,
  });
  return found.stdout.split('\n').filter(Boolean);
}

async function waitUntil(check, limitMs, what) {
  const end = Date.now() + limitMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test('a second start for the same package brings the first window back and ends with 0', { skip }, async (t) => {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { ProgramData: scratchFolder('installer-e2e-empty-') },
  });
  t.after(() => shell.close());
  await shell.waitFor("return document.querySelector('.status-title') !== null", 20000);
  const first = shell.pid();
  const [window] = visibleWindows(shell.display, first);
  assert.ok(window, 'the first shell shows its window');

  // The window is taken off the screen; the second start puts it back.
  spawnSync('xdotool', ['windowunmap', window], { env: { ...process.env, DISPLAY: shell.display }, timeout: 20000 });
  await waitUntil(() => visibleWindows(shell.display, first).length === 0, 10000, 'the window unmapped');

  const second = await startDirectly(t, shell.display, ['--assets', samplePackage, '--engine', sampleEngine], 20000);
  assert.equal(second.status, 0, 'the second start ends with 0');
  await waitUntil(() => visibleWindows(shell.display, first).length === 1, 10000, 'the first window shown again');
  assert.equal(typeof (await shell.url()), 'string', 'the first shell still runs');

  // Another spelling of the same folder is the same package.
  const link = join(scratchFolder('installer-e2e-link-'), 'package');
  symlinkSync(samplePackage, link);
  const spelled = await startDirectly(t, shell.display, ['--assets', `${link}/.`], 20000);
  assert.equal(spelled.status, 0, 'a linked spelling of the package folder is the same package');

  // A screenshot run of the same package is not counted: it draws its picture.
  const picture = join(scratchFolder('installer-e2e-picture-'), 'page.png');
  const shot = await startDirectly(t, shell.display, ['--assets', samplePackage, '--screenshot', picture,
    '--screenshot-profile', scratchFolder('installer-e2e-profile-')], 90000);
  assert.equal(shot.status, 0);
  assert.ok(existsSync(picture), 'the screenshot run wrote its picture');

  // Another package folder opens a window of its own.
  const otherPackage = join(scratchFolder('installer-e2e-other-'), 'package');
  cpSync(samplePackage, otherPackage, { recursive: true });
  const other = launch(t, shell.display, ['--assets', otherPackage], 60000);
  let ended = false;
  other.ended.then(() => { ended = true; });
  await waitUntil(() => ended || visibleWindows(shell.display, other.child.pid).length > 0, 30000,
    "the other package's window");
  assert.equal(ended, false, "another package's shell keeps running");
  other.child.kill('SIGTERM');
  assert.equal(typeof (await shell.url()), 'string', 'the first shell still runs');
});
