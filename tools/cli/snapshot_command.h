#pragma once
// "snapshot save | show | diff | restore": everything of one instrument in
// one file (editors/snapshot.h), compared and written back.
#include "arguments.h"
#include "console.h"
#include "port_choice.h"

// The command's options besides the global ones.
inline const std::set<QString> kSnapshotOptions = {"only", "keep-serial", "force"};

int RunSnapshot(const Arguments& args, Console& console, PortClaim& claim);
