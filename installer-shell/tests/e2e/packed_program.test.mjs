// The packed installer through the real shell: the author packs the sample
// package and engine into one program, which, started with no arguments,
// unpacks into a private folder of its own in the temporary folder, runs
// the installation and the removal there, and removes the folder when it
// ends: after a normal close, after a failed engine job, and, for a run
// that was killed, at the next start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  chmodSync,
  chownSync,
  cpSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder, shellBinary, privateDisplay, repoRoot } from './shell_session.mjs';
import { sampleEngine, samplePackage, sampleGame, tree, unlessBuilt } from './sample_files.mjs';

const skip = unlessBuilt([join(samplePackage, 'worker-uninstall.exe'), sampleEngine], 'the samples are not built');

const unpackFolder = /^lumetra-installer-unpack-[0-9a-f]{16}-\d+-\d+$/;

function pack(args) {
  return spawnSync(shellBinary, ['--pack', ...args], { encoding: 'utf8', timeout: 60000 });
}

// The sample packed once for this file's tests.
let packed;
function packedSample() {
  if (packed) return packed;
  const output = join(scratchFolder('installer-e2e-packed-'), 'Русификатор-setup');
  const run = pack([samplePackage, '--engine', sampleEngine, '--output', output, '--title', 'Собранный перевод']);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, `Установщик записан: ${output}\n`);
  packed = output;
  return packed;
}

const unpacked = (temporary) => readdirSync(temporary).filter((name) => unpackFolder.test(name));

async function startPacked(t, temporary, args = [], env = {}) {
  const shell = await startShell({
    binary: packedSample(),
    args,
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: temporary, ...env },
  });
  t.after(() => shell.close());
  return shell;
}

test('the pack command refuses a package with findings, with the check report', { skip }, () => {
  const broken = join(scratchFolder('installer-e2e-broken-'), 'package');
  cpSync(samplePackage, broken, { recursive: true });
  writeFileSync(join(broken, 'package.json'), '{"title": 5}');
  const output = join(scratchFolder('installer-e2e-out-'), 'setup');
  const run = pack([broken, '--engine', sampleEngine, '--output', output]);
  assert.equal(run.status, 1);
  const check = spawnSync(shellBinary, ['--check-package', broken], { encoding: 'utf8' });
  assert.equal(run.stderr, check.stdout, 'the same report as the package check');
  assert.equal(existsSync(output), false);

  const missing = pack([samplePackage, '--output', output]);
  assert.equal(missing.status, 2);
  assert.match(missing.stderr, /^Использование: lumetra-installer --pack/);
});

test('the packed program installs and removes byte for byte, then leaves nothing', { skip }, async (t) => {
  const temporary = scratchFolder('installer-e2e-tmp-');
  const game = sampleGame();
  const pristine = tree(game);
  const shell = await startPacked(t, temporary);

  // The sample package, from the unpacked folder.
  const info = await shell.invoke('package_info');
  assert.equal(info.ok, true, JSON.stringify(info));
  assert.equal(info.value.title, JSON.parse(readFileSync(join(samplePackage, 'package.json'), 'utf8')).title);
  assert.equal(info.value.mode, 'install');
  const [folder] = unpacked(temporary);
  assert.ok(folder, `an unpack folder in ${JSON.stringify(readdirSync(temporary))}`);
  assert.equal(statSync(join(temporary, folder)).mode & 0o777, 0o700);
  assert.equal(
    readFileSync(join(temporary, folder, 'package/art.webp')).equals(readFileSync(join(samplePackage, 'art.webp'))),
    true,
  );
  await shell.waitFor("return document.querySelector('.titlebar')?.textContent.includes('Русификатор · ')");
  shell.screenshot('packed-program');

  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'feminine', backup: true });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.equal(installed.value.status, 'success', JSON.stringify(installed.value));
  assert.notDeepEqual(tree(game), pristine);
  // The removal worker comes from the payload as from a package folder.
  const removed = await shell.invoke('run_operation', { operation: 'uninstall', path: game, gender: '', backup: false });
  assert.equal(removed.ok, true, JSON.stringify(removed));
  assert.equal(removed.value.status, 'success', JSON.stringify(removed.value));
  assert.deepEqual(tree(game), pristine);

  await shell.closeWindow();
  assert.equal(await shell.exitStatus(10000), 0);
  assert.deepEqual(readdirSync(temporary), [], 'the unpack folder is gone with the program');
});

