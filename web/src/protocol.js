// The page's side of the shell's protocol, read from page-protocol.json: the
// one record of the command names, their arguments and the progress event,
// which the shell's build reads too.
import record from './page-protocol.json';

// Each recorded command under its own name (`commands.inspect_game` is
// 'inspect_game'); a name the record lacks reads as undefined, which the
// shell refuses as an unknown command.
export const commands = Object.freeze(Object.fromEntries(Object.keys(record.commands).map((name) => [name, name])));

// The event that carries an engine job's progress.
export const progressEvent = record.progressEvent.name;

export { record as protocolRecord };
