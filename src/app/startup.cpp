#include "startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include "app/help_window.h"
#include "app/info_windows.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/report_printing.h"
#include "editors/printer_window.h"
#include "editors/snapshot.h"
#include "lang/language_file.h"
#include "lang/language_window.h"
#include "lang/translate.h"
#include "link/comports.h"
#include "link/diagnose_window.h"
#include "link/glb.h"
#include "link/konfig_window.h"
#include "link/posix_serial.h"
#include "upload/bootloader.h"
#include "upload/region_window.h"
#include "util/build_info.h"
#include "util/msgbox.h"
#include "util/settings_store.h"

Text AlreadyRunningMessage(const Text& locale) {
  if (locale == "00000407") return T("Programm l\xE4uft schon auf diesem Arbeitsplatz!");
  if (locale == "00000409") return T("Program is already running!");
  if (locale == "00000410") return T("Programma gi\xE0 che funziona!");
  if (locale == "0000041D") return T("Program is already running!");
  return T("Program already running!");
}

namespace {

QString InstanceLockName() {
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return (program.isEmpty() ? QStringLiteral("Setup720") : program) + ".lock";
}

}  // namespace

QString InstanceLockPath(const QString& folder) {
  QString path = folder;
  if (!path.endsWith(u'/')) path += u'/';
  return path + InstanceLockName();
}

QString RuntimeLockFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!folder.isEmpty()) return folder;
  // No runtime folder: a folder of this user's own in the temporary folder.
  const QString own = QDir::tempPath() + "/setup720-" + QString::number(getuid());
  QDir().mkpath(own);
  return own;
}

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

InstanceLock::Result InstanceLock::Take(const QString& programFolder, const QString& fallbackFolder) {
  for (const QString& folder : {programFolder, fallbackFolder}) {
    if (folder.isEmpty()) continue;
    lock_ = std::make_unique<QLockFile>(InstanceLockPath(folder));
    // The lock never goes stale by age (an instance may run for days); one
    // whose process is gone is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return First;
    if (lock_->error() == QLockFile::LockFailedError) return AlreadyRunning;
    // This folder cannot hold the lock file: the next one.
  }
  lock_.reset();
  return NoLock;
}

QString InstanceLock::Path() const { return lock_ ? lock_->fileName() : QString(); }

StartWindows::StartWindows(TFormMain& main, TGlb& glb, const QStringList& arguments,
                           const Text& programBaseName)
    : glb_(glb) {
  Language().Configure(glb.ProgramDir, glb.IniPath(), arguments, programBaseName);
  main.AttachGlb();

  // Glb's "Diagnose" window: the channel logs into it while it is visible.
  // The main window owns it, so it never falls behind it.
  diagnose_ = new TFormDiagnose(&main);
  glb.SetLog(diagnose_);
  main.DiagnoseWindow = diagnose_;

  progress_ = std::make_unique<TFormMInfo>();  // TFormMInfo, the transfers' progress
  glb.Progress = progress_.get();
  CreateFormlang(&main);  // TFormlang "Sprachverwaltung"
  FormRegion();           // TFormRegion "Sprachregion wählen"
  FormKonfig(&main);      // TFormKonfig "Konfiguration"
  FormInfolist();         // TFormInfolist "Setup 720 Info"

  // Glb's own message table (StrGlobalmsg) lives in the "Glb" section too.
  // The first translation loads the language settings, and with "-CL" shows
  // the language manager: it exists by now.
  TranslateWindow(static_cast<QObject*>(&glb));

  // Help pages open in the desktop's browser, or in the program's viewer.
  glb.OpenHelpPage = &OpenHelpPage;

  // With all windows there, the port configuration is loaded and repaired.
  LoadConfiguration();

  // A normal upload saves the printer texts first; the printer window reads
  // them (and the user data image) when it opens.
  ReadPrinterTextsHook = [] {
    OpenFormDrucker();
    return Glb && !Glb->PrinterReadFailed && UserImageSaved();
  };
  // ... and before that, everything of the instrument in a snapshot.
  InstallUploadSnapshot();
}

TFormDiagnose* StartWindows::Diagnose() const { return diagnose_; }

StartWindows::~StartWindows() {
  delete diagnose_.data();  // unless the main window took it along
  if (glb_.Progress == progress_.get()) glb_.Progress = nullptr;
  ReadPrinterTextsHook = nullptr;
  glb_.OpenHelpPage = nullptr;
  SaveSnapshotHook = nullptr;
}

int RunSetup720(int argc, char** argv) {
  // "--version" answers before anything else, also while an instance runs.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", VersionLine(QStringLiteral("Setup720")).toUtf8().constData());
      return 0;
    }
  }
  QApplication app(argc, argv);
  // Tests of the whole program read the boxes on stderr instead of answering them.
  if (qgetenv("SETUP720_BOX_STDERR") == "1") {
    SetBoxHook([](const BoxRequest& request) {
      std::fprintf(stderr, "%s\n", ToQt(request.message).toUtf8().constData());
      std::fflush(stderr);
      return false;
    });
  }

  // 1. Single instance, before any window: one running program per program
  // folder, whoever starts it. A lock that cannot be created at all does not
  // keep the program from running.
  InstanceLock instanceLock;
  if (instanceLock.Take(TGlb::ProgramFolder(), RuntimeLockFolder()) == InstanceLock::AlreadyRunning) {
    ShowPlain(AlreadyRunningMessage(MachineLocale()));
    return 0;
  }

  // 2. The application title.
  QApplication::setApplicationName("Setup720");
  // The disclaimer's print requests are printed here, with Qt's printing.
  InstallLocalReportPrinting();

  // 3. The always-present windows, in this order; only the main window is
  // shown. The main window comes first and joins Glb once that exists.
  auto mainWindow = std::make_unique<TFormMain>();

  // 4. The global data module and its creation step. The COM map comes from
  // [PORTS] of the INI file in the program folder it determines.
  QtEventPump pump;
  auto backend = std::make_unique<PosixSerialBackend>();
  PosixSerialBackend* serial = backend.get();
  auto glb = std::make_unique<TGlb>(&pump, std::move(backend));
  Glb = glb.get();
  glb->InitProgramValues();
  serial->SetMap(ComPortMap(ReadPortEntries(glb->IniPath())));
  auto windows = std::make_unique<StartWindows>(
      *mainWindow, *glb, QCoreApplication::arguments(),
      ProgramBaseName(QCoreApplication::applicationFilePath()));

  // 6. The event loop runs until the main window closes; closing it saves
  // the base settings and releases the instrument.
  QObject::connect(mainWindow.get(), &TFormMain::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  mainWindow->show();

  const int result = app.exec();
  // The windows go before the module they use.
  CloseDisclaimer();
  mainWindow.reset();
  windows.reset();
  Glb = nullptr;
  glb.reset();
  return result;
}
