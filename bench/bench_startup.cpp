// Start-up time to the main window shown, resident memory once every window
// has been opened, and how resident memory grows while every window is opened
// and closed again, round after round. The program runs itself as a child
// (the whole program start: loading, the settings, the windows) with a fresh
// program folder and settings store; the parent times from starting the
// process to the child's first turn of the event loop, which comes after the
// main window was shown. For the rounds the child talks to setup720-sim on
// COM1, so every window reads from the instrument as it does for a person.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/main_window.h"
#include "app/openers.h"
#include "app/startup.h"
#include "util/dialogs.h"
#include "util/modal.h"
#include "util/msgbox.h"
#include "util/widget_hooks.h"

namespace {

bool g_child = false;
bool g_rounds = false;  // the child opens and closes every window, round after round
constexpr int kRounds = 30;
void WhenShown();

long ResidentKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

void OpenEveryWindow() {
  void (*const openers[])() = {
      OpenPortConfiguration, OpenOptionsEditor, OpenServiceOptionsEditor, OpenPrinterTexts,
      OpenUploadWindow,      OpenFuelTables,    OpenInstrumentLanguage,   OpenEepromEditor,
      OpenTerminal,          OpenAlvParameters, OpenLanguageManager,      OpenMapViewer,
      OpenTextEditor,        OpenFileList,      ShowDiagnose};
  int opened = 0;
  for (auto opener : openers) {
    if (!OpenerAvailable(opener)) continue;
    opener();
    QCoreApplication::processEvents();
    ++opened;
  }
  if (!g_rounds) std::printf("opened %d windows\n", opened);
}

// Lets timers and reads run for ms milliseconds of real time.
void RunFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Closes every window but the main window, as a person does with their close
// boxes, once no transfer holds them open; then lets the deletions happen.
void CloseEveryWindow() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool open = false;
    // Closing one window may take others with it: each is looked at only
    // while it still exists.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
    for (const QPointer<QWidget>& w : windows) {
      if (!w) continue;
      if (auto* main = qobject_cast<TFormMain*>(w.data())) {
        QList<QPointer<QMdiSubWindow>> subs;
        for (QMdiSubWindow* sub : main->MdiArea->subWindowList()) subs.append(sub);
        for (const QPointer<QMdiSubWindow>& sub : subs) {
          if (!sub) continue;
          sub->close();
          open = open || (sub && sub->isVisible());
        }
      } else if (w->isVisible() && !(w->windowFlags() & Qt::WindowStaysOnTopHint)) {
        w->close();
        open = open || (w && w->isVisible());
      }
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!open) return;
    RunFor(100);
  }
}

void OpenAndCloseRounds() {
  for (int round = 1; round <= kRounds; ++round) {
    OpenEveryWindow();
    RunFor(1500);  // the options editors read 100 ms, the instrument language 400 ms after opening
    CloseEveryWindow();
    RunFor(100);
    std::printf("round %d %ld\n", round, ResidentKb());
    std::fflush(stdout);
  }
}

void OnApplication() {
  if (!g_child) return;
  // Boxes are answered "no" and dialogs cancelled: nobody is there to click.
  SetBoxHook([](const BoxRequest&) { return false; });
  SetDialogHook({[](const FileDialogRequest&) { return QString(); },
                 [](const InputBoxRequest&) { return InputBoxResult{}; }});
  SetModalHook([](QDialog* dialog) {
    dialog->show();
    QCoreApplication::processEvents();
    return static_cast<int>(QDialog::Rejected);
  });
  QTimer::singleShot(0, [] { WhenShown(); });
}
Q_COREAPP_STARTUP_FUNCTION(OnApplication)

// Runs on the child's first turns of the event loop until the main window is
// on the screen (a wait before it was shown may turn the loop earlier).
void WhenShown() {
  bool shown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TFormMain*>(w) && w->isVisible()) shown = true;
  if (!shown) {
    QTimer::singleShot(1, [] { WhenShown(); });
    return;
  }
  {
    std::printf("shown\n");
    std::fflush(stdout);
    if (g_rounds) {
      OpenAndCloseRounds();
      std::fflush(stdout);
      std::_Exit(0);
    }
    OpenEveryWindow();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    std::printf("rss %ld\n", ResidentKb());
    std::fflush(stdout);
    std::_Exit(0);
  }
}

}  // namespace

