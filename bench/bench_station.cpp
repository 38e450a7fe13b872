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
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// The bytes a simulator has taken off the line (its --line-count file).
int64_t LineCount(const QString& path) {
  QFile file(path);
  int64_t count = 0;
  if (file.open(QIODevice::ReadOnly)) file.read(reinterpret_cast<char*>(&count), sizeof count);
  return count;
}

struct Upload {
  int exit = -1;
  double wallMs = 0;
  std::vector<double> phaseRatio;  // per port: record phase / its line-rate minimum
};

// An upload on N paced simulators, followed through --events: the record
// phase of each port from "Speicher gelöscht" to "Zeilen gesendet" as the
// events arrive, against the line time of the bytes its simulator took
// between them and the verdict.
Upload StationUpload(int ports, const QString& imageDir) {
  QTemporaryDir home;
  for (const QString& name : QDir(imageDir).entryList(QDir::Files)) QFile::copy(imageDir + "/" + name, home.path() + "/" + name);
  std::vector<std::unique_ptr<Sim>> sims;
  for (int com = 1; com <= ports; ++com)
    sims.push_back(std::make_unique<Sim>(home.path(), com,
                                         QStringList{"--paced", "--erase-ms", "300", "--line-count",
                                                     home.path() + QStringLiteral("/line%1").arg(com)}));
  QProcess cli;
  PrepareCli(cli, home.path());
  QElapsedTimer clock;
  clock.start();
  cli.start(SETUP720_CLI_PATH, QStringList{"--events", "--port", PortList(ports), "upload", "--hex", "orx720nt_1_05.h20"});
  std::vector<double> erasedAt(ports + 1, -1), sentAt(ports + 1, -1);
  std::vector<int64_t> countAtErased(ports + 1, 0);
  QByteArray pending;
  while (cli.state() != QProcess::NotRunning || cli.bytesAvailable() > 0) {
    cli.waitForReadyRead(50);
    pending += cli.readAllStandardOutput();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QJsonObject event = QJsonDocument::fromJson(pending.left(end)).object();
      pending.remove(0, end + 1);
      const int port = event.value("port").toInt();
      if (port < 1 || port > ports || event.value("event").toString() != QLatin1String("step")) continue;
      const QString step = event.value("step").toString();
      const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      if (step.contains(QStringLiteral("Speicher gel"))) {
        erasedAt[port] = now;
        countAtErased[port] = LineCount(home.path() + QStringLiteral("/line%1").arg(port));
      } else if (step.contains(QStringLiteral("Zeilen gesendet"))) {
        sentAt[port] = now;
      }
    }
  }
  Upload upload;
  upload.wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  upload.exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  if (upload.exit != 0) std::fprintf(stderr, "%s", cli.readAllStandardError().constData());
  for (int port = 1; port <= ports; ++port) {
    const int64_t bytes = LineCount(home.path() + QStringLiteral("/line%1").arg(port)) - countAtErased[port];
    const double minimumMs = bytes * 10.0 / 57600.0 * 1000.0;
    upload.phaseRatio.push_back(erasedAt[port] < 0 || sentAt[port] < 0 || bytes <= 0
                                    ? -1
                                    : (sentAt[port] - erasedAt[port]) / minimumMs);
  }
  return upload;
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
  std::printf("\nupload of the benchmark image on paced simulators, all at once\n");
  std::printf("%6s %10s %10s   %s\n", "ports", "wall ms", "/ 1 port", "record phase / line-rate minimum, per port");
  for (const int n : {1, 4}) {
    const Upload upload = StationUpload(n, images.path());
    if (n == 1) one = upload.wallMs;
    std::printf("%6d %10.0f %10.3f  ", n, upload.wallMs, upload.wallMs / one);
    for (const double ratio : upload.phaseRatio) std::printf(" %.3f", ratio);
    std::printf("%s\n", upload.exit == 0 ? "" : "  FAILED");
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
