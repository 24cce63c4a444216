import { afterEach, describe, expect, test, vi } from 'vitest';
import { useFolderInspection, typingPauseMs } from '../../src/composables/folder-inspection.js';
import { createPageState } from '../../src/composables/page-state.js';
import { held, installFakeBridge, removeFakeBridge, settle } from '../support/fake-bridge.js';

afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
});

const found = {
  status: 'success',
  path: 'C:\\Games\\Туманный берег',
  valid: true,
  platform: 'GOG',
  warning: '',
  installedVersion: '1.1',
  missingFiles: 2,
  unrestorableCount: 1,
  gender: 'feminine',
};

function setUp(answers, { captureMode = false } = {}) {
  const bridge = installFakeBridge(answers);
  const state = createPageState();
  state.packageInfo.value = { mode: 'install', genders: ['masculine', 'feminine'] };
  return { bridge, state, inspection: useFolderInspection(state, { captureMode }) };
}

describe('an inspection', () => {
  test('a found folder fills the folder state and the hero gender the package offers', async () => {
    const { bridge, state, inspection } = setUp({ inspect_game: found });
    state.gamePath.value = 'C:\\Games\\typed';
    await inspection.inspectFolder(false);
    expect(bridge.calls).toEqual([['inspect_game', { path: 'C:\\Games\\typed', job: 'inspect-1' }]]);
    expect(bridge.faults).toEqual([]);
    expect({
      path: state.gamePath.value,
      valid: state.folderValid.value,
      platform: state.platformName.value,
      version: state.foundVersion.value,
      missing: state.missingCount.value,
      unrestorable: state.unrestorable.value,
      gender: state.selectedGender.value,
      checking: state.checking.value,
    }).toEqual({
      path: 'C:\\Games\\Туманный берег',
      valid: true,
      platform: 'GOG',
      version: '1.1',
      missing: 2,
      unrestorable: 1,
      gender: 'feminine',
      checking: false,
    });
  });

  test('a gender the package does not offer and odd members leave safe values', async () => {
    const { state, inspection } = setUp({
      inspect_game: { status: 'success', valid: 'yes', platform: 3, missingFiles: 'many', gender: 'neuter' },
    });
    state.gamePath.value = '/typed';
    await inspection.inspectFolder(false);
    expect(state.gamePath.value).toBe('/typed');
    expect(state.folderValid.value).toBe(false);
    expect(state.platformName.value).toBe('');
    expect(state.missingCount.value).toBe(0);
    expect(state.selectedGender.value).toBe('masculine');
  });

  test.each([
    ['a failed answer with its text', { status: 'error', message: 'Папка не найдена' }, 'Папка не найдена', false],
    ['a failed answer without text', { status: 'error' }, 'Не удалось завершить операцию', false],
    ['no answer', null, 'Не удалось завершить операцию', false],
    ['a refusal asking for the rights', () => Promise.reject('Для проверки папки игры нужны права администратора'),
      'Для проверки папки игры нужны права администратора', true],
  ])('%s leaves the folder unknown with the text', async (_, answer, text, restart) => {
    const { state, inspection } = setUp({ inspect_game: answer });
    state.foundVersion.value = '1.0';
    state.folderValid.value = true;
    await inspection.inspectFolder(false);
    expect(state.errorText.value).toBe(text);
    expect(state.elevationNeeded.value).toBe(restart);
    expect(state.folderValid.value).toBe(false);
    expect(state.foundVersion.value).toBe('');
    expect(state.checking.value).toBe(false);
  });

  test('the store search falls back to the folder the user typed meanwhile', async () => {
    const search = held();
    const { bridge, state, inspection } = setUp({
      inspect_game: (args) => (args.path === '' ? search.promise : Promise.resolve(found)),
    });
    const done = inspection.inspectFolder(true);
    state.gamePath.value = 'D:\\typed';
    search.resolve({ status: 'error', message: 'Игра не найдена' });
    await done;
    expect(bridge.calls).toEqual([
      ['inspect_game', { path: '', job: 'inspect-1' }],
      ['inspect_game', { path: 'D:\\typed', job: 'inspect-2' }],
    ]);
    expect(state.errorText.value).toBe('');
    expect(state.folderValid.value).toBe(true);
  });

  test('only the newest inspection touches the page', async () => {
    const first = held();
    const second = held();
    const answers = [first, second];
    const { state, inspection } = setUp({ inspect_game: () => answers.shift().promise });
    const older = inspection.inspectFolder(false);
    const newer = inspection.inspectFolder(false);
    second.resolve({ status: 'success', path: '/newer', valid: true });
    await newer;
    first.reject('Устаревшая ошибка');
    await older;
    expect(state.gamePath.value).toBe('/newer');
    expect(state.errorText.value).toBe('');
    expect(state.checking.value).toBe(false);
  });

  test.each([
    ['while an operation runs', (state) => (state.running.value = true), false],
    ['after an interrupted operation', (state) => (state.incomplete.value = true), false],
    ['in a capture run', () => {}, true],
  ])('nothing is inspected %s', async (_, arrange, captureMode) => {
    const { bridge, state, inspection } = setUp({ inspect_game: found, browse_game: '/chosen' }, { captureMode });
    arrange(state);
    await inspection.inspectFolder(true);
    await inspection.browseFolder();
    expect(bridge.calls).toEqual([]);
  });
});

