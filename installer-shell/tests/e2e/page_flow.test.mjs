// The installer page on the real shell, driven as a person would through
// WebDriver clicks and keystrokes, with the sample package, the sample
// engine and a fresh copy of the sample game: install with live progress,
// completion, launch and the window closing by itself; and removal through
// the dialog putting the game folder back byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, readdirSync, readFileSync, readlinkSync, realpathSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { startShell, scratchFolder, buildDir, unlessHung } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples, sampleGame, tree, processesOf, unlessBuilt, watchableEngine } from './sample_files.mjs';

const skip = unlessBuilt([join(samplePackage, 'worker-uninstall.exe'), join(samples, 'game/bin/Game.exe')],
  'the sample package or game is not built');

async function openInstaller(t, args = []) {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine, ...args],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-'), ...watchableEngine },
  });
  t.after(() => shell.close());
  return shell;
}

// Records every text the headline and the percentage show from now on.
const watchProgress = (shell) =>
  shell.script(`
    window.__seen = { titles: [], percents: [] };
    const note = () => {
      const title = document.querySelector('.status-title')?.textContent.trim();
      const percent = document.querySelector('.percent')?.textContent.trim();
      if (title && !window.__seen.titles.includes(title)) window.__seen.titles.push(title);
      if (percent && !window.__seen.percents.includes(percent)) window.__seen.percents.push(percent);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();`);

async function installThroughPage(shell, game) {
  await shell.waitForText('.status-title', 'Готово к установке');
  assert.equal(await shell.script("return document.querySelector('.path-field').value;"), game);
  assert.equal(await shell.text('.path-status'), 'Папка игры проверена');
  shell.screenshot('ready');
  await watchProgress(shell);
  await shell.click('.primary-area .primary');
  await shell.waitForText('.result-copy h1', 'Все готово. Приятной игры!', 30000);
  const seen = await shell.script('return window.__seen;');
  assert.ok(seen.titles.includes('Устанавливаем перевод'), JSON.stringify(seen));
  const between = seen.percents.map((p) => parseInt(p, 10)).filter((p) => p > 0 && p < 100);
  assert.ok(between.length > 0, `live progress between 0 and 100 %: ${JSON.stringify(seen)}`);
}

test('install with live progress, launch, and the window closes by itself', { skip }, async (t) => {
  const game = sampleGame();
  const program = join(game, 'bin/Game.exe');
  t.after(() => processesOf(program).forEach((pid) => process.kill(pid, 'SIGKILL')));
  const pristine = tree(game);
  const shell = await openInstaller(t, ['--game-root', game]);

  await installThroughPage(shell, game);
  assert.notDeepEqual(tree(game), pristine);
  assert.equal(await shell.text('.launch-status'), 'Русификатор установлен — можно запускать игру.');
  shell.screenshot('complete-installation');

  await shell.click('.launch-game');
  await shell.waitForText('.launch-status', 'Игра запущена. Установщик закроется через пару секунд.', 30000);
  assert.equal(processesOf(program).length, 1);
  assert.equal(await shell.exitStatus(10000), 0, 'the program ends with 0 after the confirmed launch');
});

test('removal through the dialog restores the game folder byte for byte', { skip }, async (t) => {
  const game = sampleGame();
  const pristine = tree(game);
  const installer = await openInstaller(t, ['--game-root', game]);
  await installThroughPage(installer, game);
  // The window may be gone before the click itself is answered.
  await installer.click('.finish-close').catch(unlessHung);
  assert.equal(await installer.exitStatus(10000), 0, 'the program ends with 0 after the finish button');
  // Then the game's store updates a file the translation had replaced.
  const updated = 'Interface, patch 1.1\n';
  writeFileSync(join(game, 'data/text/ui.txt'), updated);

  // A new run without a game root: the search finds nothing, so the user
  // types the folder.
  const shell = await openInstaller(t);
  await shell.waitForText('.status-title', 'Не удалось продолжить');
  assert.equal(await shell.text('.detail'), 'Игра не найдена. Выберите папку игры вручную');
  await shell.type('.path-field', game);
  await shell.waitForText('.status-title', 'Установлена версия 1.2');
  assert.equal(await shell.text('.primary-area .primary'), 'Установить заново');
  assert.equal(await shell.text('.path-status'), 'Игра обновила файлы перевода после его установки: 1');

  await shell.click('.remove-action');
  assert.equal(await shell.script("return document.querySelector('.remove-dialog').open;"), true);
  assert.equal(await shell.text('#remove-title'), 'Удалить русификатор?');
  shell.screenshot('dialog-remove');
  await shell.click('.remove-dialog .destructive');
  await shell.waitForText('.result-copy h1', 'Русификатор удален', 30000);
  assert.equal(await shell.text('.result-copy p'), 'Исходные файлы игры восстановлены из резервной копии.');
  assert.equal(await shell.text('.result-note'), 'Файлы, которые игра обновила после установки перевода, оставлены как есть: 1');
  shell.screenshot('complete-removal');
  // Every original is back, and the game's own update is kept.
  assert.deepEqual(tree(game), { ...pristine, 'data/text/ui.txt': Buffer.from(updated).toString('base64') });
});
