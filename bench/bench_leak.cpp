// One long-running process as the window program's core runs it (TGlb over
// PosixSerialBackend and QtEventPump, no windows): exchanges in a row
// against two simulators, one healthy and one that answers garbage, with a
// line that vanishes now and then (the simulator restarted behind a new
// pseudo-terminal). Open file descriptors and resident memory after the
// first 100 exchanges and after the last must be the same.
//   bench_leak [EXCHANGES]   (default 5000)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "bench_sim.h"
#include "link/glb.h"
#include "link/posix_serial.h"
#include "link/pump.h"

namespace {

int OpenDescriptors() { return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

double ResidentMb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}


}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 5000;
  auto healthy = std::make_unique<BenchSim>(QStringList{"--quiet"});
  // Answers its first 3 lines, then garbage: every exchange with it fails.
  auto garbling = std::make_unique<BenchSim>(QStringList{"--quiet", "--garbage", "--fault-after", "3"});

  QtEventPump pump;
  auto owned = std::make_unique<PosixSerialBackend>(ComPortMap({{1, healthy->Path()}, {2, garbling->Path()}}));
  PosixSerialBackend* backend = owned.get();
  TGlb glb(&pump, std::move(owned));
  Glb = &glb;

  int ok = 0, failed = 0, vanished = 0;
  int fdsAt100 = 0;
  double rssAt100 = 0;
  QElapsedTimer clock;
  clock.start();
  QByteArray buffer(16, '\0');
  for (int i = 1; i <= total; ++i) {
    // Every 500th exchange: the healthy line vanishes (pulled cable) and a
    // new one takes its number.
    if (i % 500 == 0) {
      healthy.reset();
      glb.ComPort = 1;
      if (glb.ReadParameterBlock(0, 16, buffer)) ++ok; else ++failed;
      healthy = std::make_unique<BenchSim>(QStringList{"--quiet"});
      backend->SetMap(ComPortMap({{1, healthy->Path()}, {2, garbling->Path()}}));
      ++vanished;
    } else {
      glb.ComPort = i % 5 == 0 ? 2 : 1;
      if (glb.ReadParameterBlock(0, 16, buffer)) ++ok; else ++failed;
    }
    // The levels on the way show growth that goes on from a level that settles.
    if (i % 500 == 0)
      std::fprintf(stderr, "%d exchanges, %.0f s: %d descriptors, %.2f MB\n", i, clock.elapsed() / 1000.0,
                   OpenDescriptors(), ResidentMb());
    if (i == 100) {
      fdsAt100 = OpenDescriptors();
      rssAt100 = ResidentMb();
    }
  }
  const int fdsAtEnd = OpenDescriptors();
  const double rssAtEnd = ResidentMb();
  std::printf("%d exchanges in %.1f s: %d answered, %d failed, %d vanished lines\n", total,
              clock.elapsed() / 1000.0, ok, failed, vanished);
  std::printf("open descriptors: after 100 %d, after %d %d\n", fdsAt100, total, fdsAtEnd);
  std::printf("resident memory: after 100 %.2f MB, after %d %.2f MB\n", rssAt100, total, rssAtEnd);
  Glb = nullptr;
  return 0;
}
