// What the view shows of the state: every text by its rule table, the
// enabling of the controls, and which completion the page shows.
import { computed } from 'vue';
import {
  creditRows,
  firstMatch,
  folderIconRows,
  folderStatusRows,
  isUpdateOf,
  launchButtonRows,
  launchStatusRows,
  loadRows,
  platformCaptionRows,
  primaryLabelRows,
  progressPercent,
  statusDetailRows,
  statusTitleRows,
  titleBarRows,
} from '../rules.js';

export function usePageView(state) {
  const isUpdate = computed(() =>
    isUpdateOf({
      folderValid: state.folderValid.value,
      packageMode: state.packageInfo.value?.mode,
      foundVersion: state.foundVersion.value,
      packageVersion: state.packageInfo.value?.version,
    }),
  );
  const percent = computed(() => progressPercent(state.progress.value));

  // The one state object every text rule reads.
  const textState = computed(() => ({
    packageInfo: state.packageInfo.value,
    errorText: state.errorText.value,
    running: state.running.value,
    incomplete: state.incomplete.value,
    checking: state.checking.value,
    folderValid: state.folderValid.value,
    folderWarning: state.folderWarning.value,
    platformName: state.platformName.value,
    termsAccepted: state.termsAccepted.value,
    launching: state.launching.value,
    launched: state.launched.value,
    elevationNeeded: state.elevationNeeded.value,
    restarting: state.restarting.value,
    silent: state.silent.value,
    ending: state.ending.value,
    waiting: state.waiting.value,
    foundVersion: state.foundVersion.value,
    missingCount: state.missingCount.value,
    phase: state.progress.value?.phase,
    removal: state.removal.value,
    removalOnly: state.removalOnly.value,
    isUpdate: isUpdate.value,
  }));
  const text = (rows) => computed(() => firstMatch(rows, textState.value));

  // Enabling of controls. The folder row stays usable in a removal-only
  // package (its folder may still have to be found); the other settings stay
  // locked there. Each control is disabled on its own, so the gender hint,
  // which changes nothing, can always be focused.
  const folderLocked = computed(() => state.running.value || state.incomplete.value || state.waiting.value);
  const settingsDisabled = computed(() => folderLocked.value || state.removalOnly.value);
  const operationBlocked = computed(
    () =>
      state.running.value ||
      state.waiting.value ||
      !state.folderValid.value ||
      (!state.removalOnly.value && !state.termsAccepted.value && state.foundVersion.value === ''),
  );
  // Offered as the restart, the button waits only for the system's prompt;
  // offered to end a silent engine, only for the end itself.
  const endOffered = computed(() => state.running.value && state.silent.value);
  const primaryDisabled = computed(() => {
    if (endOffered.value) return state.ending.value;
    if (state.elevationNeeded.value) return state.restarting.value || state.running.value;
    return operationBlocked.value;
  });

  const removal = state.removal;
  return {
    percent,
    titleBarText: text(titleBarRows),
    creditText: text(creditRows),
    loadText: text(loadRows),
    statusTitle: text(statusTitleRows),
    primaryLabel: text(primaryLabelRows),
    statusDetail: text(statusDetailRows),
    launchStatus: text(launchStatusRows),
    launchLabel: text(launchButtonRows),
    folderStatus: text(folderStatusRows),
    folderIcon: text(folderIconRows),
    platformCaption: text(platformCaptionRows),
    components: computed(() => state.packageInfo.value?.components ?? []),
    postInstall: computed(() => state.packageInfo.value?.postInstall ?? ''),
    folderLocked,
    settingsDisabled,
    primaryDisabled,
    endOffered,
    removeDisabled: computed(
      () => state.running.value || state.incomplete.value || state.waiting.value || !state.folderValid.value,
    ),
    consentDisabled: computed(() => state.running.value || state.incomplete.value || state.waiting.value),
    showRemoveAction: computed(() => state.foundVersion.value !== '' && !state.removalOnly.value),
    showConsent: computed(() => state.foundVersion.value === '' && !state.removalOnly.value),
    installation: computed(() => state.currentOperation.value === 'install'),
    recovery: computed(() => removal.value && state.unrestorable.value > 0),
    onSteam: computed(() => state.platformName.value === 'Steam'),
  };
}
