import { describe, expect, test } from 'vitest';
import { holdPageScale } from '../src/scale.js';

function dispatched(type, members) {
  const target = new EventTarget();
  holdPageScale(target);
  const event = new Event(type, { cancelable: true });
  for (const [name, value] of Object.entries(members)) Object.defineProperty(event, name, { value });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('the page keeps one scale', () => {
  test.each([
    ['a two-finger touch starting', 'touchstart', { touches: [{}, {}] }, true],
    ['a pinch moving', 'touchmove', { touches: [{}, {}] }, true],
    ['one finger scrolling', 'touchmove', { touches: [{}] }, false],
    ['one finger tapping', 'touchstart', { touches: [{}] }, false],
    ['Ctrl with the wheel (a touchpad pinch in Chromium)', 'wheel', { ctrlKey: true }, true],
    ['the wheel scrolling', 'wheel', { ctrlKey: false }, false],
    ["WebKit's pinch gesture", 'gesturestart', {}, true],
  ])('%s', (_name, type, members, held) => {
    expect(dispatched(type, members)).toBe(held);
  });
});
