// Closing the window while commands still wait: an inspection whose engine
// never ends and an open folder chooser. The program must end at once with
// status 0, leaving the engine it started running on its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, cpSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startShell, scratchFolder, buildDir } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples } from './sample_files.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function script(path, text) {
  writeFileSync(path, text);
  chmodSync(path, 0o755);
  return path;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function waitForFile(path, timeoutMs) {
  const end = Date.now() + timeoutMs;
  while (!existsSync(path) || readFileSync(path, 'utf8') === '') {
    if (Date.now() > end) return false;
    await sleep(50);
  }
  return true;
}

test('closing the window mid-inspection with a chooser open ends the program with 0; the engine runs on', async (t) => {
  const scratch = scratchFolder('installer-e2e-closing-');
  const game = join(scratch, 'Game');
  cpSync(join(samples, 'game'), game, { recursive: true });
  // An engine that never finishes.
  const engine = script(join(scratch, 'hung-engine.sh'), `#!/bin/sh\necho $$ > '${scratch}/engine.pid'\nexec sleep 300\n`);
  let enginePid = 0;
  t.after(() => {
    if (enginePid && alive(enginePid)) process.kill(enginePid, 'SIGKILL');
  });

  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', engine],
    env: { ProgramData: scratchFolder('installer-e2e-empty-') },
  });
  t.after(() => shell.close());

  await shell.invokeLater('inspect', 'inspect_game', { path: game });
  assert.ok(await waitForFile(join(scratch, 'engine.pid'), 15000), 'the engine did not start');
  enginePid = Number(readFileSync(join(scratch, 'engine.pid'), 'utf8'));

  await shell.invokeLater('pick', 'browse_game');
  for (let i = 0; ; i += 1) {
    try {
      execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Выберите папку игры'], {
        env: { ...process.env, DISPLAY: shell.display },
        timeout: 20000,
      });
      break;
    } catch {
      if (i > 100) throw new Error('the folder chooser did not appear');
      await sleep(100);
    }
  }

  const closing = Date.now();
  // A close that hangs fails here, naming the call.
  await shell.closeWindow({ limitMs: 10000 });
  // A hang shows as no status at all; the limit only bounds the wait.
  const status = await shell.exitStatus(10000);
  const took = Date.now() - closing;
  assert.notEqual(status, null, 'the program did not end within 10 s after its window closed');
  assert.equal(status, 0);
  assert.ok(alive(enginePid), 'the engine was stopped with the program');
  t.diagnostic(`window closed to program ended: ${took} ms`);
});

test('closing the window after an inspection met a pipe as the GOG marker file ends the program with 0', async (t) => {
  const scratch = scratchFolder('installer-e2e-closing-pipe-');
  const game = join(scratch, 'Game');
  cpSync(join(samples, 'game'), game, { recursive: true });
  // No one ever writes to it: a blocking read of the marker would wait for ever.
  execFileSync('mkfifo', [join(game, 'goggame-1207658924.info')]);

  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { ProgramData: scratchFolder('installer-e2e-empty-') },
  });
  t.after(() => shell.close());

  await shell.invokeLater('inspect', 'inspect_game', { path: game });
  const answer = await Promise.race([shell.settled('inspect'), sleep(15000).then(() => null)]);
  assert.ok(answer, 'the inspection did not answer');
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.platform, 'Отдельная игра');

  await shell.closeWindow({ limitMs: 10000 });
  const status = await shell.exitStatus(10000);
  assert.notEqual(status, null, 'the program did not end within 10 s after its window closed');
  assert.equal(status, 0);
});
