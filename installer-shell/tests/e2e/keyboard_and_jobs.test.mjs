// The real shell with the sample engine: progress events carry the job
// token the page gave, and a keyboard-only player installs through the
// page with the focus always on something meaningful.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples, sampleGame, watchableEngine } from './sample_files.mjs';

const skip = !(existsSync(join(samplePackage, 'worker-uninstall.exe')) && existsSync(join(samples, 'game/bin/Game.exe')))
  && 'the sample package or game is not built';

const Tab = '\uE004';
const Enter = '\uE007';

async function openInstaller(t, args = []) {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine, ...args],
    // The engine pauses after every file, so that a job reports its
    // progress more than once however fast the machine.
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), TMPDIR: scratchFolder('installer-e2e-tmp-'), ...watchableEngine },
  });
  t.after(() => shell.close());
  return shell;
}

const focused = (shell) =>
  shell.script(`const e = document.activeElement;
    return !e || e === document.body ? 'body' : e.tagName.toLowerCase() + '.' + [...e.classList].join('.');`);

test('every progress event of a job carries the token the page gave it', { skip }, async (t) => {
  const game = sampleGame();
  const shell = await openInstaller(t);
  await shell.record('installer-progress');
  const inspectedGame = await shell.invoke('inspect_game', { path: game, job: 'inspect-41' });
  assert.equal(inspectedGame.ok, true, JSON.stringify(inspectedGame));
  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'masculine', backup: true, job: 'install-42' });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  const events = await shell.events('installer-progress');
  const ofInstall = events.filter((e) => e.job === 'install-42');
  assert.ok(ofInstall.length >= 2, JSON.stringify(events));
  for (const event of events) {
    assert.deepEqual(Object.keys(event).sort(), ['completed', 'job', 'phase', 'total']);
    assert.ok(['inspect-41', 'install-42'].includes(event.job), JSON.stringify(event));
  }
  // The token must be text; the command is refused before any job starts.
  const refused = await shell.invoke('inspect_game', { path: game, job: 7 });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /invalid args `job`/);
});

test('installing with the keyboard only: the focus follows the run to the result', { skip }, async (t) => {
  const game = sampleGame();
  const shell = await openInstaller(t, ['--game-root', game]);
  await shell.waitForText('.status-title', 'Готово к установке');
  const stops = [];
  for (let i = 0; i < 30 && !stops.includes('button.primary'); i += 1) {
    await shell.press(Tab);
    stops.push(await focused(shell));
  }
  assert.ok(!stops.includes('body'), `the focus never falls to the page: ${stops}`);
  assert.ok(stops.includes('button.primary'), `the install button is reachable: ${stops}`);
  assert.equal(await shell.script("return getComputedStyle(document.activeElement).outlineStyle;"), 'solid');
  shell.screenshot('keyboard-focus-primary');
  await shell.press(Enter);
  await shell.waitFor("return document.activeElement?.classList.contains('progress-copy') || !!document.querySelector('.result-copy');");
  await shell.waitForText('.result-copy h1', 'Все готово. Приятной игры!', 30000);
  await shell.waitFor("return document.activeElement?.classList.contains('result-copy');");
  assert.equal(await shell.script("return document.activeElement.getAttribute('aria-labelledby');"), 'result-heading');
  shell.screenshot('keyboard-complete-installation');
  const after = [];
  for (let i = 0; i < 4 && !after.includes('button.primary.launch-game'); i += 1) {
    await shell.press(Tab);
    after.push(await focused(shell));
  }
  assert.ok(after.includes('button.primary.launch-game'), `the launch button comes within four stops: ${after}`);
});

test('a package with entries the page cannot show still makes a full picture', { skip }, async () => {
  const { spawn, execFileSync } = await import('node:child_process');
  const { cpSync, readFileSync, writeFileSync } = await import('node:fs');
  const { privateDisplay, shellBinary } = await import('./shell_session.mjs');
  const assets = scratchFolder('installer-shot-package-');
  cpSync(samplePackage, assets, { recursive: true });
  const info = JSON.parse(readFileSync(join(assets, 'package.json'), 'utf8'));
  info.components = [null, ...info.components, 'text'];
  writeFileSync(join(assets, 'package.json'), JSON.stringify(info));
  const target = join(scratchFolder('installer-shot-'), 'shot.png');
  const env = { ...process.env, NO_AT_BRIDGE: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1', DISPLAY: await privateDisplay() };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(shellBinary, [
    '--assets', assets, '--screenshot', target, '--screenshot-profile', join(scratchFolder('installer-shot-profile-'), 'p'),
    '--engine', '/bin/false',
  ], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const timer = setTimeout(() => child.kill('SIGKILL'), 90000);
  const status = await new Promise((done) => child.on('exit', (code, signal) => done(code ?? signal)));
  clearTimeout(timer);
  assert.equal(status, 0, stderr);
  assert.equal(stderr, '');
  // A blank window has a handful of colours; the drawn page thousands.
  const colours = Number(execFileSync('convert', [target, '-format', '%k', 'info:']).toString());
  assert.ok(colours > 1000, `${colours} colours in the picture`);
});
