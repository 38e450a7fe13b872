#pragma once
// "snapshot save | show | diff | restore": everything of one instrument in
// one file (editors/snapshot.h), compared and written back.
#include "arguments.h"
#include "console.h"
#include "port_choice.h"

// The command's options besides the global ones.
inline const std::set<QString> kSnapshotOptions = {"only", "keep-serial", "force"};

// dryRun: the line and its files are checked up to the port, which is not
// touched; reachedPort then says the command got that far.
int RunSnapshot(const Arguments& args, Console& console, PortClaim& claim, bool dryRun = false,
                bool* reachedPort = nullptr);
