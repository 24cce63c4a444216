import { afterEach, describe, expect, test, vi } from 'vitest';
import { ref } from 'vue';
import { useDialogsAndFocus } from '../../src/composables/dialogs-focus.js';
import { changedFolderText, useOperationRun } from '../../src/composables/operation-run.js';
import { createPageState } from '../../src/composables/page-state.js';
import { useShellCommands } from '../../src/composables/shell-commands.js';
import { held, installFakeBridge, removeFakeBridge, settle } from '../support/fake-bridge.js';
import { firstMatch, primaryLabelRows, statusDetailRows, statusTitleRows, waitingText } from '../../src/rules.js';

afterEach(removeFakeBridge);

const adminText = 'Папка игры защищена от изменений. Для установки нужны права администратора';

// A dialog element that knows whether it is open.
function fakeDialog() {
  const dialog = {
    open: false,
    showModal: vi.fn(() => (dialog.open = true)),
    close: vi.fn(() => (dialog.open = false)),
  };
  return dialog;
}
const focusable = () => ({ focus: vi.fn() });

function setUp(answers, { captureMode = false, inShell = true, inspection = { inspectFolder: vi.fn(async () => {}) } } = {}) {
  const bridge = installFakeBridge(answers);
  const state = createPageState();
  state.packageInfo.value = { mode: 'install', genders: ['masculine', 'feminine'] };
  state.gamePath.value = 'C:\\Games\\Bay';
  state.folderValid.value = true;
  const elements = {
    confirmDialog: ref(fakeDialog()),
    keepButton: ref(focusable()),
    terms: ref(null),
    termsBody: ref(null),
    termsLink: ref(null),
    progressArea: ref(focusable()),
    detailLine: ref(focusable()),
  };
  const dialogs = useDialogsAndFocus(elements);
  const shell = useShellCommands(state, { inShell, resultCopy: ref(null) });
  const run = useOperationRun(state, { inShell, captureMode, dialogs, shell, inspection, elements });
  return { bridge, state, elements, run, inspection };
}

describe('installing', () => {
  test('the primary button runs the installation with the settings and ends in the completion view', async () => {
    const { bridge, state, elements, run } = setUp({ run_operation: { status: 'success', unrestorableCount: 0 } });
    state.selectedGender.value = 'feminine';
    state.backupEnabled.value = false;
    run.onPrimary();
    expect(state.running.value).toBe(true);
    expect(state.progress.value.phase).toBe('checking');
    await settle();
    expect(bridge.calls).toEqual([
      ['run_operation', { operation: 'install', path: 'C:\\Games\\Bay', gender: 'feminine', backup: false, job: 'install-1' }],
    ]);
    expect(bridge.faults).toEqual([]);
    expect([state.running.value, state.finished.value, state.incomplete.value]).toEqual([false, true, false]);
    // The progress took the focus; the completion view takes it itself.
    expect(elements.progressArea.value.focus).toHaveBeenCalledOnce();
    expect(elements.detailLine.value.focus).not.toHaveBeenCalled();
  });

  test.each([
    ['a failure before any change', { status: 'error', message: 'Игра запущена', changes: 'none' }, 'Игра запущена', false, false],
    ['a failure after changes', { status: 'error', message: 'Диск заполнен', changes: 'some' }, 'Диск заполнен', true, false],
    ['a failure without text', { status: 'error' }, 'Не удалось завершить операцию', true, false],
    ['a refusal asking for the rights', () => Promise.reject(adminText), adminText, false, true],
    ['a folder the account may not change',
      () => Promise.reject('Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее'),
      'Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее', false, false],
    ['any other thrown failure', () => Promise.reject(new Error('мост оборвался')), 'мост оборвался', true, false],
  ])('%s leaves the text, incomplete %s, restart %s, and the focus on the detail line', async (_, answer, text, incomplete, restart) => {
    const { state, elements, run } = setUp({ run_operation: answer });
    run.onPrimary();
    await settle();
    expect(state.errorText.value).toBe(text);
    expect(state.incomplete.value).toBe(incomplete);
    expect(state.elevationNeeded.value).toBe(restart);
    expect([state.running.value, state.finished.value]).toEqual([false, false]);
    expect(elements.detailLine.value.focus).toHaveBeenCalledOnce();
  });

  test('an interrupted installation is run again by the primary button, without new consent', async () => {
    const { bridge, state, run } = setUp({ run_operation: { status: 'success' } });
    state.incomplete.value = true;
    state.termsAccepted.value = false;
    state.foundVersion.value = '1.0';
    run.onPrimary();
    await settle();
    expect(bridge.names()).toEqual(['run_operation']);
    expect(state.finished.value).toBe(true);
  });

  test.each([
    ['while one runs', (state) => (state.running.value = true)],
    ['while the folder is checked', (state) => (state.checking.value = true)],
    ['for an unverified folder', (state) => (state.folderValid.value = false)],
    ['without consent to a first installation', (state) => (state.termsAccepted.value = false)],
  ])('nothing starts %s', async (_, arrange) => {
    const { bridge, state, run } = setUp({ run_operation: { status: 'success' } });
    arrange(state);
    run.onPrimary();
    await settle();
    expect(bridge.calls).toEqual([]);
    expect(state.finished.value).toBe(false);
  });

  test('a capture run never starts an operation', async () => {
    const { bridge, run } = setUp({ run_operation: { status: 'success' } }, { captureMode: true });
    run.onPrimary();
    run.requestOperation(true);
    await settle();
    expect(bridge.calls).toEqual([]);
  });
});

