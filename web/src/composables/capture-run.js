// A capture run: the page draws its sample state and asks the shell for the
// screenshot, or hands the shell the reason it cannot.
import { failureText, invoke } from '../bridge.js';
import { picturesDecoded, sampleGameFolder } from '../capture.js';
import { commands } from '../protocol.js';

// `fitTitle` fits the banner title (the page's layout).
export function useCaptureRun(state, { fitTitle }) {
  // The sample state of the picture: a verified Steam folder named after the
  // game, the title fitted, every picture decoded; then the shell captures.
  async function drawSampleAndCapture() {
    state.gamePath.value = sampleGameFolder(state.packageInfo.value.title);
    state.platformName.value = 'Steam';
    state.folderValid.value = true;
    await fitTitle();
    await picturesDecoded(document);
    if (state.tornDown) return;
    await invoke(commands.capture_screenshot);
  }

  // The run ends with the failure's text instead of a picture.
  function reportFailure(failure) {
    invoke(commands.capture_screenshot, { error: failureText(failure) }).catch(() => {});
  }

  return { drawSampleAndCapture, reportFailure };
}
