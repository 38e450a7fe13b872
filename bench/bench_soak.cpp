// Station runs in a row over 8 simulators with random faults: silence from
// a random command on, a vanishing line, garbage, a bootloader that stops
// at a random step, or none. Every run must end, every port's result must
// be right for its fault (a fault fails its port, no fault succeeds), no
// file may be left half-written, and after each run every line that is
// still there works again once its faults are off.
//   bench_soak [SECONDS]   (default 600)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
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

constexpr int kPorts = 8;

class Sim {
 public:
  Sim(const QString& home, int com, const QStringList& more) {
    process_.start(SETUP720_SIM_PATH, QStringList{"--quiet", "--register", QString::number(com), "--home", home,
                                                  "--erase-ms", "200"} + more);
    process_.waitForReadyRead(5000);
  }
  ~Sim() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }
  bool Alive() const { return process_.state() == QProcess::Running; }
  void FaultsOff() {
    if (!Alive()) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000) {
      while (process_.canReadLine())
        if (process_.readLine().trimmed() == "FAULTS OFF") return;
      if (!process_.waitForReadyRead(50) && !Alive()) return;
    }
  }

 private:
  QProcess process_;
};

struct Result {
  int exit = -1;
  QJsonObject json;
  bool hung = false;
};

Result Cli(const QString& home, const QStringList& arguments, int limitMs) {
  QProcess cli;
  PrepareCli(cli, home);
  cli.start(SETUP720_CLI_PATH, arguments);
  Result result;
  if (!cli.waitForFinished(limitMs)) {
    result.hung = true;
    cli.kill();
    cli.waitForFinished(3000);
    return result;
  }
  result.exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  result.json = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  std::mt19937 random(20261213);

  QTemporaryDir home;
  const QByteArray image = BenchProgramImage(64);
  WriteWholeFile(home.path() + "/orx720nt.h20", image);
  WriteWholeFile(home.path() + "/orx720nt.bin", QByteArray(256, '\x5A'));

  int runs = 0, faults = 0, hangs = 0, wrong = 0, halfWritten = 0, notRecovered = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < seconds * 1000LL) {
    std::vector<std::unique_ptr<Sim>> sims;
    std::vector<bool> faulty;
    QStringList faultNames;
    for (int com = 1; com <= kPorts; ++com) {
      QStringList fault;
      switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 1:  // silent from a random command on
          fault = {"--silent", "--fault-after", QString::number(std::uniform_int_distribution<int>(0, 3)(random))};
          break;
        case 2:  // the line vanishes
          fault = {"--vanish-after-lines", QString::number(std::uniform_int_distribution<int>(1, 4)(random))};
          break;
        case 3:  // garbage from a random command on
          fault = {"--garbage", "--seed", QString::number(runs * 10 + com), "--fault-after",
                   QString::number(std::uniform_int_distribution<int>(0, 3)(random))};
          break;
        case 4:  // the bootloader stops at a random step
          fault = {"--boot-stop", QString::number(std::uniform_int_distribution<int>(1, 6)(random))};
          break;
        default:
          break;
      }
      faulty.push_back(!fault.isEmpty());
      faultNames << (fault.isEmpty() ? QStringLiteral("no fault") : fault.join(' '));
      faults += !fault.isEmpty();
      sims.push_back(std::make_unique<Sim>(home.path(), com, fault));
    }
    const Result run = Cli(home.path(), {"--json", "--port", "1-8", "upload", "--hex", "orx720nt.h20"}, 180000);
    ++runs;
    if (run.hung) {
      ++hangs;
      std::printf("run %d: no end within 180 s\n", runs);
      continue;
    }
    const QJsonArray results = run.json["results"].toArray();
    for (int i = 0; i < kPorts; ++i) {
      const QJsonObject entry = results[i].toObject();
      const bool ok = entry["ok"].toBool();
      if (ok == faulty[static_cast<size_t>(i)] || entry["port"].toInt() != i + 1) {
        ++wrong;
        std::printf("run %d: COM%d (%s) %s, expected %s: %s\n", runs, i + 1, qPrintable(faultNames[i]),
                    ok ? "ok" : "failed", faulty[static_cast<size_t>(i)] ? "a failure" : "success",
                    qPrintable(entry["error"].toString().section('\n', 0, 0)));
      }
    }
    // QSaveFile leaves its temporary files only when a write was torn.
    for (const QString& name : QDir(home.path()).entryList(QDir::Files))
      if (name.contains(".new") || name.startsWith(".") || name.contains("XXXX") || name.endsWith(".tmp")) {
        ++halfWritten;
        std::printf("run %d: left behind: %s\n", runs, qPrintable(name));
      }
    // The lines that are still there work again once their faults are off.
    QStringList alive;
    for (int i = 0; i < kPorts; ++i) {
      sims[static_cast<size_t>(i)]->FaultsOff();
      if (sims[static_cast<size_t>(i)]->Alive()) alive << QString::number(i + 1);
    }
    if (!alive.isEmpty()) {
      const Result again = Cli(home.path(), {"--json", "--port", alive.join(',') + (alive.size() == 1 ? "-" + alive[0] : ""), "ident"}, 60000);
      if (again.exit != 0) {
        ++notRecovered;
        std::printf("run %d: ident after the faults: exit %d\n", runs, again.exit);
        for (const QJsonValue& value : again.json["results"].toArray()) {
          const QJsonObject entry = value.toObject();
          const int port = entry["port"].toInt();
          if (!entry["ok"].toBool())
            std::printf("  COM%d (%s): %s\n", port, qPrintable(faultNames.value(port - 1)),
                        qPrintable(entry["error"].toString().section('\n', 0, 0)));
        }
      }
    }
  }
  std::printf("%d station runs in %.0f s over %d simulators: %d faults injected, %d hangs, %d wrong results, "
              "%d half-written files, %d lines that did not work again\n",
              runs, clock.elapsed() / 1000.0, kPorts, faults, hangs, wrong, halfWritten, notRecovered);
  return hangs || wrong || halfWritten || notRecovered ? 1 : 0;
}
