// A game folder the user may not change, through the real shell: refused
// with a clear text before any engine starts; inspection, which only reads,
// still works. Linux has no administrator prompt, so the restart command
// answers that none is asked. As root (which may write anywhere) the folder
// is a read-only bind mount of itself; as any other user it is mode 0555.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder } from './shell_session.mjs';
import { sampleEngine, samplePackage, sampleGame, tree, unlessBuilt } from './sample_files.mjs';

const refusal = 'Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее';

// Makes `folder` unchangeable for this user until the returned undo runs;
// nothing when this machine cannot (root without mount rights).
function protect(folder) {
  if (process.getuid() !== 0) {
    chmodSync(folder, 0o555);
    return () => chmodSync(folder, 0o755);
  }
  try {
    execFileSync('mount', ['--bind', folder, folder], { stdio: 'ignore' });
  } catch {
    return null;
  }
  try {
    execFileSync('mount', ['-o', 'remount,bind,ro', folder, folder], { stdio: 'ignore' });
  } catch {
    execFileSync('umount', [folder], { stdio: 'ignore' });
    return null;
  }
  return () => execFileSync('umount', [folder], { stdio: 'ignore' });
}

const skip = unlessBuilt([join(samplePackage, 'worker-uninstall.exe')], 'the sample package is not built');

test('a folder the user cannot change is refused before any engine starts', { skip }, async (t) => {
  const game = sampleGame();
  const undo = protect(game);
  if (!undo) {
    t.skip('neither an ordinary user nor allowed to mount: no unwritable folder can be made');
    return;
  }
  t.after(undo);
  const pristine = tree(game);
  const temporary = scratchFolder('installer-e2e-tmp-');
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine, '--game-root', game],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: temporary },
  });
  t.after(() => shell.close());

  // The page's own inspection reads the folder and finds it valid.
  await shell.waitForText('.status-title', 'Готово к установке');
  const inspected = await shell.invoke('inspect_game', { path: game });
  assert.equal(inspected.ok, true, JSON.stringify(inspected));
  assert.equal(inspected.value.valid, true);

  for (const operation of ['install', 'uninstall']) {
    const answer = await shell.invoke('run_operation', { operation, path: game, gender: '', backup: false });
    assert.deepEqual(answer, { ok: false, error: refusal }, operation);
  }
  // No engine ran: only the inspections' job folders were ever made, and
  // those were removed; the game is as it was.
  assert.deepEqual(readdirSync(temporary), []);
  assert.deepEqual(tree(game), pristine);
  const restart = await shell.invoke('restart_elevated', { path: game });
  assert.deepEqual(restart, { ok: false, error: 'Права администратора здесь не запрашиваются' });

  // The page shows the refusal and offers no restart.
  await shell.click('.primary-area .primary');
  await shell.waitForText('#action-detail', refusal);
  await shell.waitForText('.status-title', 'Не удалось продолжить');
  await shell.waitForText('.primary-area .primary', 'Установить перевод');
});
