// Production records against the real databases: an SQLite file and a
// PostgreSQL server (SETUP720_TEST_POSTGRES, started by test.sh). The same
// behaviour is asked of both.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "production/record_store.h"
#include "test_support.h"

namespace {

enum class Backend { Sqlite, Postgres };

// A database of its own for one test: a file in a temp folder, or a fresh
// database on the test server, dropped at the end.
class TestDatabase {
 public:
  explicit TestDatabase(Backend backend) : backend_(backend) {
    if (backend == Backend::Sqlite) {
      target_ = "sqlite:" + dir_.File("records.db");
      return;
    }
    const QString server = qEnvironmentVariable("SETUP720_TEST_POSTGRES");
    name_ = "t" + QUuid::createUuid().toString(QUuid::Id128);
    QUrl url(server);
    admin_ = Admin(url);
    if (!admin_.isEmpty()) {
      QSqlDatabase db = QSqlDatabase::database(admin_);
      QSqlQuery query(db);
      if (!query.exec("CREATE DATABASE " + name_)) error_ = query.lastError().text();
    }
    url.setPath("/" + name_);
    target_ = url.toString();
  }
  ~TestDatabase() {
    if (admin_.isEmpty()) return;
    {
      QSqlQuery query(QSqlDatabase::database(admin_));
      query.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    QSqlDatabase::removeDatabase(admin_);
  }
  QString Target() const { return target_; }
  QString Error() const { return error_; }
  QString Spool() const { return dir_.File("Setup720-records-spool.db"); }
  QString Folder() const { return dir_.Path(); }
  RecordTarget Parsed() const {
    QString error;
    return *ParseRecordTarget(target_, &error);
  }

 private:
  QString Admin(const QUrl& url) {
    const QString connection = "admin-" + name_;
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
    const QUrlQuery parameters(url);
    db.setHostName(parameters.hasQueryItem("host") ? parameters.queryItemValue("host") : url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
    if (!db.open()) {
      error_ = "cannot reach the test server " + url.toString() + ": " + db.lastError().text();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(connection);
      return {};
    }
    return connection;
  }

  Backend backend_;
  TempDir dir_;
  QString name_;
  QString admin_;
  QString target_;
  QString error_;
};

ProductionRecord Sample(const QString& serial, const QString& station, int exit, const QString& firmwareSha,
                        const QDateTime& started) {
  ProductionRecord r = ProductionRecord::Begin();
  r.started = started;
  r.ended = started.addMSecs(2500);
  r.program = "setup720-cli";
  r.station = station;
  r.operatorName = "anna";
  r.slot = 2;
  r.port = 3;
  r.device = "/dev/ttyUSB0";
  r.usbSerial = "0001";
  r.identity = "ORX 720 V3.21";
  r.serialText = serial;
  r.serialNumber = 2009020042;
  r.command = "upload";
  r.options = {"upload", "--hex", "/fw/orx720nt.h20", "--port", "3"};
  r.files = {{"program image", "/fw/orx720nt.h20", firmwareSha}, {"data set", "/fw/orx720nt.bin", QString(64, u'b')}};
  r.deviceType = 5;
  r.optionBits = "0,4,7";
  r.lists = "display 1: 1 2 3; print: 4";
  r.result = exit ? "failed" : "ok";
  r.exitCode = exit;
  r.error = exit ? "Fehler 3" : "";
  return r;
}

QStringList Ids(const QList<ProductionRecord>& records) {
  QStringList ids;
  for (const ProductionRecord& r : records) ids << r.id;
  return ids;
}

QList<ProductionRecord> All(RecordStore& store) {
  QString error;
  const auto records = store.Find({}, &error);
  EXPECT_TRUE(records.has_value()) << error.toStdString();
  return records.value_or(QList<ProductionRecord>());
}

class Records : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Postgres && qEnvironmentVariableIsEmpty("SETUP720_TEST_POSTGRES"))
      GTEST_SKIP() << "SETUP720_TEST_POSTGRES is not set (./test.sh starts a server and sets it)";
    db_ = std::make_unique<TestDatabase>(GetParam());
    // A server that was promised but cannot be reached is a failure, not a skip.
    ASSERT_TRUE(db_->Error().isEmpty()) << db_->Error().toStdString();
  }
  std::unique_ptr<RecordStore> Open() {
    QString error;
    auto store = RecordStore::Open(db_->Parsed(), &error);
    EXPECT_TRUE(store) << error.toStdString();
    return store;
  }
  std::unique_ptr<TestDatabase> db_;
};

}  // namespace

