// A stand-in for the shell's bridge (window.installer) for the composables'
// tests: commands answer from a script, every call is kept in order, and
// every call is held to the page protocol's record.
import { vi } from 'vitest';
import { protocolRecord } from '../../src/protocol.js';

const jsonType = (value) => (typeof value === 'boolean' ? 'boolean' : typeof value === 'number' ? 'number' : 'string');

// What is wrong with one call by the record: an unknown command, an unknown
// argument, a missing required one, or a value of another JSON type.
export function protocolFaults(command, args = {}) {
  const recorded = protocolRecord.commands[command];
  if (recorded === undefined) return [`unknown command ${command}`];
  const faults = [];
  for (const [name, value] of Object.entries(args)) {
    const entry = recorded[name];
    if (entry === undefined) faults.push(`${command}: unknown argument ${name}`);
    else if (value !== null && value !== undefined && (typeof value === 'object' || jsonType(value) !== entry.type)) {
      faults.push(`${command}: ${name} is not a ${entry.type}`);
    }
  }
  for (const [name, entry] of Object.entries(recorded)) {
    if (!entry.optional && args[name] === undefined) faults.push(`${command}: ${name} is missing`);
  }
  return faults;
}

// `answers` maps a command to its answer: a value, or a function of the
// arguments returning a promise. Unknown commands answer null.
export function installFakeBridge(answers = {}) {
  const bridge = {
    calls: [],
    faults: [],
    handlers: {},
    unlisten: vi.fn(),
    invoke: vi.fn((command, args) => {
      bridge.calls.push([command, args]);
      bridge.faults.push(...protocolFaults(command, args));
      const answer = answers[command];
      return typeof answer === 'function' ? answer(args) : Promise.resolve(answer ?? null);
    }),
    listen: vi.fn((event, handler) => {
      bridge.handlers[event] = handler;
      return Promise.resolve(bridge.unlisten);
    }),
    startDragging: vi.fn(() => Promise.resolve()),
    // The names of the commands called so far, in order.
    names: () => bridge.calls.map(([command]) => command),
  };
  window.installer = bridge;
  return bridge;
}

export function removeFakeBridge() {
  delete window.installer;
}

// Lets pending promise callbacks and zero timers run.
export async function settle() {
  for (let i = 0; i < 3; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}

// A promise with its settling functions, for answers held back by a test.
export function held() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
