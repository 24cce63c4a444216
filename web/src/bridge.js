// The page's only way to the shell: the bridge object that the shell injects
// as window.installer before the page's own scripts run (the shell's
// page_bridge). Outside the shell (a plain browser, the dev server) there is
// no bridge; commands then fail with `noShellText` and everything else is a
// no-op.

export const noShellText = 'Страница открыта вне установщика';

function installer() {
  return typeof window === 'undefined' ? undefined : window.installer;
}

// True when the page runs inside the shell.
export function hasBridge() {
  return Boolean(installer());
}

// Calls a shell command. Resolves with its JSON answer; rejects with the
// shell's error text (a string).
export function invoke(command, args = {}) {
  const bridge = installer();
  if (!bridge) return Promise.reject(noShellText);
  return bridge.invoke(command, args);
}

// Subscribes to a shell event; the handler receives {event, payload}.
// Resolves with the function that ends the subscription.
export function listen(event, handler) {
  const bridge = installer();
  if (!bridge) return Promise.resolve(() => {});
  return bridge.listen(event, handler);
}

// Asks the shell to start moving the window with the pointer.
export function startDragging() {
  const bridge = installer();
  if (!bridge) return Promise.resolve();
  return Promise.resolve(bridge.startDragging());
}

// Shown wherever a failure comes without a text of its own.
export const operationFailedText = 'Не удалось завершить операцию';

// The text to show for a failed call: the bridge rejects with a string, but
// a thrown Error (or anything else) must still read as text, and an empty
// one must never leave the player without a reason.
export function failureText(failure) {
  let text;
  if (typeof failure === 'string') text = failure;
  else if (failure instanceof Error) text = failure.message;
  else text = failure === undefined || failure === null ? '' : String(failure);
  return text.trim() === '' ? operationFailedText : text;
}
