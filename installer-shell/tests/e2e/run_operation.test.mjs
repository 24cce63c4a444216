// run_operation through the real shell: the sample engine installs the
// translation into a copy of the sample game and the package's removal
// worker takes it out again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, cpSync, existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { startShell, scratchFolder, buildDir } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples, sampleGame, tree, unlessBuilt, watchableEngine } from './sample_files.mjs';

const skip = unlessBuilt([join(samplePackage, 'worker-uninstall.exe')], 'the sample package is not built');

async function shellWith(t, temporary, engine = sampleEngine, env = {}) {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', engine],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: temporary, ...env },
  });
  t.after(() => shell.close());
  return shell;
}

test('install then remove restores the game folder byte for byte', { skip }, async (t) => {
  const game = sampleGame();
  const pristine = tree(game);
  const temporary = scratchFolder('installer-e2e-tmp-');
  // The sample engine, whose exit waits for the test: the operation is
  // surely still running while the refusals below are tried, however fast
  // the engine's own work ends.
  const scratch = scratchFolder('installer-e2e-held-');
  const release = join(scratch, 'release');
  const held = join(scratch, 'held-engine.sh');
  writeFileSync(
    held,
    `#!/bin/sh\n'${sampleEngine}' "$@"\nstatus=$?\nwhile [ ! -e '${release}' ]; do sleep 0.05; done\nexit $status\n`,
  );
  chmodSync(held, 0o755);
  // The engine also pauses after every file, so that the install reports
  // its progress more than once however fast the machine.
  const shell = await shellWith(t, temporary, held, watchableEngine);
  await shell.record('installer-progress');

  await shell.invokeLater('install', 'run_operation', { operation: 'install', path: game, gender: 'masculine', backup: true });
  // Once the engine reports progress the operation is surely running.
  await shell.waitFor("return (window.__events['installer-progress'] || []).some((e) => e.phase === 'copy')");
  const second = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'masculine', backup: true });
  assert.deepEqual(second, { ok: false, error: 'Операция уже выполняется' });
  const close = await shell.invoke('close_window');
  assert.deepEqual(close, { ok: false, error: 'Дождитесь завершения операции' });
  // The window manager's close is refused too, silently: the window stays
  // and the operation goes on to its answer below.
  shell.windowManagerClose();
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(typeof (await shell.url()), 'string', 'the window is still there');

  writeFileSync(release, '');
  const installed = await shell.settled('install');
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.equal(installed.value.status, 'success');
  assert.equal(installed.value.valid, true);
  assert.equal(installed.value.installedVersion, '1.2');
  assert.equal(installed.value.gender, 'masculine');
  assert.equal(installed.value.path, game);
  assert.equal(installed.value.platform, '');
  const events = await shell.events('installer-progress');
  assert.ok(events.length >= 2, JSON.stringify(events));
  for (const event of events) {
    assert.deepEqual(Object.keys(event).sort(), ['completed', 'phase', 'total']);
    assert.equal(typeof event.completed, 'number');
  }
  assert.notDeepEqual(tree(game), pristine);

  // A game update changes a file the translation replaced: the removal
  // keeps the game's new file and says so.
  const patched = join(game, 'data', 'text', 'ui.txt');
  writeFileSync(patched, 'Interface, patch 1.1\n');
  const expected = { ...pristine, 'data/text/ui.txt': Buffer.from('Interface, patch 1.1\n').toString('base64') };

  // Install mode: the removal runs the package's worker-uninstall.exe.
  const removed = await shell.invoke('run_operation', { operation: 'uninstall', path: game, gender: '', backup: false });
  assert.equal(removed.ok, true, JSON.stringify(removed));
  assert.equal(removed.value.status, 'success');
  assert.equal(removed.value.unrestorableCount, 0);
  assert.equal(removed.value.warning, 'Файлы, которые игра обновила после установки перевода, оставлены как есть: 1');
  assert.deepEqual(tree(game), expected);
  assert.equal(readFileSync(patched, 'utf8'), 'Interface, patch 1.1\n');
  // Successful jobs leave nothing in the temporary folder.
  assert.deepEqual(readdirSync(temporary), []);

  // Idle again, the window manager's close ends the program with 0.
  shell.windowManagerClose();
  assert.equal(await shell.exitStatus(10000), 0, "the window manager's close ends the idle program with 0");
});

test('refusals of run_operation arrive as texts', { skip }, async (t) => {
  const temporary = scratchFolder('installer-e2e-tmp-');
  const shell = await shellWith(t, temporary);
  const invalid = await shell.invoke('run_operation', { operation: 'inspect', path: '/x', gender: '', backup: false });
  assert.deepEqual(invalid, { ok: false, error: 'Недопустимая операция' });
  const gender = await shell.invoke('run_operation', { operation: 'install', path: '/x', gender: 'Feminine', backup: false });
  assert.deepEqual(gender, { ok: false, error: 'Недопустимые параметры установки' });
  const quote = await shell.invoke('run_operation', { operation: 'install', path: '/x"y', gender: '', backup: false });
  assert.deepEqual(quote, { ok: false, error: 'Недопустимый путь к папке игры' });
  // The refused folder text leaves its empty job folder behind.
  const left = readdirSync(temporary);
  assert.equal(left.length, 1);
  assert.match(left[0], /^lumetra-installer-\d+-\d+$/);
  assert.deepEqual(readdirSync(join(temporary, left[0])), []);
  // The busy flag is clear again: the window may close, and the program
  // ends with 0 (a busy window would answer with a text and stay).
  await shell.closeWindow();
  assert.equal(await shell.exitStatus(10000), 0, 'close_window after the refusals ends the program with 0');
});
