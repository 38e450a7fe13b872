#pragma once
// Asking many ports at once whether an instrument answers: each port over a
// handle of its own, all waits in one loop, so a search costs one port's
// time-out however many ports are silent. Used by the port configuration's
// search and by "setup720-cli find --all".
#include <cstdint>

#include <QList>

#include "util/text.h"

struct ProbeHit {
  int32_t port = 0;
  Text identity;  // the instrument's answer to the identity command
};

struct ProbeAllResult {
  bool refused = false;  // another exchange is running ("Schnittstelle belegt")
  QList<ProbeHit> found;  // in the order of the ports given
};

// The probe of ProbePort on every port at the same time. A backend that has
// no second handle is probed one port after the other.
ProbeAllResult ProbePortsAtOnce(const QList<int32_t>& ports);
