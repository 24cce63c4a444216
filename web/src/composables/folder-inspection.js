// The game folder: the field, the folder chooser and the store search, and
// the inspection that tells whether the folder holds the game and what of
// the translation is there already.
import { failureText, invoke, operationFailedText } from '../bridge.js';
import { commands } from '../protocol.js';
import { showFailure } from './page-state.js';

// A typed folder is inspected once the user has stopped typing this long.
export const typingPauseMs = 400;

export function useFolderInspection(state, { captureMode }) {
  let inspectSeq = 0;
  let inspectTimer = null;

  function cancelInspectTimer() {
    clearTimeout(inspectTimer);
    inspectTimer = null;
  }

  // Inspects the folder in the field, or (auto) lets the shell search the
  // stores. Only the newest inspection may touch the page.
  async function inspectFolder(auto) {
    if (state.running.value || state.incomplete.value || captureMode) return;
    cancelInspectTimer();
    inspectSeq += 1;
    const seq = inspectSeq;
    const current = () => seq === inspectSeq;
    state.checking.value = true;
    state.folderValid.value = false;
    state.foundVersion.value = '';
    state.missingCount.value = 0;
    state.errorText.value = '';
    state.elevationNeeded.value = false;
    state.folderWarning.value = '';
    state.progress.value = { phase: '', completed: 0, total: 0 };
    try {
      let result = await invoke(commands.inspect_game, {
        path: auto ? '' : state.gamePath.value,
        job: state.jobs.start('inspect'),
      });
      if (!current()) return;
      // The search found nothing, but the user typed a folder meanwhile.
      if (auto && state.gamePath.value.trim() !== '' && result?.status !== 'success') {
        result = await invoke(commands.inspect_game, { path: state.gamePath.value, job: state.jobs.start('inspect') });
        if (!current()) return;
      }
      if (result?.status !== 'success') {
        state.errorText.value =
          typeof result?.message === 'string' && result.message !== '' ? result.message : operationFailedText;
        state.foundVersion.value = '';
        return;
      }
      if (typeof result.path === 'string') state.gamePath.value = result.path;
      state.folderValid.value = result.valid === true;
      state.platformName.value = typeof result.platform === 'string' ? result.platform : '';
      state.folderWarning.value = typeof result.warning === 'string' ? result.warning : '';
      state.foundVersion.value = typeof result.installedVersion === 'string' ? result.installedVersion : '';
      state.missingCount.value = Number(result.missingFiles) || 0;
      state.unrestorable.value = Number(result.unrestorableCount) || 0;
      if (state.genders.value.includes(result.gender)) state.selectedGender.value = result.gender;
    } catch (failure) {
      if (current()) showFailure(state, failureText(failure));
    } finally {
      if (current()) state.checking.value = false;
    }
  }

  // Every edit drops what is known about the folder; the text is inspected
  // once the user has stopped typing.
  function onPathInput() {
    state.folderValid.value = false;
    state.foundVersion.value = '';
    state.missingCount.value = 0;
    state.checking.value = false;
    state.errorText.value = '';
    state.elevationNeeded.value = false;
    inspectSeq += 1;
    state.jobs.forget();
    state.folderWarning.value = '';
    cancelInspectTimer();
    if (state.gamePath.value.trim() !== '') inspectTimer = setTimeout(() => inspectFolder(false), typingPauseMs);
  }

  function findGame() {
    inspectFolder(true);
  }

  async function browseFolder() {
    if (captureMode || state.running.value || state.incomplete.value) return;
    try {
      const chosen = await invoke(commands.browse_game);
      if (typeof chosen !== 'string' || chosen === '') return;
      if (state.running.value || state.incomplete.value || state.finished.value) return;
      state.gamePath.value = chosen;
      await inspectFolder(false);
    } catch (failure) {
      state.errorText.value = failureText(failure);
    }
  }

  return { inspectFolder, onPathInput, findGame, browseFolder, dispose: cancelInspectTimer };
}