// Resident memory after each round of opening and closing every window, in
// kB; empty when the run failed.
std::vector<long> MeasureRounds() {
  std::vector<long> rss;
  QTemporaryDir home;
  QProcess sim;
  sim.setProgram(SETUP720_SIM_PATH);
  sim.setArguments({"--register", "1", "--home", home.path(), "--quiet"});
  sim.start();
  if (!sim.waitForStarted(5000)) {
    std::fprintf(stderr, "cannot start %s\n", SETUP720_SIM_PATH);
    return rss;
  }
  QElapsedTimer started;
  started.start();
  while (!sim.canReadLine() && started.elapsed() < 5000) sim.waitForReadyRead(100);
  if (!sim.readLine().startsWith("PTY ")) {
    std::fprintf(stderr, "no PTY line from the simulator\n");
    return rss;
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SETUP720_HOME", home.path());
  env.insert("SETUP720_REGISTRY", home.path() + "/registry.ini");
  env.insert("XDG_RUNTIME_DIR", home.path());
  child.setProcessEnvironment(env);
  child.setStandardErrorFile(home.filePath("child.err"));  // Qt's warnings; read on failure
  child.start(QCoreApplication::applicationFilePath(), {"--child-rounds"});
  while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
    if (!child.canReadLine() && !child.waitForReadyRead(600000)) break;
    while (child.canReadLine()) {
      const QList<QByteArray> words = child.readLine().trimmed().split(' ');
      if (words.value(0) == "round" && words.size() == 3) rss.push_back(words[2].toLong());
    }
  }
  child.waitForFinished(10000);
  sim.terminate();
  sim.waitForFinished(5000);
  if (static_cast<int>(rss.size()) != kRounds || child.exitCode() != 0) {
    QFile err(home.filePath("child.err"));
    err.open(QIODevice::ReadOnly);
    std::fprintf(stderr, "the rounds did not finish (%zu of %d)\n%s\n", rss.size(), kRounds,
                 err.readAll().right(4000).constData());
    rss.clear();
  }
  return rss;
}

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--child") == 0 || std::strcmp(argv[1], "--child-rounds") == 0)) {
    g_child = true;
    g_rounds = std::strcmp(argv[1], "--child-rounds") == 0;
    char* args[] = {argv[0], const_cast<char*>("/F3"), nullptr};
    InstallWidgetHooks();
    return RunSetup720(2, args);
  }

  QCoreApplication app(argc, argv);
  std::vector<double> times;
  long rss = -1;
  QString opened;
  for (int run = 0; run < 7; ++run) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SETUP720_HOME", home.path());
    env.insert("SETUP720_REGISTRY", home.path() + "/registry.ini");
    env.insert("XDG_RUNTIME_DIR", home.path());  // its own instance lock
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {"--child"});
    double shownMs = -1;
    QByteArray out;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
      if (!child.canReadLine() && !child.waitForReadyRead(30000)) break;
      while (child.canReadLine()) {
        const QByteArray line = child.readLine().trimmed();
        if (line == "shown" && shownMs < 0) shownMs = clock.nsecsElapsed() / 1e6;
        if (line.startsWith("rss ")) rss = line.mid(4).toLong();
        if (line.startsWith("opened ")) opened = QString::fromLatin1(line);
      }
    }
    child.waitForFinished(10000);
    if (shownMs < 0) {
      std::fprintf(stderr, "run %d: the main window was not shown\n%s\n", run,
                   child.readAllStandardError().constData());
      return 1;
    }
    times.push_back(shownMs);
  }
  std::sort(times.begin(), times.end());
  std::printf("start-up to the main window shown (offscreen), median of %zu: %.0f ms (min %.0f, max %.0f)\n",
              times.size(), times[times.size() / 2], times.front(), times.back());
  std::printf("%s; resident memory then: %.1f MB\n", qPrintable(opened), rss / 1024.0);

  const std::vector<long> rounds = MeasureRounds();
  if (rounds.empty()) return 1;
  std::printf("every window opened (reading from setup720-sim) and closed, %d rounds: resident memory "
              "after round 1 %.1f MB, round 2 %.1f MB, round %d %.1f MB; growth from round 1 %.2f MB, "
              "from round 2 %.2f MB\n",
              kRounds, rounds[0] / 1024.0, rounds[1] / 1024.0, kRounds, rounds.back() / 1024.0,
              (rounds.back() - rounds[0]) / 1024.0, (rounds.back() - rounds[1]) / 1024.0);
  return 0;
}
