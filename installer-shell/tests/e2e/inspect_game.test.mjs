// inspect_game through the real shell: the sample engine inspects the
// sample game; discovery searches Epic manifests under ProgramData.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder, buildDir } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples, sampleGame, unlessBuilt } from './sample_files.mjs';

const skip = unlessBuilt([sampleEngine], 'the sample engine is not built');

// A ProgramData folder whose Epic manifests name `locations`.
function programData(locations) {
  const root = scratchFolder('installer-e2e-programdata-');
  const manifests = join(root, 'Epic/EpicGamesLauncher/Data/Manifests');
  mkdirSync(manifests, { recursive: true });
  locations.forEach(([location, incomplete], index) => {
    writeFileSync(join(manifests, `${index}.item`),
      JSON.stringify({ bIsIncompleteInstall: incomplete, InstallLocation: location }));
  });
  return root;
}

async function shellWith(t, { mode = 'install', env = {} } = {}) {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine, '--mode', mode],
    env: { ProgramData: scratchFolder('installer-e2e-empty-'), ...env },
  });
  t.after(() => shell.close());
  return shell;
}

test('the sample game folder is valid, standalone, with the installed version', { skip }, async (t) => {
  const game = sampleGame();
  const shell = await shellWith(t);
  const fresh = await shell.invoke('inspect_game', { path: game });
  assert.equal(fresh.ok, true, JSON.stringify(fresh));
  // Member order is not kept by the WebDriver's own serialisation; the set is.
  assert.deepEqual(Object.keys(fresh.value).sort(), ['status', 'message', 'changes', 'path', 'valid', 'platform', 'warning',
    'installedVersion', 'gender', 'unrestorableCount', 'missingFiles'].sort());
  assert.equal(fresh.value.valid, true);
  assert.equal(fresh.value.platform, 'Отдельная игра');
  assert.equal(fresh.value.installedVersion, '');

  const installed = await shell.invoke('run_operation', { operation: 'install', path: game, gender: 'feminine', backup: true });
  assert.equal(installed.ok, true, JSON.stringify(installed));
  const after = await shell.invoke('inspect_game', { path: `  ${game}  ` });
  assert.equal(after.value.installedVersion, '1.2');
  assert.equal(after.value.gender, 'feminine');
  assert.equal(after.value.platform, 'Отдельная игра');
});

test('a relative folder asks for the full path without starting the engine', { skip }, async (t) => {
  const shell = await shellWith(t);
  await shell.record('installer-progress');
  const answer = await shell.invoke('inspect_game', { path: 'games\\x' });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.status, 'error');
  assert.equal(answer.value.message, 'Укажите полный путь к папке');
  assert.equal(answer.value.path, 'games\\x');
  assert.equal(answer.value.platform, 'Игра не найдена');
  assert.deepEqual(await shell.events('installer-progress'), []);
});

test('spaces only search the stores and keep the spaces in path', { skip }, async (t) => {
  const shell = await shellWith(t);
  const answer = await shell.invoke('inspect_game', { path: '   ' });
  assert.equal(answer.value.message, 'Игра не найдена. Выберите папку игры вручную');
  assert.equal(answer.value.path, '   ');
  assert.equal(answer.value.valid, false);
});

test('Epic manifests under ProgramData find the complete installation', { skip }, async (t) => {
  const incomplete = sampleGame();
  const empty = scratchFolder('installer-e2e-not-a-game-');
  const complete = sampleGame();
  const shell = await shellWith(t, { env: { ProgramData: programData([[incomplete, true], [empty, false], [complete, false]]) } });
  const answer = await shell.invoke('inspect_game', { path: '' });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.valid, true);
  assert.equal(answer.value.platform, 'EGS');
  assert.equal(answer.value.path, complete);
});

test('a Steam build warning in install mode, none in uninstall mode', { skip }, async (t) => {
  // The game inside a Steam library whose manifest names another build.
  const library = scratchFolder('installer-e2e-steam-');
  const game = join(library, 'steamapps/common/Game');
  mkdirSync(join(library, 'steamapps/common'), { recursive: true });
  cpSync(join(samples, 'game'), game, { recursive: true });
  writeFileSync(join(library, 'steamapps/appmanifest_3141590.acf'),
    '"AppState"\n{\n\t"appid"\t\t"3141590"\n\t"installdir"\t\t"Game"\n\t"buildid"\t\t"1"\n}\n');

  const installing = await shellWith(t);
  const warned = await installing.invoke('inspect_game', { path: game });
  assert.equal(warned.ok, true, JSON.stringify(warned));
  assert.equal(warned.value.valid, true);
  assert.equal(warned.value.warning, 'Перевод собран для другой версии игры');

  // One shell per package: the first goes before the second starts.
  await installing.close();
  const removing = await shellWith(t, { mode: 'uninstall' });
  const quiet = await removing.invoke('inspect_game', { path: game });
  assert.equal(quiet.ok, true, JSON.stringify(quiet));
  assert.equal(quiet.value.valid, true);
  assert.equal(quiet.value.warning, '');
});
