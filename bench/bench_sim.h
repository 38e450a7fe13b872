#pragma once
// A setup720-sim of the benchmarks, on a pseudo-terminal of its own: its
// path is the "PTY" line it prints first. Ended with the object.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

class BenchSim {
 public:
  explicit BenchSim(const QStringList& arguments) {
    process_.start(SETUP720_SIM_PATH, arguments);
    process_.waitForStarted(5000);
    QElapsedTimer waited;
    waited.start();
    while (!process_.canReadLine() && waited.elapsed() < 5000) process_.waitForReadyRead(100);
    const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (line.startsWith(QLatin1String("PTY "))) path_ = line.mid(4);
  }
  ~BenchSim() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }
  BenchSim(const BenchSim&) = delete;
  BenchSim& operator=(const BenchSim&) = delete;
  QString Path() const { return path_; }

 private:
  QProcess process_;
  QString path_;
};
