// Installing and removing: the primary button, the removal's confirmation,
// the run itself and what its outcome leaves, and the restart with
// administrator rights that a refusal may ask for.
import { failureText, invoke, operationFailedText } from '../bridge.js';
import { commands } from '../protocol.js';
import { busyStatus, refusedBeforeChanges } from '../rules.js';
import { showFailure } from './page-state.js';

export const changedFolderText = 'Папка игры изменилась. Подтвердите удаление заново.';

// `dialogs` is the page's dialogs and focus; `shell` its small commands;
// `elements` holds the refs of progressArea and detailLine.
export function useOperationRun(state, { inShell, captureMode, dialogs, shell, inspection, elements }) {
  function requestOperation(isRemoval) {
    if (captureMode || state.running.value || state.checking.value || !state.folderValid.value) return;
    state.currentOperation.value = isRemoval ? 'uninstall' : 'install';
    if (isRemoval) {
      state.confirmedPath.value = state.gamePath.value;
      dialogs.openRemovalDialog();
      return;
    }
    startOperation();
  }

  function onPrimary() {
    if (state.running.value && state.silent.value) endOperation();
    else if (state.elevationNeeded.value) restartElevated();
    else if (state.incomplete.value) startOperation();
    else requestOperation(state.removalOnly.value);
  }

  async function startOperation() {
    dialogs.closeRemovalIfOpen();
    if (state.currentOperation.value === 'uninstall' && state.confirmedPath.value !== state.gamePath.value) {
      state.errorText.value = changedFolderText;
      return;
    }
    if (state.running.value || state.waiting.value || !state.folderValid.value) return;
    if (state.currentOperation.value === 'install' && !state.termsAccepted.value && state.foundVersion.value === '') {
      return;
    }
    state.running.value = true;
    state.silent.value = false;
    state.ending.value = false;
    state.errorText.value = '';
    state.elevationNeeded.value = false;
    state.progress.value = { phase: 'checking', completed: 0, total: 0 };
    // The pressed button is now disabled: the focus goes to the progress.
    dialogs.focusLater(elements.progressArea);
    try {
      const result = await invoke(commands.run_operation, {
        operation: state.currentOperation.value,
        path: state.gamePath.value,
        gender: state.selectedGender.value,
        backup: state.backupEnabled.value,
        job: state.jobs.start(state.currentOperation.value),
      });
      state.unrestorable.value = Number(result?.unrestorableCount) || 0;
      state.resultNote.value = typeof result?.warning === 'string' ? result.warning : '';
      if (result?.status === busyStatus) {
        waitForFolder(result?.path ?? state.gamePath.value);
      } else if (result?.status === 'success') {
        state.finished.value = true;
        state.incomplete.value = false;
      } else {
        state.errorText.value =
          typeof result?.message === 'string' && result.message !== '' ? result.message : operationFailedText;
        state.incomplete.value = result?.changes !== 'none';
      }
    } catch (failure) {
      const text = failureText(failure);
      showFailure(state, text);
      state.incomplete.value = !refusedBeforeChanges(text);
    } finally {
      state.running.value = false;
      state.silent.value = false;
      state.ending.value = false;
    }
    // The completion view takes the focus itself; a failure is read out from
    // the detail line.
    if (!state.finished.value) dialogs.focusLater(elements.detailLine);
  }

  // Another installer's operation works on this game: wait until it has
  // ended, then show what it left in the folder.
  async function waitForFolder(path) {
    state.waiting.value = true;
    state.progress.value = { phase: '', completed: 0, total: 0 };
    try {
      await invoke(commands.wait_for_game_folder, { path });
    } catch (failure) {
      showFailure(state, failureText(failure));
      return;
    } finally {
      state.waiting.value = false;
    }
    if (!state.tornDown) await inspection.inspectFolder(false);
  }

  // The player's answer to the offer to end a silent engine. The shell ends
  // it only while it is still silent; the run then answers as failed.
  async function endOperation() {
    if (!inShell || state.ending.value) return;
    state.ending.value = true;
    try {
      const ended = await invoke(commands.end_operation);
      if (ended !== true) state.ending.value = false;
    } catch (failure) {
      state.ending.value = false;
      state.errorText.value = failureText(failure);
    }
  }

  // The shell starts itself again with administrator rights (the system asks
  // the player first), handing it the folder in the field; once the new
  // shell's window shows, this window closes. A refused prompt, or a new
  // shell that ends or shows no window, leaves everything as it was, with
  // the shell's text.
  async function restartElevated() {
    if (!inShell || state.restarting.value || state.running.value) return;
    state.restarting.value = true;
    try {
      await invoke(commands.restart_elevated, { path: state.gamePath.value });
      shell.closeWindow();
    } catch (failure) {
      state.errorText.value = failureText(failure);
      dialogs.focusLater(elements.detailLine);
    } finally {
      state.restarting.value = false;
    }
  }

  return { requestOperation, onPrimary, startOperation, restartElevated, endOperation };
}
