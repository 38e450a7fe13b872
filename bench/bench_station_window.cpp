// The station window's own load: the window (this process, offscreen) runs
// the command line's station over 8 paced setup720-sim, each reading its
// fuel table, so 8 transfers wait on the line while their progress comes in
// as events and the tiles redraw. Reported: the CPU of this process (the
// window alone) as a share of one core over that time, and the wall time.
#include <sys/resource.h>
#include <sys/time.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_sim.h"
#include "station/station_window.h"

namespace {


double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

int Count(const StationEngine& engine, TileState state) {
  int n = 0;
  for (const auto& [slot, status] : engine.Slots()) n += status.state == state;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("SETUP720_HOME", home.path().toLocal8Bit());
  qputenv("SETUP720_REGISTRY", (home.path() + "/reg.ini").toLocal8Bit());
  QApplication app(argc, argv);
  QDir(home.path()).mkpath("out");

  constexpr int kSlots = 8;
  std::vector<std::unique_ptr<BenchSim>> sims;
  QByteArray ini = "[STATION]\r\n";
  for (int n = 1; n <= kSlots; ++n) {
    sims.push_back(std::make_unique<BenchSim>(QStringList{"--quiet", "--paced", "--latency", "20"}));
    const QString slot = home.path() + QStringLiteral("/slot%1").arg(n);
    if (sims.back()->Path().isEmpty() || !QFile::link(sims.back()->Path(), slot)) {
      std::fprintf(stderr, "no simulator for slot %d\n", n);
      return 1;
    }
    ini += "Slot" + QByteArray::number(n) + "=" + slot.toUtf8() + "\r\n";
  }
  QFile file(home.path() + "/Setup720.INI");
  if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size()) return 1;
  file.close();

  TFormStation window;
  window.Engine().SetCommand(SETUP720_CLI_PATH,
                             {"--port", "slots", "--watch", "--events", "fuel", "read", home.path() + "/out/{port}.bin"});
  window.resize(1920, 1080);
  window.show();
  app.processEvents();

  // Measured while all 8 transfers run: from the moment the last one
  // started to the moment the first one ends.
  QElapsedTimer clock;
  clock.start();
  QElapsedTimer steady;
  double cpu = 0;
  double steadyMs = 0, steadyCpuMs = 0;
  window.BtStart->click();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const int running = Count(window.Engine(), TileState::Running);
    const int ended = Count(window.Engine(), TileState::Ok) + Count(window.Engine(), TileState::Failed);
    if (!steady.isValid() && running == kSlots) {
      steady.start();
      cpu = CpuSeconds(RUSAGE_SELF);
    } else if (steady.isValid() && steadyMs == 0 && running < kSlots) {
      steadyMs = static_cast<double>(steady.nsecsElapsed()) / 1e6;
      steadyCpuMs = (CpuSeconds(RUSAGE_SELF) - cpu) * 1000;
    }
    if (ended == kSlots || clock.elapsed() > 300000) app.quit();
  });
  poll.start(50);
  app.exec();
  const double wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const int ok = Count(window.Engine(), TileState::Ok);

  std::printf("station window over 8 paced simulators (fuel read each, answers 20 ms late, 1920 x 1080)\n");
  std::printf("all 8 transferring for %.0f ms: window CPU %.0f ms = %.2f %% of one core; whole run %.0f ms, %d of %d OK\n",
              steadyMs, steadyCpuMs, steadyMs > 0 ? 100 * steadyCpuMs / steadyMs : 0.0, wallMs, ok, kSlots);
  window.Engine().Shutdown(10000);
  return ok == kSlots ? 0 : 1;
}
