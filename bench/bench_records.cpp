// Production records: the time one record costs a run (open the target,
// store, look at the spool: what every setup720-cli run does at its end),
// and eight processes of a station writing 1,000 records each at once.
// SQLite in a temp folder always; PostgreSQL when SETUP720_TEST_POSTGRES
// names a server (scripts/pg_cluster.sh start).
//
//   bench_records                 both parts
//   bench_records --writer TARGET SPOOL TAG COUNT   one writing process
#include <algorithm>
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "production/record_store.h"

namespace {

// The parallel part expects kWriters × kPerWriter = 8 × 1000 = 8000 records in its store.
constexpr int kSingle = 200;
constexpr int kWriters = 8;
constexpr int kPerWriter = 1000;

// Only i varies between records: i = 42 gives serial number 2009020042 and "KRAB-0042", and i %
// 10000 keeps the text at four digits, so i = 12345 gives "KRAB-2345".
ProductionRecord Sample(const QString& station, int i) {
  ProductionRecord r = ProductionRecord::Begin();
  r.program = "bench_records";
  r.station = station;
  r.operatorName = "bench";
  r.port = 3;
  r.device = "/dev/ttyUSB0";
  r.identity = "ORX 720 V3.21";
  r.serialNumber = 2009020000 + i;
  r.serialText = QStringLiteral("KRAB-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
  r.command = "upload";
  r.options = {"upload", "--hex", "/fw/orx720nt.h20"};
  r.files = {{"program image", "/fw/orx720nt.h20", QString(64, u'a')},
             {"data set", "/fw/orx720nt.bin", QString(64, u'b')},
             {"user data image", "/home/line/Userorx720nt.bin", QString(64, u'c')}};
  r.result = "ok";
  return r;
}

// The child's arguments are target, spool path, station tag and count; it exits 2 when the target
// does not parse, 1 at the first record not stored, and 0 when all were stored.
int Writer(const QStringList& args) {
  QString error;
  const auto target = ParseRecordTarget(args[0], &error);
  if (!target) return 2;
  const int count = args[3].toInt();
  for (int i = 0; i < count; ++i) {
    const RecordWriteOutcome outcome = WriteRecord(*target, args[1], Sample(args[2], i));
    if (!outcome.stored) {
      std::fprintf(stderr, "%s %d: %s\n", qPrintable(args[2]), i, qPrintable(outcome.error));
      return 1;
    }
  }
  return 0;
}

// A fresh database on the server for this run.
QString FreshPostgres(const QString& server) {
  QUrl url(server);
  // Id128 gives hex digits only, so the name can go unquoted into CREATE DATABASE.
  const QString name = "bench" + QUuid::createUuid().toString(QUuid::Id128);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench-admin");
    const QUrlQuery parameters(url);
    // A "host" query item takes precedence over the URL's host; the port falls back to 5432.
    db.setHostName(parameters.hasQueryItem("host") ? parameters.queryItemValue("host") : url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    // mid(1) drops the leading slash of the URL path to get the database to connect to for the
    // CREATE.
    db.setDatabaseName(url.path().mid(1));
    if (!db.open() || !QSqlQuery(db).exec("CREATE DATABASE " + name)) return {};
  }
  // The inner block has already ended db's scope, so no handle to the connection is left when it
  // is removed.
  QSqlDatabase::removeDatabase("bench-admin");
  // Same server and credentials, now pointing at the new database.
  url.setPath("/" + name);
  return url.toString();
}

void Single(const QString& label, const QString& targetText, const QString& spool) {
  QString error;
  const auto target = ParseRecordTarget(targetText, &error);
  std::vector<double> ms;
  for (int i = 0; i < kSingle; ++i) {
    QElapsedTimer clock;
    clock.start();
    const RecordWriteOutcome outcome = WriteRecord(*target, spool, Sample("single", i));
    ms.push_back(clock.nsecsElapsed() / 1e6);
    if (!outcome.stored) {
      std::printf("%s: record %d not stored: %s\n", qPrintable(label), i, qPrintable(outcome.error));
      return;
    }
  }
  // With 200 sorted times the median is ms[100] and the 95th percentile ms[190].
  std::sort(ms.begin(), ms.end());
  std::printf("%-10s one record per run, %d runs: median %.2f ms, 95th %.2f ms, max %.2f ms\n", qPrintable(label),
              kSingle, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
}

void Parallel(const QString& label, const QString& targetText, const QString& folder) {
  QElapsedTimer clock;
  clock.start();
  QList<QProcess*> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Each writer is this program itself in --writer mode; its stderr is forwarded so a failing
    // record's message shows here.
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {"--writer", targetText, folder + QStringLiteral("/spool%1.db").arg(w), QStringLiteral("w%1").arg(w),
              QString::number(kPerWriter)});
    writers << p;
  }
  int failed = 0;
  for (QProcess* p : writers) {
    p->waitForFinished(-1);
    // A nonzero exit code or a crash adds one to failed.
    failed += p->exitCode() != 0 || p->exitStatus() != QProcess::NormalExit;
    delete p;
  }
  // The time includes starting the eight processes and waiting for the slowest.
  const double seconds = clock.nsecsElapsed() / 1e9;
  QString error;
  const auto store = RecordStore::Open(*ParseRecordTarget(targetText, &error), &error);
  QStringList ids;
  int files = 0;
  if (store)
    for (const ProductionRecord& r : store->Find({}, &error).value_or(QList<ProductionRecord>())) {
      // Only writer stations, tagged w0 to w7, are counted as stored.
      if (r.station.startsWith(u'w')) ids << r.id;
      files += r.files.size();
    }
  // Fewer distinct ids than stored records means two records got the same id.
  const qsizetype distinct = QSet<QString>(ids.begin(), ids.end()).size();
  std::printf("%-10s %d processes x %d records at once: %.1f s (%.0f records/s), %lld stored of %d, %lld distinct ids, "
              "%d writers failed\n",
              qPrintable(label), kWriters, kPerWriter, seconds, kWriters * kPerWriter / seconds,
              static_cast<long long>(ids.size()), kWriters * kPerWriter, static_cast<long long>(distinct), failed);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  // Exactly five arguments with "--writer" first select the child mode; anything else runs the
  // benchmark.
  if (args.size() == 5 && args[0] == "--writer") return Writer(args.mid(1));

  QTemporaryDir dir;
  Single("SQLite", "sqlite:" + dir.filePath("single.db"), dir.filePath("spool.db"));
  Parallel("SQLite", "sqlite:" + dir.filePath("parallel.db"), dir.path());
  const QString server = qEnvironmentVariable("SETUP720_TEST_POSTGRES");
  if (server.isEmpty()) {
    std::printf("PostgreSQL: SETUP720_TEST_POSTGRES is not set (scripts/pg_cluster.sh start)\n");
    return 0;
  }
  // Each part gets its own database, so the parallel count sees only its own 8000 records.
  const QString single = FreshPostgres(server);
  const QString parallel = FreshPostgres(server);
  if (single.isEmpty() || parallel.isEmpty()) {
    std::printf("PostgreSQL: cannot reach %s\n", qPrintable(server));
    return 1;
  }
  Single("PostgreSQL", single, dir.filePath("spool.db"));
  Parallel("PostgreSQL", parallel, dir.path());
  return 0;
}
