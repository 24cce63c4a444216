// launch_game, open_link and open_game_folder through the real shell: the
// sample game's program is started and confirmed, and addresses and folders
// reach a recording default handler.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, cpSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder, buildDir } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples, sampleGame, processesOf, unlessBuilt } from './sample_files.mjs';

const sampleProgram = join(samples, 'game/bin/Game.exe');
const skip = unlessBuilt([sampleEngine, sampleProgram], 'the sample engine or game is not built');

// Private XDG folders whose default handler for web addresses and folders
// writes each argument it gets as one line of `record`.
function recordingHandler() {
  const home = scratchFolder('installer-e2e-handler-');
  const record = join(home, 'opened.txt');
  const script = join(home, 'record-open.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, 'data/applications'), { recursive: true });
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(join(home, 'data/applications/installer-e2e-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\n` +
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;\nNoDisplay=true\n');
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'inode/directory'];
  writeFileSync(join(home, 'config/mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=installer-e2e-recorder.desktop`).join('\n')}\n`);
  return {
    env: {
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_DIRS: `${join(home, 'data')}:/usr/local/share:/usr/share`,
    },
    async lines(count) {
      for (let i = 0; i < 100; i += 1) {
        const lines = existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : [];
        if (lines.length >= count) return lines;
        await new Promise((r) => setTimeout(r, 50));
      }
      return existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : [];
    },
  };
}

async function shellWith(t, { env = {} } = {}) {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), ...env },
  });
  t.after(() => shell.close());
  return shell;
}

test('launch_game before any installation in this run is refused', { skip }, async (t) => {
  const shell = await shellWith(t);
  assert.deepEqual(await shell.invoke('launch_game'), { ok: false, error: 'Сначала завершите установку перевода' });
});

test('after an installation launch_game starts the game and confirms it', { skip }, async (t) => {
  const game = sampleGame();
  const program = join(game, 'bin/Game.exe');
  t.after(() => processesOf(program).forEach((pid) => process.kill(pid, 'SIGKILL')));
  const shell = await shellWith(t);
  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'masculine', backup: false });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.equal(installed.value.status, 'success', JSON.stringify(installed));
  assert.deepEqual(processesOf(program), []);

  const launched = await shell.invoke('launch_game');
  assert.deepEqual(launched, { ok: true, value: null });
  assert.equal(processesOf(program).length, 1);

  // Nothing is remembered: a second launch starts and confirms another instance.
  assert.deepEqual(await shell.invoke('launch_game'), { ok: true, value: null });
  assert.equal(processesOf(program).length, 2);
});

test('closing the window while launch_game waits for the game ends the program with 0 at once', { skip }, async (t) => {
  const game = sampleGame();
  const shell = await shellWith(t);
  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'masculine', backup: false });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  // A game program that never runs as itself (its process becomes sleep),
  // so the start is never confirmed and the launch waits its 30 s.
  const started = join(game, 'started.pid');
  const program = join(game, 'bin/Game.exe');
  writeFileSync(program, `#!/bin/sh\necho $$ > '${started}'\nexec sleep 60\n`);
  chmodSync(program, 0o755);
  t.after(() => {
    if (existsSync(started)) {
      try {
        process.kill(Number(readFileSync(started, 'utf8')), 'SIGKILL');
      } catch {
        // already gone
      }
    }
  });
  await shell.invokeLater('launch', 'launch_game');
  for (let i = 0; !existsSync(started); i += 1) {
    if (i > 150) throw new Error('the game was not started');
    await new Promise((r) => setTimeout(r, 100));
  }
  const closing = Date.now();
  await shell.closeWindow({ limitMs: 10000 });
  const status = await shell.exitStatus(10000);
  assert.notEqual(status, null, 'the program did not end within 10 s of closing during the launch wait');
  assert.equal(status, 0);
  t.diagnostic(`window closed to program ended: ${Date.now() - closing} ms`);
});

test('open_link and open_game_folder hand the right targets to the default handler', { skip }, async (t) => {
  const handler = recordingHandler();
  const game = sampleGame();
  const shell = await shellWith(t, { env: handler.env });
  assert.deepEqual(await shell.invoke('open_link', { kind: 'site' }), { ok: true, value: null });
  assert.deepEqual(await shell.invoke('open_link', { kind: 'steam', url: 'https://ignored.example/' }), { ok: true, value: null });
  assert.deepEqual(await shell.invoke('open_game_folder', { path: game }), { ok: true, value: null });
  assert.deepEqual(await handler.lines(3), [
    'https://mayak-translations.example.com/',
    'https://help.steampowered.com/ru/faqs/view/0C48-FCBD-DA71-93EB',
    realpathSync(game),
  ]);
});

test('unknown links and missing folders are refused before any handler runs', { skip }, async (t) => {
  const handler = recordingHandler();
  const shell = await shellWith(t, { env: handler.env });
  assert.deepEqual(await shell.invoke('open_link', { kind: 'newsletter' }), { ok: false, error: 'Ссылка недоступна' });
  assert.deepEqual(await shell.invoke('open_game_folder', { path: join(scratchFolder(), 'gone') }),
    { ok: false, error: 'Папка игры недоступна' });
  const kind = await shell.invoke('open_link', {});
  assert.equal(kind.ok, false);
  assert.match(kind.error, /kind/);
  // A handler started by a refused call would have started before this
  // allowed one; once this one has written, the record holds it alone.
  assert.deepEqual(await shell.invoke('open_link', { kind: 'site' }), { ok: true, value: null });
  assert.deepEqual(await handler.lines(1), ['https://mayak-translations.example.com/']);
  await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(await handler.lines(1), ['https://mayak-translations.example.com/']);
});
