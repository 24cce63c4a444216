// One installation or removal per game folder on the machine, and a run the
// player can leave: a shell ended mid-install leaves its engine holding the
// game folder, and the next shell waits for it and shows what it left; two
// packages never write into one game at once; an engine gone silent is
// offered to be ended, and ending it ends its whole tree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, cpSync, existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder, buildDir } from './shell_session.mjs';
import { sampleEngine, samplePackage, sampleGame, unlessBuilt } from './sample_files.mjs';

const scriptedEngine = join(buildDir, 'installer-shell/tests/support/scripted_engine');
const skip = unlessBuilt([join(samplePackage, 'worker-uninstall.exe'), scriptedEngine],
  'the sample package or the scripted engine is not built');

const waitingTitle = 'Ждем другую операцию';
const waitingText =
  'С этой игрой уже работает другая установка или удаление. Дождемся ее завершения и проверим папку снова.';
const endedText =
  'Операция остановлена: движок не отвечал. Часть файлов игры могла измениться — повторите операцию.';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, check, limitMs = 30000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The sample engine behind a wrapper that notes in `log` when an engine of
// an operation starts and ends (and "overlap" when one starts while another
// works), and that ends only once `release` exists: until then the engine
// holds the game folder, its work done but its process still there.
// Inspections pass straight through.
function heldEngine() {
  const folder = scratchFolder('installer-e2e-held-');
  const files = {
    log: join(folder, 'engines.log'),
    release: join(folder, 'release'),
    engine: join(folder, 'held-engine.sh'),
  };
  const active = join(folder, 'active');
  writeFileSync(files.engine, `#!/bin/sh
for a; do case "$a" in /JOB=*) job="\${a#/JOB=}" ;; esac; done
tr -d '\\000' < "$job/request.ini" | grep -q '^operation=inspect' && exec '${sampleEngine}' "$@"
if mkdir '${active}' 2>/dev/null; then echo start >> '${files.log}'; else echo overlap >> '${files.log}'; fi
'${sampleEngine}' "$@"
status=$?
while [ ! -e '${files.release}' ]; do sleep 0.05; done
rmdir '${active}' 2>/dev/null
echo end >> '${files.log}'
exit $status
`);
  chmodSync(files.engine, 0o755);
  return files;
}

const logLines = (log) => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);

async function shellFor(t, { assets = samplePackage, engine, temporary, game, env = {} }) {
  const shell = await startShell({
    args: ['--assets', assets, '--engine', engine, ...(game ? ['--game-root', game] : [])],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: temporary, ...env },
  });
  t.after(() => shell.close());
  return shell;
}

// Whether a process has ended: gone, or ended and not yet reaped.
function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z') ?? true;
  } catch {
    return true;
  }
}

