// The last line of defence: an error in the page's own script must never
// leave a blank, frameless window. The page is replaced by a minimal view
// with the error's text and a working close button; in a capture run the
// error goes to the shell instead, so the run fails with that one line.
import { failureText, invoke } from './bridge.js';
import { commands } from './protocol.js';

export const pageErrorText = 'Ошибка страницы установщика';

// Shows the minimal view in `root` (built without the view layer, which may
// be the part that failed). Returns the text shown.
export function showPageError(root, error, { captureMode = false } = {}) {
  const text = `${pageErrorText}: ${failureText(error)}`;
  if (captureMode) {
    invoke(commands.capture_screenshot, { error: text }).catch(() => {});
    return text;
  }
  const view = document.createElement('main');
  view.className = 'page-error';
  const message = document.createElement('div');
  message.setAttribute('role', 'alert');
  const heading = document.createElement('h1');
  heading.textContent = pageErrorText;
  const line = document.createElement('p');
  line.textContent = failureText(error);
  message.append(heading, line);
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = 'Закрыть';
  close.addEventListener('click', () => {
    invoke(commands.close_window).catch(() => {});
  });
  view.append(message, close);
  root.replaceChildren(view);
  close.focus();
  return text;
}

// Routes every uncaught error of `app` and of the page to showPageError,
// once: the first error is the one worth reading.
export function guardPage(app, root, options) {
  let shown = false;
  const fail = (error) => {
    if (shown) return;
    shown = true;
    // Out of the failing render or handler first.
    setTimeout(() => {
      try {
        app.unmount();
      } catch {
        // The view layer is what failed; the minimal view does without it.
      }
      showPageError(root, error, options);
    }, 0);
  };
  app.config.errorHandler = fail;
  // Only thrown errors: the browser's own notices (a resize observer's
  // undelivered loop, for one) come without an error object.
  window.addEventListener('error', (event) => {
    if (event.error !== undefined && event.error !== null) fail(event.error);
  });
  window.addEventListener('unhandledrejection', (event) => fail(event.reason));
  return fail;
}
