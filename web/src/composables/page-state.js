// The page's state: plain reactive values that every concern of the page
// reads and writes, and the job tokens of the progress bar.
import { computed, ref } from 'vue';
import { needsAdministrator } from '../rules.js';

export function createPageState() {
  const packageInfo = ref(null);
  const currentOperation = ref('install');
  const state = {
    packageInfo,
    errorText: ref(''),
    finished: ref(false),
    gamePath: ref(''),
    termsAccepted: ref(true),
    backupEnabled: ref(true),
    running: ref(false),
    // The engine has written no progress for the shell's limit: the page
    // offers to end it; `ending` once the player has asked.
    silent: ref(false),
    ending: ref(false),
    // Another installation or removal works on this game: the page waits
    // for it to end, then inspects the folder again.
    waiting: ref(false),
    launching: ref(false),
    launched: ref(false),
    // The last refusal asked for administrator rights: the primary button
    // restarts the shell with them; `restarting` while the system asks.
    elevationNeeded: ref(false),
    restarting: ref(false),
    incomplete: ref(false),
    folderValid: ref(false),
    folderWarning: ref(''),
    platformName: ref(''),
    checking: ref(false),
    foundVersion: ref(''),
    missingCount: ref(0),
    unrestorable: ref(0),
    // What a finished operation adds for the player (the engine's warning):
    // files the game had updated, kept as they are.
    resultNote: ref(''),
    currentOperation,
    progress: ref({ phase: '', completed: 0, total: 0 }),
    confirmedPath: ref(''),
    selectedGender: ref('masculine'),
    removalOnly: computed(() => packageInfo.value?.mode === 'uninstall'),
    removal: computed(() => currentOperation.value === 'uninstall'),
    genders: computed(() => packageInfo.value?.genders ?? []),
    // Set once the page is torn down: nothing started before may touch it.
    tornDown: false,
  };
  state.jobs = createProgressJobs(state.progress, state.silent);
  return state;
}

// Each engine job the page starts gets a token the shell echoes in its
// progress events; only the events of the newest job move the bar.
// A silent engine's event only raises the offer to end it; any other event
// of the job withdraws it.
export function createProgressJobs(progress, silent = { value: false }) {
  let count = 0;
  let current = '';
  return {
    // A new job token; from now on only this job's progress is shown.
    start(kind) {
      count += 1;
      current = `${kind}-${count}`;
      return current;
    },
    // No job's progress is shown until the next one starts.
    forget() {
      current = '';
    },
    follow(payload) {
      if (payload === null || typeof payload !== 'object' || payload.job !== current) return;
      if (payload.silent === true) {
        silent.value = true;
        return;
      }
      silent.value = false;
      progress.value = payload;
    },
  };
}

// A refusal the shell answers with its text; one asking for administrator
// rights turns the primary button into the restart.
export function showFailure(state, text) {
  state.errorText.value = text;
  state.elevationNeeded.value = needsAdministrator(text);
}
