// The page's two modal dialogs (the removal's confirmation and the terms),
// the keyboard focus that moves with the view, and the gender hint.
import { nextTick, ref } from 'vue';

// `elements` holds the refs of the elements the focus moves between:
// confirmDialog, keepButton, terms, termsBody, termsLink.
export function useDialogsAndFocus(elements) {
  const hintDismissed = ref(false);

  // Moves the keyboard focus once the view has caught up with the state.
  async function focusLater(target) {
    await nextTick();
    target.value?.focus();
  }

  // Tab and Shift+Tab cycle among a modal dialog's own controls.
  function keepFocusInDialog(event) {
    if (event.key !== 'Tab') return;
    const dialog = event.currentTarget;
    const stops = [...dialog.querySelectorAll('button:not(:disabled), [tabindex="0"]')];
    if (stops.length === 0) return;
    const first = stops[0];
    const last = stops[stops.length - 1];
    const active = document.activeElement;
    const outside = !stops.includes(active);
    if (event.shiftKey && (active === first || outside)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || outside)) {
      event.preventDefault();
      first.focus();
    }
  }

  // The removal's confirmation opens on its safe choice.
  function openRemovalDialog() {
    elements.confirmDialog.value?.showModal();
    elements.keepButton.value?.focus();
  }

  function closeRemovalDialog() {
    elements.confirmDialog.value?.close();
  }

  function closeRemovalIfOpen() {
    if (elements.confirmDialog.value?.open) elements.confirmDialog.value.close();
  }

  function openTerms() {
    elements.terms.value?.showModal();
    elements.termsBody.value?.focus();
  }

  function closeTerms() {
    elements.terms.value?.close();
  }

  // Closing by the button or by Esc hands the focus back to the terms link.
  function onTermsClosed() {
    elements.termsLink.value?.focus();
  }

  function dismissHint(event) {
    event.stopPropagation();
    event.preventDefault();
    hintDismissed.value = true;
  }

  function wakeHint() {
    hintDismissed.value = false;
  }

  return {
    hintDismissed,
    focusLater,
    keepFocusInDialog,
    openRemovalDialog,
    closeRemovalDialog,
    closeRemovalIfOpen,
    openTerms,
    closeTerms,
    onTermsClosed,
    dismissHint,
    wakeHint,
  };
}
