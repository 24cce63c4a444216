import { afterEach, describe, expect, test, vi } from 'vitest';
import { ref } from 'vue';
import { useDialogsAndFocus } from '../../src/composables/dialogs-focus.js';
import { closeAfterLaunchMs, useGameLaunch } from '../../src/composables/game-launch.js';
import { createPageState } from '../../src/composables/page-state.js';
import { useShellCommands } from '../../src/composables/shell-commands.js';
import { held, installFakeBridge, removeFakeBridge, settle } from '../support/fake-bridge.js';

afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
});

function setUp(answers, { inShell = true } = {}) {
  const bridge = installFakeBridge(answers);
  const state = createPageState();
  state.finished.value = true;
  const elements = { launchStatusLine: ref({ focus: vi.fn() }), actionError: ref({ focus: vi.fn() }) };
  const resultCopy = ref({ scrollTop: 80 });
  const dialogs = useDialogsAndFocus({});
  const shell = useShellCommands(state, { inShell, resultCopy });
  const launch = useGameLaunch(state, { inShell, dialogs, shell, elements });
  return { bridge, state, elements, resultCopy, launch };
}

describe('starting the game', () => {
  test('the game starts, then the window closes after a pause', async () => {
    vi.useFakeTimers();
    const { bridge, state, elements, resultCopy, launch } = setUp({});
    state.errorText.value = 'Старая ошибка';
    const done = launch.startGame();
    expect([state.launching.value, state.errorText.value, resultCopy.value.scrollTop]).toEqual([true, '', 0]);
    await done;
    await vi.advanceTimersByTimeAsync(0);
    expect([state.launching.value, state.launched.value]).toEqual([false, true]);
    expect(elements.launchStatusLine.value.focus).toHaveBeenCalledOnce();
    expect(bridge.names()).toEqual(['launch_game']);
    await vi.advanceTimersByTimeAsync(closeAfterLaunchMs - 1);
    expect(bridge.names()).toEqual(['launch_game']);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.names()).toEqual(['launch_game', 'close_window']);
    expect(bridge.faults).toEqual([]);
  });

  test('a refused launch shows its text, moves the focus to it and keeps the window', async () => {
    vi.useFakeTimers();
    const { bridge, state, elements, launch } = setUp({ launch_game: () => Promise.reject('Игра не запустилась') });
    await launch.startGame();
    await vi.advanceTimersByTimeAsync(closeAfterLaunchMs * 2);
    expect(state.errorText.value).toBe('Игра не запустилась');
    expect([state.launching.value, state.launched.value]).toEqual([false, false]);
    expect(elements.actionError.value.focus).toHaveBeenCalledOnce();
    expect(bridge.names()).toEqual(['launch_game']);
  });

  test('one launch at a time, none after the game started, none outside the shell', async () => {
    const start = held();
    const { bridge, launch } = setUp({ launch_game: () => start.promise });
    launch.startGame();
    launch.startGame();
    start.resolve(null);
    await settle();
    await launch.startGame();
    expect(bridge.names()).toEqual(['launch_game']);
    launch.dispose();

    const outside = setUp({}, { inShell: false });
    await outside.launch.startGame();
    expect(outside.bridge.calls).toEqual([]);
    expect(outside.state.launching.value).toBe(false);
  });

  test('a page torn down after the launch does not close the window', async () => {
    vi.useFakeTimers();
    const { bridge, launch } = setUp({});
    await launch.startGame();
    launch.dispose();
    await vi.advanceTimersByTimeAsync(closeAfterLaunchMs);
    expect(bridge.names()).toEqual(['launch_game']);
  });
});
