// A station run of setup720-cli over several setup720-sim (--paced: both
// directions at the line rate): the wall time of N ports at once against
// one port, find --all among silent ports against one silent port, and the
// CPU the whole station (the parent and its children) uses while the
// transfers wait on the line.
#include <sys/resource.h>
#include <sys/time.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bench_cli.h"
#include "bench_image.h"
#include "upload/image_files.h"
#include "util/files.h"

namespace {

class Sim {
 public:
  Sim(const QString& home, int com, const QStringList& more) {
    process_.start(SETUP720_SIM_PATH, QStringList{"--quiet", "--register", QString::number(com), "--home", home} + more);
    process_.waitForReadyRead(5000);
  }
  ~Sim() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }

 private:
  QProcess process_;
};

double CpuSecondsOfChildren() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct Run {
  int exit = -1;
  double wallMs = 0;
  double cpuMs = 0;  // the station and every child it waited for
};

Run Cli(const QString& home, const QStringList& arguments) {
  QProcess cli;
  PrepareCli(cli, home);
  const double cpu = CpuSecondsOfChildren();
  QElapsedTimer clock;
  clock.start();
  cli.start(SETUP720_CLI_PATH, arguments);
  cli.waitForFinished(600000);
  Run run;
  run.wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  run.cpuMs = (CpuSecondsOfChildren() - cpu) * 1000;
  run.exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  if (run.exit != 0) std::fprintf(stderr, "%s", cli.readAllStandardError().constData());
  return run;
}

QString PortList(int n) { return n == 1 ? QStringLiteral("1-1") : QStringLiteral("1-%1").arg(n); }

Run Station(int ports, const QStringList& command, const QStringList& simOptions, const QString& imageDir) {
  QTemporaryDir home;
  if (!imageDir.isEmpty()) {
    for (const QString& name : QDir(imageDir).entryList(QDir::Files)) QFile::copy(imageDir + "/" + name, home.path() + "/" + name);
  }
  QDir(home.path()).mkpath("out");
  std::vector<std::unique_ptr<Sim>> sims;
  for (int com = 1; com <= ports; ++com) sims.push_back(std::make_unique<Sim>(home.path(), com, simOptions));
  return Cli(home.path(), QStringList{"--quiet", "--port", PortList(ports)} + command);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  std::printf("eeprom read on paced simulators, all at once\n");
  std::printf("%6s %10s %10s %12s\n", "ports", "wall ms", "/ 1 port", "CPU % core");
  double one = 0;
  for (const int n : {1, 4, 8}) {
    const Run run = Station(n, {"eeprom", "read", "out/{port}.dat"}, {"--paced"}, {});
    if (n == 1) one = run.wallMs;
    std::printf("%6d %10.0f %10.3f %12.2f%s\n", n, run.wallMs, run.wallMs / one, 100 * run.cpuMs / run.wallMs,
                run.exit == 0 ? "" : "  FAILED");
  }

  // The benchmark image of bench_upload: 2100 records and a 64 KB data set.
  QTemporaryDir images;
  const QByteArray image = BenchProgramImage(2100);
  const QByteArray dataSet = BenchDataSet();
  WriteWholeFile(images.path() + "/orx720nt_1_05.h20", image);
  WriteWholeFile(images.path() + "/orx720nt_1_05.bin", dataSet);
  // Unpaced: a pseudo-terminal reports none of the bytes it buffers as the
  // host's transmit queue, so over a paced simulator the upload runs ahead
  // of the line and the bootloader's result times out (bench_upload paces
  // through a queue of its own, which setup720-cli does not have).
  std::printf("\nupload of the benchmark image on unpaced simulators, all at once\n");
  std::printf("%6s %10s %10s %12s\n", "ports", "wall ms", "/ 1 port", "CPU % core");
  for (const int n : {1, 4}) {
    const Run run = Station(n, {"upload", "--hex", "orx720nt_1_05.h20"}, {"--erase-ms", "300"}, images.path());
    if (n == 1) one = run.wallMs;
    std::printf("%6d %10.0f %10.3f %12.2f%s\n", n, run.wallMs, run.wallMs / one, 100 * run.cpuMs / run.wallMs,
                run.exit == 0 ? "" : "  FAILED");
  }

  // A longer transfer, so that the start of nine processes weighs less
  // than the waiting: the fuel table read on 8 paced simulators.
  std::printf("\nCPU of the station (parent and children) while 8 transfers wait on the line\n");
  {
    const Run run = Station(8, {"fuel", "read", "out/{port}.bin"}, {"--paced"}, {});
    std::printf("fuel read on 8 paced simulators: wall %.0f ms, CPU %.0f ms, %.2f %% of one core%s\n", run.wallMs,
                run.cpuMs, 100 * run.cpuMs / run.wallMs, run.exit == 0 ? "" : "  FAILED");
  }

  std::printf("\nfind --all: one instrument among 15 silent ports\n");
  {
    QTemporaryDir home;
    std::vector<std::unique_ptr<Sim>> sims;
    for (int com = 1; com <= 16; ++com)
      sims.push_back(std::make_unique<Sim>(home.path(), com, com == 9 ? QStringList{} : QStringList{"--silent"}));
    const Run silent = Cli(home.path(), {"--quiet", "--port", "1", "test"});
    const Run all = Cli(home.path(), {"--quiet", "find", "--all"});
    std::printf("one silent port (test): %.0f ms; find --all over 16 ports: %.0f ms (exit %d); ratio %.3f\n",
                silent.wallMs, all.wallMs, all.exit, all.wallMs / silent.wallMs);
  }
  return 0;
}
