// The small shell commands whose only outcome is a possible error text: the
// window's buttons, the links and the game folder.
import { failureText, invoke } from '../bridge.js';
import { commands } from '../protocol.js';

// `resultCopy` is the completion view's scrolling text, where an error shows
// at the top.
export function useShellCommands(state, { inShell, resultCopy }) {
  function scrollResultToTop() {
    if (resultCopy.value) resultCopy.value.scrollTop = 0;
  }

  async function runCommand(name, args = {}) {
    if (!inShell) return;
    if (state.finished.value) {
      state.errorText.value = '';
      scrollResultToTop();
    }
    try {
      await invoke(name, args);
    } catch (failure) {
      state.errorText.value = failureText(failure);
    }
  }

  function openLink(kind) {
    if (inShell) runCommand(commands.open_link, { kind });
  }

  function openGameFolder() {
    runCommand(commands.open_game_folder, { path: state.gamePath.value });
  }

  return {
    scrollResultToTop,
    runCommand,
    openLink,
    openGameFolder,
    minimizeWindow: () => runCommand(commands.minimize_window),
    closeWindow: () => runCommand(commands.close_window),
  };
}