test('a shell killed mid-install: the next shell waits for its engine, then shows what it left', { skip }, async (t) => {
  const game = sampleGame();
  const temporary = scratchFolder('installer-e2e-tmp-');
  const held = heldEngine();

  const first = await shellFor(t, { engine: held.engine, temporary });
  await first.invokeLater('install', 'run_operation', { operation: 'install', path: game, gender: 'masculine', backup: true });
  await until('the first engine to start', () => logLines(held.log).includes('start'));
  // The task manager's "End task": the shell goes, its engine goes on.
  process.kill(first.pid(), 'SIGKILL');
  assert.notEqual(await first.exitStatus(10000), null, 'the first shell has ended');

  // A new start of the installer, on the same game.
  const second = await shellFor(t, { engine: held.engine, temporary, game });
  // Inspection takes no lock: it answers while the engine still works.
  await second.waitForText('.status-title', 'Установлена версия 1.2', 30000);
  await second.click('.primary-area .primary');
  await second.waitForText('.status-title', waitingTitle);
  assert.equal(await second.text('.detail'), waitingText);
  assert.equal(await second.text('.primary-area .primary'), 'Ожидаем');
  assert.equal(await second.script("return document.querySelector('.primary-area .primary').disabled;"), true);
  assert.equal(await second.script("return document.querySelector('button.close').disabled;"), false,
    'the window may be closed while it only waits');
  second.screenshot('waiting-for-another-operation');
  assert.deepEqual(logLines(held.log), ['start'], 'no second engine started while the first works');

  // The first engine ends: the page looks at the folder again and shows
  // the first run's outcome.
  writeFileSync(held.release, '');
  await until('the first engine to end', () => logLines(held.log).includes('end'));
  await second.waitForText('.status-title', 'Установлена версия 1.2', 30000);
  assert.equal(await second.text('.primary-area .primary'), 'Установить заново');
  assert.deepEqual(logLines(held.log), ['start', 'end']);

  // The folder is free again: this shell's own install runs.
  await second.click('.primary-area .primary');
  await second.waitForText('.result-copy h1', 'Все готово. Приятной игры!', 30000);
  assert.deepEqual(logLines(held.log), ['start', 'end', 'start', 'end'], 'never two engines at once');
  // The lock file the ended shell could not remove went with the next job;
  // only the ended shell's job folder is left, as its engine finished it.
  const left = readdirSync(temporary);
  assert.equal(left.length, 1, JSON.stringify(left));
  assert.match(left[0], /^lumetra-installer-\d+-0$/);
  assert.ok(readdirSync(join(temporary, left[0])).includes('result.ini'));
});

test('two packages installing into one game: the second waits for the first, inspection still answers', { skip }, async (t) => {
  const game = sampleGame();
  const temporary = scratchFolder('installer-e2e-tmp-');
  const held = heldEngine();
  const otherPackage = join(scratchFolder('installer-e2e-package-'), 'package');
  cpSync(samplePackage, otherPackage, { recursive: true });

  const first = await shellFor(t, { engine: held.engine, temporary });
  const second = await shellFor(t, { assets: otherPackage, engine: held.engine, temporary });
  await first.invokeLater('install', 'run_operation', { operation: 'install', path: game, gender: 'masculine', backup: true });
  await until('the first engine to start', () => logLines(held.log).includes('start'));

  for (const operation of ['install', 'uninstall']) {
    const refused = await second.invoke('run_operation', { operation, path: game, gender: 'masculine', backup: true });
    assert.equal(refused.ok, true, JSON.stringify(refused));
    assert.equal(refused.value.status, 'busy', operation);
    assert.equal(refused.value.message, waitingText);
    assert.equal(refused.value.changes, 'none');
  }
  const inspected = await second.invoke('inspect_game', { path: game });
  assert.equal(inspected.ok, true, JSON.stringify(inspected));
  assert.equal(inspected.value.valid, true);
  // The same folder written otherwise is the same folder.
  const dotted = await second.invoke('run_operation', { operation: 'install', path: `${game}/.`, gender: '', backup: true });
  assert.equal(dotted.value?.status, 'busy', JSON.stringify(dotted));
  assert.deepEqual(logLines(held.log), ['start']);

  await second.invokeLater('wait', 'wait_for_game_folder', { path: game });
  writeFileSync(held.release, '');
  const installed = await first.settled('install');
  assert.equal(installed.value?.status, 'success', JSON.stringify(installed));
  assert.deepEqual(await second.settled('wait'), { ok: true, value: null });
  const now = await second.invoke('run_operation', { operation: 'install', path: game, gender: 'feminine', backup: true });
  assert.equal(now.value?.status, 'success', JSON.stringify(now));
  assert.equal(now.value.gender, 'feminine');
  assert.deepEqual(logLines(held.log), ['start', 'end', 'start', 'end'], 'never two engines at once');
  assert.deepEqual(readdirSync(temporary), [], 'no lock file or job folder is left');
});