describe('removing', () => {
  test('asks first, on the safe choice, and removes the confirmed folder', async () => {
    const { bridge, state, elements, run } = setUp({ run_operation: { status: 'success', unrestorableCount: 2 } });
    state.foundVersion.value = '1.1';
    run.requestOperation(true);
    expect(elements.confirmDialog.value.open).toBe(true);
    expect(elements.keepButton.value.focus).toHaveBeenCalledOnce();
    expect(bridge.calls).toEqual([]);

    await run.startOperation();
    expect(elements.confirmDialog.value.open).toBe(false);
    expect(bridge.calls).toEqual([
      ['run_operation', { operation: 'uninstall', path: 'C:\\Games\\Bay', gender: 'masculine', backup: true, job: 'uninstall-1' }],
    ]);
    expect(state.finished.value).toBe(true);
    expect(state.unrestorable.value).toBe(2);
    expect(state.resultNote.value).toBe('');
  });

  test("the engine's note on files the game updated stays with the completion view", async () => {
    const note = 'Файлы, которые игра обновила после установки перевода, оставлены как есть: 2';
    const { state, run } = setUp({ run_operation: { status: 'success', unrestorableCount: 0, warning: note } });
    run.requestOperation(true);
    await run.startOperation();
    expect(state.finished.value).toBe(true);
    expect(state.resultNote.value).toBe(note);
  });

  test('a folder changed after the confirmation is not removed', async () => {
    const { bridge, state, elements, run } = setUp({ run_operation: { status: 'success' } });
    run.requestOperation(true);
    state.gamePath.value = 'D:\\Other';
    await run.startOperation();
    expect(bridge.calls).toEqual([]);
    expect(state.errorText.value).toBe(changedFolderText);
    expect(elements.confirmDialog.value.open).toBe(false);
  });

  test('a removal-only package removes from the primary button', async () => {
    const { bridge, state, elements, run } = setUp({ run_operation: { status: 'success' } });
    state.packageInfo.value = { mode: 'uninstall' };
    run.onPrimary();
    expect(elements.confirmDialog.value.open).toBe(true);
    await run.startOperation();
    expect(bridge.calls[0][1].operation).toBe('uninstall');
  });
});

describe('restarting with administrator rights', () => {
  test('the restart comes first, then this window closes', async () => {
    const { bridge, state, run } = setUp({ run_operation: () => Promise.reject(adminText) });
    run.onPrimary();
    await settle();
    expect(state.elevationNeeded.value).toBe(true);
    run.onPrimary();
    expect(state.restarting.value).toBe(true);
    await settle();
    expect(bridge.names()).toEqual(['run_operation', 'restart_elevated', 'close_window']);
    expect(state.restarting.value).toBe(false);
  });

  test('a refused prompt keeps the page with the shell text and sends nothing more', async () => {
    const { bridge, state, elements, run } = setUp({
      restart_elevated: () => Promise.reject('Запрос прав администратора отклонен. Установщик продолжает работу без них'),
    });
    state.elevationNeeded.value = true;
    await run.restartElevated();
    await settle();
    expect(bridge.names()).toEqual(['restart_elevated']);
    expect(state.errorText.value).toBe('Запрос прав администратора отклонен. Установщик продолжает работу без них');
    expect(state.elevationNeeded.value).toBe(true);
    expect(state.restarting.value).toBe(false);
    expect(elements.detailLine.value.focus).toHaveBeenCalledOnce();
  });

  test('one prompt at a time, none while an operation runs, none outside the shell', async () => {
    const prompt = held();
    const { bridge, state, run } = setUp({ restart_elevated: () => prompt.promise });
    run.restartElevated();
    run.restartElevated();
    expect(bridge.names()).toEqual(['restart_elevated']);
    prompt.reject('отклонен');
    await settle();
    state.running.value = true;
    await run.restartElevated();
    expect(bridge.names()).toEqual(['restart_elevated']);

    const outside = setUp({}, { inShell: false });
    await outside.run.restartElevated();
    expect(outside.bridge.calls).toEqual([]);
  });
});

// The texts the page shows for the state (the rows read plain values).
function texts(state) {
  const plain = {
    running: state.running.value,
    silent: state.silent.value,
    ending: state.ending.value,
    waiting: state.waiting.value,
    removal: state.removal.value,
    errorText: state.errorText.value,
    incomplete: state.incomplete.value,
    folderValid: state.folderValid.value,
    foundVersion: state.foundVersion.value,
    missingCount: state.missingCount.value,
    phase: state.progress.value?.phase,
  };
  return [statusTitleRows, primaryLabelRows, statusDetailRows].map((rows) => firstMatch(rows, plain));
}