TEST_P(Records, ARecordReadsBackAsWrittenAndIsStoredOnceHoweverOftenItIsSent) {
  auto store = Open();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->SchemaVersion(), kRecordSchemaVersion);
  const ProductionRecord record =
      Sample("KRAB-0042", "line-1", 1, QString(64, u'a'), QDateTime::fromString("2026-03-01T08:00:00.125Z", Qt::ISODateWithMs));
  QString error;
  bool added = false;
  ASSERT_TRUE(store->Add(record, &error, &added)) << error.toStdString();
  EXPECT_TRUE(added);
  ProductionRecord changed = record;
  changed.result = "ok";  // a second send never changes what is stored
  ASSERT_TRUE(store->Add(changed, &error, &added)) << error.toStdString();
  EXPECT_FALSE(added);
  const QList<ProductionRecord> all = All(*store);
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0], record) << QJsonDocument(all[0].ToJson()).toJson().toStdString();
  // A second connection (another run) finds the tables there and the same record.
  auto again = Open();
  ASSERT_TRUE(again);
  EXPECT_EQ(All(*again), all);
}

TEST_P(Records, EightProcessesWritingAtOnceLoseNothingAndStoreNothingTwice) {
  constexpr int kWriters = 8, kCount = 40, kShared = 5;
  QList<QProcess*> writers;
  for (int w = 0; w < kWriters; ++w) {
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(SETUP720_RECORD_WRITER_PATH, {db_->Target(), db_->Spool(), QStringLiteral("writer%1").arg(w),
                                                 QString::number(kCount), QString::number(kShared)});
    writers << process;
  }
  for (QProcess* process : writers) {
    EXPECT_TRUE(process->waitForFinished(120000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    delete process;
  }
  auto store = Open();
  ASSERT_TRUE(store);
  const QList<ProductionRecord> all = All(*store);
  const QStringList ids = Ids(all);
  EXPECT_EQ(all.size(), kWriters * (kCount - kShared) + kShared);
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
  for (int w = 0; w < kWriters; ++w) {
    QString error;
    RecordQuery query;
    query.station = QStringLiteral("writer%1").arg(w);
    EXPECT_EQ(store->Find(query, &error)->size(), kCount - kShared) << query.station.toStdString();
  }
  for (const ProductionRecord& r : all) EXPECT_EQ(r.files.size(), 1) << r.id.toStdString();
  EXPECT_FALSE(QFile::exists(db_->Spool())) << "nothing was spooled";
}

TEST_P(Records, AnUnreachableTargetSpoolsAndTheNextRunOrAFlushSendsEachRecordOnce) {
  // The target this run was given has gone: a missing folder, a server that is not there.
  RecordTarget gone = db_->Parsed();
  if (gone.kind == RecordTarget::Kind::Sqlite)
    gone.path = db_->Folder() + "/unmounted/records.db";
  else
    gone.host = db_->Folder() + "/no-server";
  const QDateTime t0 = QDateTime::fromString("2026-03-01T08:00:00Z", Qt::ISODate);
  const ProductionRecord a = Sample("KRAB-0001", "line-1", 0, QString(64, u'a'), t0);
  const ProductionRecord b = Sample("KRAB-0002", "line-1", 1, QString(64, u'a'), t0.addSecs(60));
  for (const ProductionRecord& r : {a, b}) {
    const RecordWriteOutcome outcome = WriteRecord(gone, db_->Spool(), r);
    EXPECT_FALSE(outcome.stored);
    EXPECT_TRUE(outcome.spooled) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.error.isEmpty());
  }
  RecordFlushOutcome flush = FlushRecordSpool(gone, db_->Spool());
  EXPECT_FALSE(flush.error.isEmpty());
  EXPECT_EQ(flush.left, 2);

  // A copy of the spool as it was: the same records sent a second time.
  const QString copy = db_->Folder() + "/spool-copy.db";
  ASSERT_TRUE(QFile::copy(db_->Spool(), copy));
  for (const char* suffix : {"-wal", "-shm"})
    if (QFile::exists(db_->Spool() + suffix)) QFile::copy(db_->Spool() + suffix, copy + suffix);

  // The next run that reaches the target sends them with its own record.
  const ProductionRecord c = Sample("KRAB-0003", "line-2", 0, QString(64, u'c'), t0.addSecs(120));
  const RecordWriteOutcome next = WriteRecord(db_->Parsed(), db_->Spool(), c);
  EXPECT_TRUE(next.stored) << next.error.toStdString();
  EXPECT_EQ(next.flushed, 2);
  flush = FlushRecordSpool(db_->Parsed(), db_->Spool());
  EXPECT_TRUE(flush.error.isEmpty()) << flush.error.toStdString();
  EXPECT_EQ(flush.sent, 0);
  EXPECT_EQ(flush.left, 0);

  // The old copy flushed on demand: every record is there already.
  flush = FlushRecordSpool(db_->Parsed(), copy);
  EXPECT_TRUE(flush.error.isEmpty()) << flush.error.toStdString();
  EXPECT_EQ(flush.sent, 0);
  EXPECT_EQ(flush.left, 0);

  auto store = Open();
  ASSERT_TRUE(store);
  const QList<ProductionRecord> all = All(*store);
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  EXPECT_EQ(all[2], c);
}

TEST_P(Records, QueriesBySerialFirmwareTimeStationAndFailure) {
  auto store = Open();
  ASSERT_TRUE(store);
  const QString fw1(64, u'1'), fw2(64, u'2');
  const QDateTime t0 = QDateTime::fromString("2026-03-01T08:00:00Z", Qt::ISODate);
  const QList<ProductionRecord> records = {
      Sample("KRXE-4711", "line-1", 1, fw1, t0),                 // failed upload
      Sample("KRXE-4711", "line-1", 0, fw1, t0.addSecs(300)),    // the retest that passed
      Sample("KRXE-4712", "line-2", 0, fw2, t0.addDays(1)),
      Sample("KRXE-4713", "line-2", 3, fw2, t0.addDays(2)),
  };
  QString error;
  // Stored out of order: the answers come oldest first all the same.
  for (const int i : {2, 0, 3, 1}) ASSERT_TRUE(store->Add(records[i], &error)) << error.toStdString();
  const auto query = [](auto set) {
    RecordQuery q;
    set(q);
    return q;
  };
  const struct {
    const char* name;
    RecordQuery query;
    QList<int> expected;
  } cases[] = {
      {"all", {}, {0, 1, 2, 3}},
      {"serial", query([](RecordQuery& q) { q.serial = "KRXE-4711"; }), {0, 1}},
      {"serial in other case", query([](RecordQuery& q) { q.serial = " krxe-4712 "; }), {2}},
      {"firmware", query([&](RecordQuery& q) { q.sha256 = fw2.toUpper(); }), {2, 3}},
      {"since", query([&](RecordQuery& q) { q.since = t0.addSecs(300); }), {1, 2, 3}},
      {"station", query([](RecordQuery& q) { q.station = "line-1"; }), {0, 1}},
      {"failed", query([](RecordQuery& q) { q.failedOnly = true; }), {0, 3}},
      {"failed with firmware", query([&](RecordQuery& q) { q.failedOnly = true; q.sha256 = fw1; }), {0}},
      {"nothing", query([](RecordQuery& q) { q.serial = "KRXE-9999"; }), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = store->Find(c.query, &error);
    ASSERT_TRUE(found.has_value()) << error.toStdString();
    QStringList expected;
    for (const int i : c.expected) expected << records[i].id;
    EXPECT_EQ(Ids(*found), expected);
    for (const ProductionRecord& r : *found) EXPECT_EQ(r.files.size(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Records, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

TEST(RecordTargets, TheTargetTextsAndWhatTheyMean) {
  QString error;
  auto sqlite = ParseRecordTarget("sqlite:/var/lib/line/records.db", &error);
  ASSERT_TRUE(sqlite);
  EXPECT_EQ(sqlite->kind, RecordTarget::Kind::Sqlite);
  EXPECT_EQ(sqlite->path, "/var/lib/line/records.db");
  auto plain = ParseRecordTarget("/var/lib/line/records.db", &error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->kind, RecordTarget::Kind::Sqlite);
  auto pg = ParseRecordTarget("postgresql://line:secret@db.factory:6543/records", &error);
  ASSERT_TRUE(pg);
  EXPECT_EQ(pg->kind, RecordTarget::Kind::Postgres);
  EXPECT_EQ(pg->host, "db.factory");
  EXPECT_EQ(pg->port, 6543);
  EXPECT_EQ(pg->user, "line");
  EXPECT_EQ(pg->password, "secret");
  EXPECT_EQ(pg->database, "records");
  EXPECT_FALSE(pg->text.contains("secret"));
  auto socket = ParseRecordTarget("postgresql://line@localhost/records?host=/run/postgresql", &error);
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->host, "/run/postgresql");
  EXPECT_EQ(socket->port, 5432);
  for (const char* bad : {"", "mysql://db/records", "postgresql://db.factory", "sqlite:"}) {
    error.clear();
    EXPECT_FALSE(ParseRecordTarget(bad, &error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
  }
}