test('a silent engine is offered to be ended; ending it ends its children, leaves its job folder and lets the window close', { skip }, async (t) => {
  const game = sampleGame();
  const temporary = scratchFolder('installer-e2e-tmp-');
  const folder = scratchFolder('installer-e2e-silent-');
  const armed = join(folder, 'armed');
  const childPid = join(folder, 'child.pid');
  const enginePid = join(folder, 'engine.pid');
  // Inspections go to the sample engine; once armed, the operation's engine
  // starts a child of its own and writes one line, then a second once the
  // test says so, and then stays silent for good.
  const engine = join(folder, 'silent-engine.sh');
  writeFileSync(engine, `#!/bin/sh
if [ -e '${armed}' ]; then
  sleep 600 &
  echo $! > '${childPid}'
  echo $$ > '${enginePid}'
  exec '${scriptedEngine}' "$@"
fi
exec '${sampleEngine}' "$@"
`);
  chmodSync(engine, 0o755);
  writeFileSync(join(game, 'engine-script.txt'),
    'write progress utf16 copy\\t1\\t4\\n\nwait-file go-on\nwrite progress utf16 copy\\t2\\t4\\n\nwait-file never\nwait-file never\n');

  const shell = await shellFor(t, { engine, temporary, game, env: { INSTALLER_ENGINE_SILENCE_SECONDS: '1' } });
  await shell.waitForText('.status-title', 'Готово к установке', 30000);
  writeFileSync(armed, '');
  await shell.script(`
    window.__titles = [];
    const note = () => {
      const title = document.querySelector('.status-title')?.textContent.trim();
      if (title && window.__titles.at(-1) !== title) window.__titles.push(title);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();`);
  await shell.click('.primary-area .primary');

  await shell.waitForText('.status-title', 'Установка не отвечает');
  assert.equal(await shell.text('.primary-area .primary'), 'Прервать установку');
  assert.equal(await shell.text('.detail'),
    'Движок несколько минут не сообщает о ходе работы. Можно подождать еще или прервать его, а затем повторить операцию.');
  assert.deepEqual(await shell.invoke('close_window'), { ok: false, error: 'Дождитесь завершения операции' },
    'closing stays refused while the engine is not ended');
  shell.screenshot('engine-silent');

  // A new line withdraws the offer; silent again, it comes back.
  writeFileSync(join(game, 'go-on'), '');
  await shell.waitFor(`return window.__titles.filter((t) => t === 'Установка не отвечает').length === 2`, 30000);
  assert.deepEqual(await shell.script('return window.__titles;'),
    ['Готово к установке', 'Устанавливаем перевод', 'Установка не отвечает', 'Устанавливаем перевод', 'Установка не отвечает']);
  assert.equal(await shell.text('.percent'), '50%', 'the second line moved the bar');

  const engineId = Number(readFileSync(enginePid, 'utf8'));
  const childId = Number(readFileSync(childPid, 'utf8'));
  assert.ok(!ended(engineId) && !ended(childId), 'the engine and its child run');
  await shell.click('.primary-area .primary');
  await shell.waitForText('.status-title', 'Установка не завершена', 30000);
  assert.equal(await shell.text('.detail'), endedText);
  assert.equal(await shell.text('.primary-area .primary'), 'Повторить установку');
  shell.screenshot('engine-ended');
  await until('the engine and its child to end', () => ended(engineId) && ended(childId));

  // Its job folder stays, as after any failed job.
  const left = readdirSync(temporary);
  assert.equal(left.length, 1, JSON.stringify(left));
  assert.match(left[0], /^lumetra-installer-\d+-\d+$/);
  assert.deepEqual(readdirSync(join(temporary, left[0])).sort(), ['progress.log', 'request.ini']);
  // The game folder is free again, and the window closes.
  assert.deepEqual(await shell.invoke('wait_for_game_folder', { path: game }), { ok: true, value: null });
  await shell.closeWindow();
  assert.equal(await shell.exitStatus(10000), 0, 'once ended, closing is allowed');
});
