/*
 * Each BusyCursor copies the process-wide hook when constructed, so a hook replaced mid-scope
 * still leaves the original one to hide the cursor.
 */
#include "busy_cursor.h"

namespace {

BusyCursorHook& Hook() {
  static BusyCursorHook hook;
  return hook;
}

}  // namespace

BusyCursorHook SetBusyCursorHook(BusyCursorHook hook) {
  BusyCursorHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

BusyCursor::BusyCursor() : shown_(Hook()) {
  if (shown_) shown_(true);
}

BusyCursor::~BusyCursor() {
  if (shown_) shown_(false);
}
