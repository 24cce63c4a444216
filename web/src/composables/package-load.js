// The page's start: the package from the shell, then either the capture
// run or the progress followed and the first inspection of the folder; and
// the teardown that stops following.
import { failureText, invoke, listen } from '../bridge.js';
import { commands, progressEvent } from '../protocol.js';
import { readPackage } from '../rules.js';

// `inspection` is the folder's inspection, `capture` the capture run and
// `layout` the page's layout (for the title fitting).
export function usePackageLoad(state, { captureMode, inspection, capture, layout }) {
  let stopProgress = null;

  async function start() {
    try {
      const info = await invoke(commands.package_info);
      if (state.tornDown) return;
      state.packageInfo.value = readPackage(info);
      // A capture run takes its own branch here and never follows progress.
      if (captureMode) {
        await capture.drawSampleAndCapture();
        return;
      }
      state.gamePath.value = state.packageInfo.value.gameRoot;
      const stop = await listen(progressEvent, ({ payload }) => state.jobs.follow(payload));
      if (state.tornDown) {
        stop();
        return;
      }
      stopProgress = stop;
      if (state.removalOnly.value) state.currentOperation.value = 'uninstall';
      await inspection.inspectFolder(state.gamePath.value === '');
    } catch (failure) {
      if (state.tornDown) return;
      if (captureMode) capture.reportFailure(failure);
      else state.errorText.value = failureText(failure);
    }
    if (!state.tornDown) await layout.fitTitle();
  }

  function dispose() {
    if (stopProgress) stopProgress();
    stopProgress = null;
  }

  return { start, dispose };
}
