#pragma once
// The start of the program: the single-instance check before any window,
// the global data module with its creation step, the always-present windows,
// then the event loop.
#include <memory>

#include <QString>

#include "util/text.h"

// The message of a second start, by the user's Windows locale id.
Text AlreadyRunningMessage(const Text& locale);

// The single-instance lock sits beside Setup720.INI in the program folder,
// the resource two instances would share: "<program folder>/<program file
// name>.lock". Where the program folder cannot be written, the user's runtime
// folder stands in. A lock left by a crashed instance is taken over.
QString InstanceLockPath(const QString& folder);
// The user's runtime folder (or a name of this user's own in the temporary
// folder when there is none).
QString RuntimeLockFolder();

class QLockFile;
class InstanceLock {
 public:
  enum Result { First, AlreadyRunning, NoLock };
  InstanceLock();
  ~InstanceLock();
  // Takes the lock in programFolder, or in fallbackFolder when programFolder
  // cannot hold a lock file. NoLock: neither can (the program runs anyway).
  Result Take(const QString& programFolder, const QString& fallbackFolder);
  // The lock file taken or found held; empty after NoLock.
  QString Path() const;

 private:
  std::unique_ptr<QLockFile> lock_;
};

int RunSetup720(int argc, char** argv);
