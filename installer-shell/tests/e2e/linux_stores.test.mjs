// A Linux player's stores through the real shell: a home folder laid out
// like a Steam for Linux player's, and one like a Heroic (Flatpak) player's,
// get the game found when the page opens and again by "Найти".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startShell, scratchFolder } from './shell_session.mjs';
import { sampleEngine, samplePackage, samples, unlessBuilt } from './sample_files.mjs';

const skip = unlessBuilt([sampleEngine, join(samples, 'game/bin/Game.exe')], 'the sample engine or game is not built');

// Steam for Linux: its data folder, ~/.steam/steam linked to it, and a
// second library on another disk holding the game; the list names the
// Steam folder twice (once through the link) as players' lists do.
function steamPlayerHome() {
  const home = scratchFolder('installer-e2e-home-');
  const steam = join(home, '.local/share/Steam');
  mkdirSync(join(steam, 'steamapps'), { recursive: true });
  mkdirSync(join(home, '.steam'));
  symlinkSync(steam, join(home, '.steam/steam'));
  const library = join(scratchFolder('installer-e2e-disk-'), 'SteamLibrary');
  const game = join(library, 'steamapps/common/Lighthouse');
  cpSync(join(samples, 'game'), game, { recursive: true });
  const entry = (index, path) =>
    `\t"${index}"\n\t{\n\t\t"path"\t\t"${path}"\n\t\t"label"\t\t""\n\t\t"contentid"\t\t"1"\n\t\t"apps"\n\t\t{\n\t\t\t"3141590"\t\t"1"\n\t\t}\n\t}\n`;
  writeFileSync(join(steam, 'steamapps/libraryfolders.vdf'),
    `"libraryfolders"\n{\n${entry(0, steam)}${entry(1, join(home, '.steam/steam'))}${entry(2, library)}}\n`);
  writeFileSync(join(library, 'steamapps/appmanifest_3141590.acf'),
    '"AppState"\n{\n\t"appid"\t\t"3141590"\n\t"installdir"\t\t"Lighthouse"\n\t"buildid"\t\t"12345678"\n}\n');
  return { home, game };
}

// Heroic from Flathub with one GOG game.
function heroicPlayerHome() {
  const home = scratchFolder('installer-e2e-home-');
  const game = join(scratchFolder('installer-e2e-games-'), 'Lighthouse');
  cpSync(join(samples, 'game'), game, { recursive: true });
  const config = join(home, '.var/app/com.heroicgameslauncher.hgl/config/heroic');
  mkdirSync(join(config, 'gog_store'), { recursive: true });
  writeFileSync(join(config, 'gog_store/installed.json'), JSON.stringify({
    installed: [{ platform: 'windows', executable: '', install_path: game, install_size: '1 MiB', is_dlc: false,
      version: '1.0', appName: '1207658924', installedWithDLCs: false, language: 'en-US' }],
  }));
  return { home, game };
}

async function openInstaller(t, home) {
  const shell = await startShell({
    args: ['--assets', samplePackage, '--engine', sampleEngine],
    env: { HOME: home, XDG_DATA_HOME: '', XDG_CONFIG_HOME: '', ProgramData: scratchFolder('installer-e2e-empty-'),
      TMPDIR: scratchFolder('installer-e2e-tmp-') },
  });
  t.after(() => shell.close());
  return shell;
}

for (const [name, layout, platform] of [['Steam for Linux', steamPlayerHome, 'Steam'], ['Heroic (Flatpak) GOG', heroicPlayerHome, 'GOG']]) {
  test(`a ${name} player's game is found at start and by "Найти"`, { skip }, async (t) => {
    const { home, game } = layout();
    const shell = await openInstaller(t, home);

    await shell.waitForText('.path-status', 'Папка игры проверена', 20000);
    assert.equal(await shell.script("return document.querySelector('.path-field').value;"), game);
    assert.equal(await shell.text('.meta-value.platform'), platform);
    shell.screenshot(`linux-store-${platform.toLowerCase()}`);

    // Another folder typed in, then the search puts the store's back.
    const elsewhere = scratchFolder('installer-e2e-not-a-game-');
    await shell.script("const f = document.querySelector('.path-field'); f.value = ''; f.dispatchEvent(new Event('input'));");
    await shell.type('.path-field', elsewhere);
    await shell.waitForText('.meta-value.platform', 'Игра не найдена', 20000);
    await shell.click('.find');
    await shell.waitForText('.meta-value.platform', platform, 20000);
    assert.equal(await shell.script("return document.querySelector('.path-field').value;"), game);
    assert.equal(await shell.text('.path-status'), 'Папка игры проверена');
  });
}

test('an empty home finds nothing, and says so', { skip }, async (t) => {
  const shell = await openInstaller(t, scratchFolder('installer-e2e-home-'));
  const answer = await shell.invoke('inspect_game', { path: '' });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.message, 'Игра не найдена. Выберите папку игры вручную');
});
