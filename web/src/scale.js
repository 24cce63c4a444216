// The page keeps one scale. WebKitGTK scales the page on a two-finger pinch
// that the page's own touch handlers let through, and Chromium turns a
// touchpad pinch into a wheel event with Ctrl held; the installer is not a
// document to zoom, so both stop here.
function holdTouch(event) {
  if (event.touches && event.touches.length > 1) event.preventDefault();
}

function holdZoomWheel(event) {
  if (event.ctrlKey) event.preventDefault();
}

export function holdPageScale(target) {
  // Not passive: a passive listener cannot cancel the gesture.
  target.addEventListener('touchstart', holdTouch, { passive: false });
  target.addEventListener('touchmove', holdTouch, { passive: false });
  target.addEventListener('wheel', holdZoomWheel, { passive: false });
  // WebKit's own pinch events, where it has them.
  target.addEventListener('gesturestart', (event) => event.preventDefault());
}