describe('another installer on the same game', () => {
  test('the page waits for it, then inspects the folder again; no operation of its own runs', async () => {
    const free = held();
    const { bridge, state, run, inspection } = setUp({
      run_operation: { status: 'busy', message: waitingText, changes: 'none', path: 'C:\\Games\\Bay' },
      wait_for_game_folder: () => free.promise,
    });
    run.onPrimary();
    await settle();
    expect(bridge.names()).toEqual(['run_operation', 'wait_for_game_folder']);
    expect(bridge.calls[1][1]).toEqual({ path: 'C:\\Games\\Bay' });
    expect(bridge.faults).toEqual([]);
    expect([state.waiting.value, state.running.value, state.incomplete.value, state.errorText.value]).toEqual([true, false, false, '']);
    expect(texts(state)).toEqual(['Ждем другую операцию', 'Ожидаем', waitingText]);
    // Nothing else starts while it waits.
    run.onPrimary();
    await settle();
    expect(bridge.names()).toEqual(['run_operation', 'wait_for_game_folder']);
    expect(inspection.inspectFolder).not.toHaveBeenCalled();

    free.resolve(null);
    await settle();
    expect(state.waiting.value).toBe(false);
    expect(inspection.inspectFolder).toHaveBeenCalledWith(false);
  });

  test('a failed wait shows its text and inspects nothing', async () => {
    const { state, run, inspection } = setUp({
      run_operation: { status: 'busy', changes: 'none' },
      wait_for_game_folder: () => Promise.reject('Отказано в доступе (os error 13)'),
    });
    run.onPrimary();
    await settle();
    expect([state.waiting.value, state.errorText.value]).toEqual([false, 'Отказано в доступе (os error 13)']);
    expect(inspection.inspectFolder).not.toHaveBeenCalled();
  });
});

describe('a silent engine', () => {
  const silentEvent = (job) => ({ phase: 'copy', completed: 1, total: 4, silent: true, job });

  test('is offered to be ended; a progress line withdraws the offer', async () => {
    const run_ = held();
    const { bridge, state, run } = setUp({ run_operation: () => run_.promise });
    run.onPrimary();
    await settle();
    state.jobs.follow({ phase: 'copy', completed: 1, total: 4, job: 'install-1' });
    expect(texts(state)[0]).toBe('Устанавливаем перевод');
    state.jobs.follow(silentEvent('install-1'));
    expect(state.silent.value).toBe(true);
    expect(state.progress.value).toEqual({ phase: 'copy', completed: 1, total: 4, job: 'install-1' });
    expect(texts(state)).toEqual([
      'Установка не отвечает',
      'Прервать установку',
      'Движок несколько минут не сообщает о ходе работы. Можно подождать еще или прервать его, а затем повторить операцию.',
    ]);
    // Another job's silence is not this one's.
    state.jobs.follow({ phase: 'copy', completed: 2, total: 4, job: 'inspect-9' });
    expect(state.silent.value).toBe(true);
    state.jobs.follow({ phase: 'copy', completed: 2, total: 4, job: 'install-1' });
    expect(state.silent.value).toBe(false);
    expect(texts(state)[1]).toBe('Идет установка');
    run.onPrimary();
    await settle();
    expect(bridge.names()).toEqual(['run_operation']);
    run_.resolve({ status: 'success' });
    await settle();
  });

  test('ended by the player, the run answers as failed with unknown changes and offers the retry', async () => {
    const run_ = held();
    const { bridge, state, run } = setUp({ run_operation: () => run_.promise, end_operation: true });
    run.onPrimary();
    await settle();
    state.jobs.follow(silentEvent('install-1'));
    run.onPrimary();
    await settle();
    expect(bridge.names()).toEqual(['run_operation', 'end_operation']);
    expect(bridge.faults).toEqual([]);
    expect(state.ending.value).toBe(true);
    expect(texts(state)[1]).toBe('Прерываем…');
    const message = 'Операция остановлена: движок не отвечал. Часть файлов игры могла измениться — повторите операцию.';
    run_.resolve({ status: 'error', message, changes: 'unknown' });
    await settle();
    expect([state.running.value, state.silent.value, state.ending.value, state.incomplete.value]).toEqual([false, false, false, true]);
    expect(texts(state)).toEqual(['Установка не завершена', 'Повторить установку', message]);
  });

  test('an end the shell refuses (the engine spoke first) leaves the run going', async () => {
    const run_ = held();
    const { state, run } = setUp({ run_operation: () => run_.promise, end_operation: false });
    run.onPrimary();
    await settle();
    state.jobs.follow(silentEvent('install-1'));
    run.onPrimary();
    await settle();
    expect([state.running.value, state.ending.value]).toEqual([true, false]);
    run_.resolve({ status: 'success' });
    await settle();
    expect(state.finished.value).toBe(true);
  });
});
