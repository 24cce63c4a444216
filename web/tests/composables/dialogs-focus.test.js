import { describe, expect, test, vi } from 'vitest';
import { ref } from 'vue';
import { useDialogsAndFocus } from '../../src/composables/dialogs-focus.js';

// A dialog of three controls in the document: a button, a scrolling text and
// a button; a disabled button is no stop.
function dialogOfThree() {
  const dialog = document.createElement('dialog');
  dialog.innerHTML = `
    <button id="keep">Оставить</button>
    <button id="off" disabled>Выключена</button>
    <div id="text" tabindex="0">Текст</div>
    <button id="remove">Удалить</button>`;
  document.body.append(dialog);
  return dialog;
}

function tab(dialog, shiftKey) {
  const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey, cancelable: true });
  Object.defineProperty(event, 'currentTarget', { value: dialog });
  return event;
}

describe('the focus inside a modal dialog', () => {
  test.each([
    ['Tab on the last control', 'remove', false, 'keep', true],
    ['Shift+Tab on the first control', 'keep', true, 'remove', true],
    ['Tab from outside the dialog', 'outside', false, 'keep', true],
    ['Shift+Tab from outside the dialog', 'outside', true, 'remove', true],
    ['Tab in the middle', 'text', false, 'text', false],
    ['Shift+Tab in the middle', 'text', true, 'text', false],
  ])('%s', (_, from, shiftKey, to, prevented) => {
    const outside = document.createElement('button');
    outside.id = 'outside';
    document.body.append(outside);
    const dialog = dialogOfThree();
    document.getElementById(from).focus();
    const event = tab(dialog, shiftKey);
    useDialogsAndFocus({}).keepFocusInDialog(event);
    expect(event.defaultPrevented).toBe(prevented);
    expect(document.activeElement.id).toBe(to);
    dialog.remove();
    outside.remove();
  });

  test('other keys pass', () => {
    const dialog = dialogOfThree();
    document.getElementById('remove').focus();
    const event = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true });
    Object.defineProperty(event, 'currentTarget', { value: dialog });
    useDialogsAndFocus({}).keepFocusInDialog(event);
    expect(event.defaultPrevented).toBe(false);
    dialog.remove();
  });
});

describe('the dialogs', () => {
  const spyElement = () => ({ showModal: vi.fn(), close: vi.fn(), focus: vi.fn(), open: false });

  test('the terms open on their text and hand the focus back to their link when closed', () => {
    const elements = { terms: ref(spyElement()), termsBody: ref(spyElement()), termsLink: ref(spyElement()) };
    const dialogs = useDialogsAndFocus(elements);
    dialogs.openTerms();
    expect(elements.terms.value.showModal).toHaveBeenCalledOnce();
    expect(elements.termsBody.value.focus).toHaveBeenCalledOnce();
    dialogs.closeTerms();
    dialogs.onTermsClosed();
    expect(elements.terms.value.close).toHaveBeenCalledOnce();
    expect(elements.termsLink.value.focus).toHaveBeenCalledOnce();
  });

  test('the removal opens on the safe choice; closing a closed one does nothing', () => {
    const elements = { confirmDialog: ref(spyElement()), keepButton: ref(spyElement()) };
    const dialogs = useDialogsAndFocus(elements);
    dialogs.closeRemovalIfOpen();
    expect(elements.confirmDialog.value.close).not.toHaveBeenCalled();
    dialogs.openRemovalDialog();
    expect(elements.confirmDialog.value.showModal).toHaveBeenCalledOnce();
    expect(elements.keepButton.value.focus).toHaveBeenCalledOnce();
    elements.confirmDialog.value.open = true;
    dialogs.closeRemovalIfOpen();
    expect(elements.confirmDialog.value.close).toHaveBeenCalledOnce();
  });

  test('without their elements (not yet drawn) nothing throws', async () => {
    const none = { confirmDialog: ref(null), keepButton: ref(null), terms: ref(null), termsBody: ref(null), termsLink: ref(null) };
    const dialogs = useDialogsAndFocus(none);
    expect(() => {
      dialogs.openRemovalDialog();
      dialogs.closeRemovalDialog();
      dialogs.closeRemovalIfOpen();
      dialogs.openTerms();
      dialogs.closeTerms();
      dialogs.onTermsClosed();
    }).not.toThrow();
    await expect(dialogs.focusLater(ref(null))).resolves.toBeUndefined();
  });
});

describe('the gender hint', () => {
  test('Esc dismisses it without reaching the dialog or page around; hovering or focusing wakes it', () => {
    const dialogs = useDialogsAndFocus({});
    const escape = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true, bubbles: true });
    const stop = vi.spyOn(escape, 'stopPropagation');
    dialogs.dismissHint(escape);
    expect(dialogs.hintDismissed.value).toBe(true);
    expect(escape.defaultPrevented).toBe(true);
    expect(stop).toHaveBeenCalledOnce();
    dialogs.wakeHint();
    expect(dialogs.hintDismissed.value).toBe(false);
  });
});
