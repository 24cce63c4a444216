// A game running from its folder stops an installation or a removal before
// the engine starts; once it has ended the same button goes on. The game
// here is a copy of sleep at the package's executable path, so its process
// image is the game's program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, chmodSync, mkdirSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder } from './shell_session.mjs';
import { sampleEngine, samplePackage, sampleGame, tree, processesOf, unlessBuilt } from './sample_files.mjs';

const skip = unlessBuilt([join(samplePackage, 'worker-uninstall.exe')], 'the sample package is not built');

const closeGameText = 'Игра сейчас запущена. Закройте игру, чтобы продолжить';

// Starts the game's program (a sleeping copy of sleep) and answers a way
// to end it that waits until it is gone.
async function runGame(t, program) {
  copyFileSync(realpathSync(execFileSync('sh', ['-c', 'command -v sleep'], { encoding: 'utf8' }).trim()), program);
  chmodSync(program, 0o755);
  const game = spawn(program, ['120'], { stdio: 'ignore' });
  const ended = new Promise((resolve) => game.on('exit', resolve));
  t.after(() => game.kill('SIGKILL'));
  const end = Date.now() + 10000;
  while (processesOf(program).length === 0) {
    if (Date.now() > end) throw new Error('the game program did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
  return async () => {
    game.kill('SIGTERM');
    await ended;
  };
}

test('the running game stops the install and the removal until it ends', { skip }, async (t) => {
  const game = sampleGame();
  const endGame = await runGame(t, join(game, 'bin/Game.exe'));
  const before = tree(game);
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine, '--game-root', game],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());

  await shell.waitForText('.status-title', 'Готово к установке');
  await shell.click('.primary-area .primary');
  await shell.waitForText('.status-title', 'Не удалось продолжить');
  assert.equal(await shell.text('.detail'), closeGameText);
  // Nothing changed, so the button offers the same installation again.
  assert.equal(await shell.text('.primary-area .primary'), 'Установить перевод');
  shell.screenshot('game-running');
  assert.deepEqual(tree(game), before, 'no engine touched the folder');

  await endGame();
  await shell.click('.primary-area .primary');
  await shell.waitForText('.result-copy h1', 'Все готово. Приятной игры!', 30000);
  assert.notDeepEqual(tree(game), before);

  // The removal is refused the same way while the game runs again.
  const endAgain = await runGame(t, join(game, 'bin/Game.exe'));
  const installed = tree(game);
  const refused = await shell.invoke('run_operation', { operation: 'uninstall', path: game, gender: '', backup: false });
  assert.equal(refused.ok, true, JSON.stringify(refused));
  assert.equal(refused.value.status, 'error');
  assert.equal(refused.value.message, closeGameText);
  assert.equal(refused.value.changes, 'none');
  assert.deepEqual(tree(game), installed);
  await endAgain();
  const removed = await shell.invoke('run_operation', { operation: 'uninstall', path: game, gender: '', backup: false });
  assert.equal(removed.ok, true, JSON.stringify(removed));
  assert.equal(removed.value.status, 'success', JSON.stringify(removed.value));
});

// A game whose program starts the real one under another name and ends:
// the real one, anywhere in the game folder, stops the installation too.
test('a program of the game folder under another name stops the install', { skip }, async (t) => {
  const game = sampleGame();
  mkdirSync(join(game, 'Binaries/Win64'), { recursive: true });
  const endGame = await runGame(t, join(game, 'Binaries/Win64/Game-Win64-Shipping.exe'));
  const before = tree(game);
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine, '--game-root', game],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());

  await shell.waitForText('.status-title', 'Готово к установке');
  await shell.click('.primary-area .primary');
  await shell.waitForText('.status-title', 'Не удалось продолжить');
  assert.equal(await shell.text('.detail'), closeGameText);
  assert.deepEqual(tree(game), before, 'no engine touched the folder');
  await endGame();
});
