#pragma once
// The start of the program: the single-instance check before any window,
// the global data module with its creation step, the always-present windows,
// then the event loop.
#include <memory>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "util/text.h"

class TFormDiagnose;
class TFormMain;
class TFormMInfo;
class TGlb;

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

// The always-present windows made once Glb exists (the main window comes
// before it): Glb joins the main window, then the "Diagnose" window, the
// progress window, the language manager, the language region, the port
// configuration and the information list follow in this order, and the port
// configuration is loaded. The program and the tests of its start use it alike.
class StartWindows {
 public:
  StartWindows(TFormMain& main, TGlb& glb, const QStringList& arguments,
               const Text& programBaseName);
  // The windows go before the module they use.
  ~StartWindows();
  StartWindows(const StartWindows&) = delete;
  StartWindows& operator=(const StartWindows&) = delete;

  TFormDiagnose* Diagnose() const;

 private:
  TGlb& glb_;
  QPointer<TFormDiagnose> diagnose_;
  std::unique_ptr<TFormMInfo> progress_;
};

int RunSetup720(int argc, char** argv);
