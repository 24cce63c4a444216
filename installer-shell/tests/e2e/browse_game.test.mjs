// browse_game shows the system folder chooser; the test answers it the way
// a user would, with the keyboard (xdotool), on the shell's display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder, repoRoot } from './shell_session.mjs';

const samplePackage = join(repoRoot, 'samples/package');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function xdotool(display, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 20000 }).trim();
}

// Waits for the chooser window and gives it the keyboard focus.
async function chooserWindow(display) {
  for (let i = 0; i < 100; i += 1) {
    try {
      const ids = xdotool(display, 'search', '--onlyvisible', '--name', 'Выберите папку игры').split('\n').filter(Boolean);
      if (ids.length) {
        xdotool(display, 'windowfocus', '--sync', ids[0]);
        await sleep(300);
        return ids[0];
      }
    } catch {
      // not there yet
    }
    await sleep(100);
  }
  throw new Error('the folder chooser did not appear');
}

test('browse_game answers the chosen folder, or null when cancelled', async (t) => {
  // The chooser opens in the home folder; here it holds only the folder to
  // choose, whose name has Cyrillic letters and spaces. It is chosen with
  // the arrow and Enter keys: typing letters outside the keyboard's layout
  // makes xdotool remap keys as it goes, which a busy display can read
  // before the new map and get other letters.
  const home = scratchFolder('browse-');
  const chosen = join(home, 'Игра с пробелом');
  mkdirSync(chosen);
  const shell = await startShell({ args: ['--assets', samplePackage], env: { HOME: home } });
  t.after(() => shell.close());

  await shell.invokeLater('pick', 'browse_game');
  await chooserWindow(shell.display);
  // Down selects the folder, Enter opens it, Enter again selects it.
  xdotool(shell.display, 'key', 'Down');
  await sleep(300);
  xdotool(shell.display, 'key', 'Return');
  await sleep(500);
  xdotool(shell.display, 'key', 'Return');
  const result = await shell.settled('pick');
  assert.deepEqual(result, { ok: true, value: chosen });

  await shell.invokeLater('cancel', 'browse_game');
  await chooserWindow(shell.display);
  xdotool(shell.display, 'key', 'Escape');
  assert.deepEqual(await shell.settled('cancel'), { ok: true, value: null });
});

test('browse_game refuses a chosen folder whose name is not UTF-8', async (t) => {
  // The chooser opens in the home folder; here it holds only that folder.
  const home = scratchFolder('browse-home-');
  mkdirSync(Buffer.concat([Buffer.from(`${home}/Игра-`), Buffer.from([0xff, 0xfe])]));
  const shell = await startShell({ args: ['--assets', samplePackage], env: { HOME: home } });
  t.after(() => shell.close());

  await shell.invokeLater('pick', 'browse_game');
  await chooserWindow(shell.display);
  // Down selects the folder, Enter opens it, Enter again selects it.
  xdotool(shell.display, 'key', 'Down');
  await sleep(300);
  xdotool(shell.display, 'key', 'Return');
  await sleep(500);
  xdotool(shell.display, 'key', 'Return');
  assert.deepEqual(await shell.settled('pick'), {
    ok: false,
    error: 'Имя выбранной папки содержит недопустимые символы. Переименуйте папку или выберите другую.',
  });
});
