// Starting the game from the completion view, and closing the window soon
// after it has started.
import { failureText, invoke } from '../bridge.js';
import { commands } from '../protocol.js';

// The window closes this long after the game has started.
export const closeAfterLaunchMs = 2000;

// `elements` holds the refs of launchStatusLine and actionError.
export function useGameLaunch(state, { inShell, dialogs, shell, elements }) {
  let closeTimer = null;

  async function startGame() {
    if (!inShell || state.launching.value || state.launched.value) return;
    state.launching.value = true;
    state.errorText.value = '';
    shell.scrollResultToTop();
    // The launch button is disabled while the game starts: the focus goes to
    // the line that tells how the launch is going.
    dialogs.focusLater(elements.launchStatusLine);
    try {
      await invoke(commands.launch_game);
      state.launched.value = true;
      closeTimer = setTimeout(() => shell.closeWindow(), closeAfterLaunchMs);
    } catch (failure) {
      state.errorText.value = failureText(failure);
      dialogs.focusLater(elements.actionError);
    } finally {
      state.launching.value = false;
    }
  }

  function dispose() {
    clearTimeout(closeTimer);
    closeTimer = null;
  }

  return { startGame, dispose };
}