describe('typing a folder', () => {
  test('each edit drops what was known and inspects once typing pauses', async () => {
    vi.useFakeTimers();
    const { bridge, state, inspection } = setUp({ inspect_game: found });
    state.folderValid.value = true;
    state.foundVersion.value = '1.1';
    state.errorText.value = 'Старая ошибка';
    state.gamePath.value = 'C:\\Ga';
    inspection.onPathInput();
    expect([state.folderValid.value, state.foundVersion.value, state.errorText.value]).toEqual([false, '', '']);
    vi.advanceTimersByTime(typingPauseMs - 1);
    state.gamePath.value = 'C:\\Games';
    inspection.onPathInput();
    vi.advanceTimersByTime(typingPauseMs - 1);
    expect(bridge.calls).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(bridge.calls).toEqual([['inspect_game', { path: 'C:\\Games', job: 'inspect-1' }]]);
  });

  test('an emptied field is not inspected, and an edit ends the progress of the job before it', async () => {
    vi.useFakeTimers();
    const { bridge, state, inspection } = setUp({ inspect_game: found });
    const job = state.jobs.start('inspect');
    state.gamePath.value = '   ';
    inspection.onPathInput();
    state.jobs.follow({ job, phase: 'late', completed: 1, total: 1 });
    vi.advanceTimersByTime(typingPauseMs * 2);
    expect(bridge.calls).toEqual([]);
    expect(state.progress.value.phase).toBe('');
  });

  test('a pending inspection is cancelled by dispose', () => {
    vi.useFakeTimers();
    const { bridge, state, inspection } = setUp({ inspect_game: found });
    state.gamePath.value = '/games';
    inspection.onPathInput();
    inspection.dispose();
    vi.advanceTimersByTime(typingPauseMs);
    expect(bridge.calls).toEqual([]);
  });
});

describe('choosing a folder', () => {
  test('a chosen folder is put in the field and inspected', async () => {
    const { bridge, state, inspection } = setUp({ browse_game: '/home/player/Games/Bay', inspect_game: found });
    await inspection.browseFolder();
    expect(bridge.calls).toEqual([
      ['browse_game', {}],
      ['inspect_game', { path: '/home/player/Games/Bay', job: 'inspect-1' }],
    ]);
    expect(state.folderValid.value).toBe(true);
  });

  test.each([
    ['a closed chooser', ''],
    ['an odd answer', { path: '/x' }],
  ])('%s changes nothing', async (_, answer) => {
    const { bridge, state, inspection } = setUp({ browse_game: answer });
    state.gamePath.value = '/kept';
    await inspection.browseFolder();
    expect(bridge.names()).toEqual(['browse_game']);
    expect(state.gamePath.value).toBe('/kept');
  });

  test('a folder chosen after the page finished is dropped', async () => {
    const chooser = held();
    const { bridge, state, inspection } = setUp({ browse_game: () => chooser.promise });
    const done = inspection.browseFolder();
    state.finished.value = true;
    chooser.resolve('/late');
    await done;
    await settle();
    expect(bridge.names()).toEqual(['browse_game']);
    expect(state.gamePath.value).toBe('');
  });

  test('a refused chooser shows its text', async () => {
    const { state, inspection } = setUp({ browse_game: () => Promise.reject('Выбор папки недоступен') });
    await inspection.browseFolder();
    expect(state.errorText.value).toBe('Выбор папки недоступен');
  });
});