test('options given to the packed program win over its own', { skip }, async (t) => {
  const temporary = scratchFolder('installer-e2e-tmp-');
  const game = sampleGame();
  const shell = await startPacked(t, temporary, ['--mode', 'uninstall', '--game-root', game]);
  const info = await shell.invoke('package_info');
  assert.equal(info.ok, true, JSON.stringify(info));
  assert.equal(info.value.mode, 'uninstall');
  assert.equal(info.value.gameRoot, game);
  await shell.closeWindow();
  assert.equal(await shell.exitStatus(10000), 0);
  assert.deepEqual(readdirSync(temporary), []);
});

test('a job folder is made inside the private unpack folder and goes with it', { skip }, async (t) => {
  const temporary = scratchFolder('installer-e2e-tmp-');
  const shell = await startPacked(t, temporary);
  const failed = await shell.invoke('run_operation', { operation: 'install', path: '/x"y', gender: '', backup: false });
  assert.deepEqual(failed, { ok: false, error: 'Недопустимый путь к папке игры' });
  // The failed job's folder is kept while the run lasts, where no other
  // account or program can reach it.
  const [folder] = unpacked(temporary);
  assert.deepEqual(readdirSync(temporary), [folder]);
  const jobs = readdirSync(join(temporary, folder)).filter((name) => /^lumetra-installer-\d+-\d+$/.test(name));
  assert.equal(jobs.length, 1, JSON.stringify(readdirSync(join(temporary, folder))));
  assert.equal(statSync(join(temporary, folder, jobs[0])).mode & 0o777, 0o700);
  await shell.closeWindow();
  assert.equal(await shell.exitStatus(10000), 0);
  assert.deepEqual(readdirSync(temporary), []);
});

test('the next start removes what a killed run left', { skip }, async (t) => {
  const temporary = scratchFolder('installer-e2e-tmp-');
  const first = await startPacked(t, temporary);
  assert.equal((await first.invoke('package_info')).ok, true);
  const [left] = unpacked(temporary);
  assert.ok(left);
  process.kill(first.pid(), 'SIGKILL');
  assert.notEqual(await first.exitStatus(10000), null, 'the killed run has ended');
  assert.deepEqual(unpacked(temporary), [left], 'a killed run cannot remove its folder');
  // Links planted in the leftover to a folder of the player's: the
  // clean-up removes the links, never what they point at.
  const outside = scratchFolder('installer-e2e-outside-');
  mkdirSync(join(outside, 'inner'));
  writeFileSync(join(outside, 'inner', 'keep.txt'), 'keep');
  symlinkSync(outside, join(temporary, left, 'j'));
  symlinkSync(outside, join(temporary, left, 'package', 'j'));
  // Unrelated folders of that kind of name stay, and so does another
  // user's folder under this program's own name.
  const stranger = 'lumetra-installer-unpack-0000000000000000-1-0';
  spawnSync('mkdir', [join(temporary, stranger)]);
  const kept = [stranger];
  if (process.getuid() === 0) {
    // Named with a process id no process has.
    const theirs = left.replace(/-\d+-\d+$/, '-3999999-0');
    mkdirSync(join(temporary, theirs));
    writeFileSync(join(temporary, theirs, 'theirs.txt'), 'theirs');
    chownSync(join(temporary, theirs), 54321, 54321);
    kept.push(theirs);
  }

  const second = await startPacked(t, temporary);
  assert.equal((await second.invoke('package_info')).ok, true);
  const now = unpacked(temporary);
  assert.equal(now.includes(left), false, JSON.stringify(now));
  for (const name of kept) assert.equal(now.includes(name), true, name);
  assert.equal(now.length, kept.length + 1);
  assert.deepEqual(Object.keys(tree(outside)).sort(), ['inner', 'inner/keep.txt']);
  assert.equal(readFileSync(join(outside, 'inner', 'keep.txt'), 'utf8'), 'keep');
  await second.closeWindow();
  assert.equal(await second.exitStatus(10000), 0);
  assert.deepEqual(readdirSync(temporary).sort(), kept.sort());
});

test('a log-out, a shut-down or Ctrl+C ends the run with its folder removed', { skip }, async (t) => {
  const cases = [
    { signal: 'SIGTERM', status: 143 },
    { signal: 'SIGHUP', status: 129 },
    { signal: 'SIGINT', status: 130 },
  ];
  for (const { signal, status } of cases) {
    const temporary = scratchFolder('installer-e2e-tmp-');
    const shell = await startPacked(t, temporary);
    assert.equal((await shell.invoke('package_info')).ok, true);
    assert.equal(unpacked(temporary).length, 1, signal);
    process.kill(shell.pid(), signal);
    assert.equal(await shell.exitStatus(10000), status, signal);
    assert.deepEqual(readdirSync(temporary), [], `${signal} leaves nothing`);
  }
});

