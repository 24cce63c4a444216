// What the page knows of a running operation's engine beyond its progress:
// whether it has fallen silent, and whether the player has asked to end it.
// The engine job moves it between working and silent; the `end_operation`
// command moves a silent engine to ending, and only a silent one, so a
// progress line or the engine's exit seen first withdraws the offer.
#pragma once

#include <atomic>

namespace installer {

class OperationWatch {
 public:
  enum class State { working, silent, ending };

  // A new engine job begins working.
  void start() { state_.store(State::working); }
  // The engine has written nothing for the silence limit. True when it was
  // working until now.
  bool fall_silent() { return move(State::working, State::silent); }
  // A new progress line: a silent engine is working again. True when it
  // was silent until now.
  bool hear_progress() { return move(State::silent, State::working); }
  // The player's answer to the offer: true when the engine was silent and
  // is now to be ended.
  bool request_end() { return move(State::silent, State::ending); }
  bool ending() const { return state_.load() == State::ending; }

 private:
  bool move(State from, State to) { return state_.compare_exchange_strong(from, to); }

  std::atomic<State> state_{State::working};
};

}  // namespace installer
