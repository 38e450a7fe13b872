#pragma once
// The busy (hourglass) cursor for the length of a scope. The cursor itself is
// the widget library's (InstallWidgetHooks); without it (command-line tools,
// core tests) the scope shows nothing.
#include <functional>

// Called with true when a busy scope starts and with false when it ends.
using BusyCursorHook = std::function<void(bool busy)>;
// Installs a hook and returns the previous one.
BusyCursorHook SetBusyCursorHook(BusyCursorHook hook);

class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  // The hook that showed the cursor also takes it back.
  BusyCursorHook shown_;
};