test('a temporary folder others may rename in is not used', { skip }, async (t) => {
  // Writable by everyone, without the sticky bit /tmp has.
  const shared = scratchFolder('installer-e2e-shared-');
  chmodSync(shared, 0o777);
  const runtime = scratchFolder('installer-e2e-runtime-');
  chmodSync(runtime, 0o700);
  const shell = await startPacked(t, shared, [], { XDG_RUNTIME_DIR: runtime });
  assert.equal((await shell.invoke('package_info')).ok, true);
  assert.deepEqual(readdirSync(shared), []);
  assert.equal(unpacked(runtime).length, 1, 'unpacked into the private runtime folder');
  await shell.closeWindow();
  assert.equal(await shell.exitStatus(10000), 0);
  // (GTK keeps its settings' cache there too.)
  assert.deepEqual(unpacked(runtime), []);

  // Without a private runtime folder the run is refused, naming the folder.
  const env = { ...process.env, TMPDIR: shared };
  delete env.XDG_RUNTIME_DIR;
  const refused = spawnSync(packedSample(), ['--screenshot', join(shared, 'x.png')], { env, encoding: 'utf8', timeout: 20000 });
  assert.equal(refused.status, 1);
  assert.match(refused.stderr, new RegExp(`^Во временную папку ${shared} могут писать другие пользователи`));
  assert.deepEqual(readdirSync(shared), []);
});

test('a download cut short says so in a dialog and unpacks nothing', { skip }, async () => {
  const temporary = scratchFolder('installer-e2e-tmp-');
  const cut = join(scratchFolder('installer-e2e-cut-'), 'Русификатор-setup');
  const whole = readFileSync(packedSample());
  writeFileSync(cut, whole.subarray(0, whole.length - 1000), { mode: 0o755 });
  const display = await privateDisplay();
  const env = { ...process.env, DISPLAY: display, TMPDIR: temporary, NO_AT_BRIDGE: '1' };
  const child = spawn(cut, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const ended = new Promise((resolveEnd) => child.on('exit', (code) => resolveEnd(code)));
  // The dialog, found by its title; then OK (Enter) closes it.
  const xenv = { ...process.env, DISPLAY: display };
  let window = '';
  for (let i = 0; i < 200 && !window; i += 1) {
    window = spawnSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(child.pid)], {
      env: xenv, encoding: 'utf8', timeout: 5000,
    }).stdout.trim().split('\n')[0] ?? '';
  }
  assert.ok(window, 'the dialog shows');
  await new Promise((r) => setTimeout(r, 300));
  spawnSync('import', ['-display', display, '-window', 'root', join(repoRoot, 'build/page-screens/shell-packed-cut-dialog.png')], { timeout: 20000 });
  spawnSync('xdotool', ['windowfocus', '--sync', window, 'key', 'Return'], { env: xenv, timeout: 5000 });
  // A dialog that does not close fails the test rather than holding it.
  const limit = setTimeout(() => child.kill('SIGKILL'), 20000);
  const status = await ended;
  clearTimeout(limit);
  assert.equal(status, 1, 'OK closes the dialog and the program ends with 1');
  assert.equal(stderr, 'Файл установщика скачан не полностью: скачайте его еще раз\n');
  assert.deepEqual(readdirSync(temporary), []);
});

test('a second start of the packed program hands over before it unpacks', { skip }, async (t) => {
  const temporary = scratchFolder('installer-e2e-tmp-');
  const first = await startPacked(t, temporary);
  assert.equal((await first.invoke('package_info')).ok, true);
  assert.equal(unpacked(temporary).length, 1);
  const second = spawnSync(packedSample(), [], {
    env: { ...process.env, DISPLAY: first.display, TMPDIR: temporary },
    encoding: 'utf8',
    timeout: 30000,
  });
  assert.equal(second.status, 0, second.stderr);
  assert.equal(unpacked(temporary).length, 1, 'the second start unpacked nothing');
  await first.closeWindow();
  assert.equal(await first.exitStatus(10000), 0);
  assert.deepEqual(readdirSync(temporary), []);
});
