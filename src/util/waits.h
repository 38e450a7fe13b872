#pragma once
// Waits for the instrument process window messages, so whatever a person
// starts meanwhile (a click, a menu item, a timer) runs on top of the wait, in
// the same call stack. Two things follow: it must not take the port from the
// exchange below it, and it must not run a modal loop of its own, which would
// hold that exchange up until the loop ends.
//
// Every wait and every modal loop counts itself with a WaitScope. An exchange
// notes the depth it started at; code running deeper than that runs inside
// one of its waits.
#include <cstdint>

class WaitScope {
 public:
  WaitScope();
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;
};

int32_t WaitDepth();

// The wait depth at which the running exchange started; -1 while none runs.
int32_t ExchangeDepth();
void SetExchangeDepth(int32_t depth);

// True for code running inside a wait of the running exchange.
bool InsideExchangeWait();
