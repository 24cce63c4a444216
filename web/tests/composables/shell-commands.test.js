import { afterEach, describe, expect, test } from 'vitest';
import { ref } from 'vue';
import { createPageState } from '../../src/composables/page-state.js';
import { useShellCommands } from '../../src/composables/shell-commands.js';
import { installFakeBridge, removeFakeBridge, settle } from '../support/fake-bridge.js';

afterEach(removeFakeBridge);

function setUp({ inShell = true, answers = {} } = {}) {
  const bridge = installFakeBridge(answers);
  const state = createPageState();
  const resultCopy = ref({ scrollTop: 120 });
  return { bridge, state, resultCopy, shell: useShellCommands(state, { inShell, resultCopy }) };
}

describe('small commands', () => {
  test('each button sends its command with its arguments', async () => {
    const { bridge, state, shell } = setUp();
    state.gamePath.value = '/games/Туманный берег';
    shell.minimizeWindow(new Event('click'));
    shell.closeWindow(new Event('click'));
    shell.openLink('boosty_donate');
    shell.openGameFolder();
    await settle();
    expect(bridge.calls).toEqual([
      ['minimize_window', {}],
      ['close_window', {}],
      ['open_link', { kind: 'boosty_donate' }],
      ['open_game_folder', { path: '/games/Туманный берег' }],
    ]);
    expect(bridge.faults).toEqual([]);
  });

  test('a refusal becomes the error text; a failure without text still reads as one', async () => {
    const { state, shell } = setUp({
      answers: { close_window: () => Promise.reject('Дождитесь завершения операции'), open_link: () => Promise.reject('') },
    });
    await shell.closeWindow();
    expect(state.errorText.value).toBe('Дождитесь завершения операции');
    await shell.openLink('site');
    expect(state.errorText.value).toBe('Не удалось завершить операцию');
  });

  test('in the completion view a new command clears the old error and shows the text from its top', async () => {
    const { state, shell, resultCopy } = setUp();
    state.errorText.value = 'Старая ошибка';
    await shell.openGameFolder();
    expect(state.errorText.value).toBe('Старая ошибка');
    expect(resultCopy.value.scrollTop).toBe(120);

    state.finished.value = true;
    await shell.openGameFolder();
    expect(state.errorText.value).toBe('');
    expect(resultCopy.value.scrollTop).toBe(0);
  });

  test('outside the shell nothing is sent and nothing changes', async () => {
    const { bridge, state, shell } = setUp({ inShell: false });
    state.finished.value = true;
    state.errorText.value = 'Страница открыта вне установщика';
    shell.closeWindow();
    shell.openLink('site');
    await settle();
    expect(bridge.calls).toEqual([]);
    expect(state.errorText.value).toBe('Страница открыта вне установщика');
  });
});
