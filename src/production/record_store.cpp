/*
 * Stores production records in SQLite or PostgreSQL, and keeps a local SQLite spool for records
 * the main store could not take. ParseRecordTarget turns the user's target text into a
 * RecordTarget. RecordStore::Open connects, tunes the connection and creates the tables; Add, Find
 * and RemoveSent then each work inside their own transaction on that connection. WriteRecord tries
 * the target first and falls back to the spool, and each record stored in the target also flushes
 * the spool into it, so records kept offline reach the target on a later good run. Records are
 * keyed by id, so one sent twice is stored once.
 */
#include "record_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Many processes of one station write at once: a writer waits this long for
// another one's transaction instead of failing.
constexpr int kSqliteBusyMilliseconds = 30000;
// Passed to libpq as connect_timeout, so an unreachable server fails a run after this many seconds
// instead of hanging it.
constexpr int kPostgresConnectSeconds = 5;
// Taken while the tables are created, so two stations starting on an empty
// database do not trip over each other.
constexpr qint64 kSchemaLockKey = 7200026;

// This column order is shared by the INSERT bind list in Add and the reading of values in Find. A
// column added here must be added at the same place in both.
const char* const kRecordColumns =
    "id, started, ended, program, station, operator, slot, port, device, usb_serial, identity, "
    "serial_text, serial_number, command, options, type, option_bits, lists, result, exit_code, error";

// Puts a table alias in front of each column: Columns("r.") gives "r.id, r.started, ...", and an
// empty prefix gives the bare list.
QString Columns(const QString& prefix) {
  QStringList columns = QString::fromLatin1(kRecordColumns).split(QStringLiteral(", "));
  for (QString& column : columns) column.prepend(prefix);
  return columns.join(QStringLiteral(", "));
}

// All times are stored as UTC ISO text with milliseconds, each the same width, so text comparison
// in started >= ? and ORDER BY started follow time order.
QString TimeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// Empty text is stored as a string-typed SQL NULL. Reading it back with toString gives an empty
// string again, so the round trip keeps the value.
QVariant Nullable(const QString& text) {
  return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}
template <typename T>
QVariant Nullable(const std::optional<T>& value) {
  // Bound as a 64-bit integer, so both drivers take it the same way; an absent value becomes a
  // typed NULL.
  return value ? QVariant(static_cast<qlonglong>(*value)) : QVariant(QMetaType::fromType<qlonglong>());
}

// Never returns empty, so callers always have something to show.
QString SqlError(const QSqlError& error) {
  const QString text = error.text().trimmed();
  return text.isEmpty() ? QStringLiteral("database error") : text;
}

// error must point somewhere, because it is written on failure without a check.
bool Exec(QSqlQuery& query, const QString& sql, QString* error) {
  if (query.exec(sql)) return true;
  *error = SqlError(query.lastError());
  return false;
}

// The conditions of a query over production_records r, with their values.
QString WhereClause(const RecordQuery& query, QVariantList* values) {
  // Each condition appends its value in the same order as its placeholder, and Find reuses this
  // one list for two queries. The serial is trimmed and upper-cased (" ab12 " becomes "AB12"), and
  // the hash is lower-cased to match FileSha256's output. An empty query gives no WHERE at all.
  QStringList conditions;
  if (!query.serial.isEmpty()) {
    conditions << "r.serial_text = ?";
    values->append(query.serial.trimmed().toUpper());
  }
  if (!query.sha256.isEmpty()) {
    conditions << "EXISTS (SELECT 1 FROM record_files f WHERE f.record_id = r.id AND f.sha256 = ?)";
    values->append(query.sha256.toLower());
  }
  if (query.since.isValid()) {
    conditions << "r.started >= ?";
    values->append(TimeText(query.since));
  }
  if (!query.station.isEmpty()) {
    conditions << "r.station = ?";
    values->append(query.station);
  }
  // failedOnly adds no bound value, because its test is a constant.
  if (query.failedOnly) conditions << "r.exit_code <> 0";
  return conditions.isEmpty() ? QString() : " WHERE " + conditions.join(" AND ");
}

// SQLite takes the write lock at the start (waiting for it as the busy
// time-out allows): a transaction that read first could not get it later
// once another process had written, and would fail at once.
bool Begin(QSqlDatabase& db, bool postgres, QString* error) {
  // PostgreSQL uses the driver's own transaction start.
  if (postgres) {
    if (db.transaction()) return true;
    *error = SqlError(db.lastError());
    return false;
  }
  QSqlQuery query(db);
  return Exec(query, QStringLiteral("BEGIN IMMEDIATE"), error);
}

// NULL stays absent; a stored 0 comes back as 0, not as absent.
std::optional<int> OptionalInt(const QVariant& value) {
  if (value.isNull()) return std::nullopt;
  return value.toInt();
}

}  // namespace

std::optional<RecordTarget> ParseRecordTarget(const QString& given, QString* error) {
  const QString text = given.trimmed();
  RecordTarget target;
  if (text.isEmpty()) {
    *error = QStringLiteral("no record target");
    return std::nullopt;
  }
  if (text.startsWith("postgresql://") || text.startsWith("postgres://")) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
      *error = QStringLiteral("not a PostgreSQL address: %1").arg(url.errorString());
      return std::nullopt;
    }
    target.kind = RecordTarget::Kind::Postgres;
    target.host = url.host();
    // 5432 when the URL names no port.
    target.port = url.port(5432);
    target.user = url.userName();
    target.password = url.password();
    // Drops the path's leading slash. "/prod/old" leaves "prod/old", which the check below
    // rejects.
    target.database = url.path().mid(1);
    const QUrlQuery parameters(url);
    // A socket folder: libpq takes a host that begins with "/" as one.
    if (parameters.hasQueryItem("host")) target.host = parameters.queryItemValue("host", QUrl::FullyDecoded);
    if (target.database.isEmpty() || target.database.contains(u'/')) {
      *error = QStringLiteral("the PostgreSQL address names no database: %1").arg(text);
      return std::nullopt;
    }
    // With no host and no host parameter, the server is taken to be local.
    if (target.host.isEmpty()) target.host = QStringLiteral("localhost");
    // The display text leaves out the password, because this text goes into error messages.
    target.text = url.toString(QUrl::RemovePassword);
    return target;
  }
  QString path = text;
  // "sqlite:" is seven characters long, so "sqlite:a.db" leaves "a.db".
  if (text.startsWith("sqlite:")) path = text.mid(7);
  else if (text.contains("://")) {
    *error = QStringLiteral("unknown record target \"%1\": sqlite:PATH or postgresql://user@host:port/database").arg(text);
    return std::nullopt;
  }
  if (path.isEmpty()) {
    *error = QStringLiteral("sqlite: needs a file");
    return std::nullopt;
  }
  target.kind = RecordTarget::Kind::Sqlite;
  // Made absolute now, so a later change of working folder does not move the file.
  target.path = QFileInfo(path).absoluteFilePath();
  target.text = "sqlite:" + target.path;
  return target;
}

RecordStore::RecordStore(const QString& connection) : connection_(connection) {}

RecordStore::~RecordStore() {
  {
    // This local handle must be gone before removeDatabase, which otherwise warns that the
    // connection is still in use.
    QSqlDatabase db = Db();
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

// The false argument means that fetching the handle never opens a closed connection.
QSqlDatabase RecordStore::Db() const { return QSqlDatabase::database(connection_, false); }

std::unique_ptr<RecordStore> RecordStore::Open(const RecordTarget& target, QString* error) {
  const bool postgres = target.kind == RecordTarget::Kind::Postgres;
  const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
  if (!QSqlDatabase::isDriverAvailable(driver)) {
    *error = QStringLiteral("Qt's %1 driver is not installed (Debian: %2)")
                 .arg(driver, postgres ? "libqt6sql6-psql" : "libqt6sql6-sqlite");
    return nullptr;
  }
  // Qt keeps connections in a process-wide table by name. A fresh UUID for each store lets several
  // stores, such as the target and the spool, be open at once.
  const QString connection = "records-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::unique_ptr<RecordStore> store(new RecordStore(connection));
  store->postgres_ = postgres;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
    if (postgres) {
      db.setHostName(target.host);
      db.setPort(target.port);
      db.setUserName(target.user);
      db.setPassword(target.password);
      db.setDatabaseName(target.database);
      db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kPostgresConnectSeconds));
    } else {
      // SQLite would create a missing folder's file nowhere: that target is unreachable.
      if (!QFileInfo(QFileInfo(target.path).absolutePath()).isDir()) {
        *error = QStringLiteral("%1: no such folder").arg(QFileInfo(target.path).absolutePath());
        return nullptr;
      }
      db.setDatabaseName(target.path);
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyMilliseconds));
    }
    // On each early return the store is destroyed, and its destructor removes the named
    // connection.
    if (!db.open()) {
      *error = target.text + ": " + SqlError(db.lastError());
      return nullptr;
    }
    if (postgres) {
      // "relation already exists, skipping" on every run is no news.
      QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO WARNING"));
    } else {
      // journal_mode returns the mode actually in effect. Anything other than wal, or no row at
      // all, counts as failure.
      QSqlQuery query(db);
      // WAL: readers never block the writer, and writers of many processes queue.
      if (!query.exec("PRAGMA journal_mode=WAL") || !query.next() ||
          query.value(0).toString().compare("wal", Qt::CaseInsensitive) != 0) {
        *error = target.text + ": cannot switch to WAL: " + SqlError(query.lastError());
        return nullptr;
      }
    }
  }
  // Errors from CreateSchema get the target text in front, so the user sees which store failed.
  if (!store->CreateSchema(error)) {
    *error = target.text + ": " + *error;
    return nullptr;
  }
  return store;
}

bool RecordStore::CreateSchema(QString* error) {
  QSqlDatabase db = Db();
  {
    // Tables that are there already cost one look, not a round of DDL under a lock.
    QSqlQuery look(db);
    // The fast path: when the version table exists and already holds this program's version, no
    // transaction or lock is taken.
    const QString there = postgres_ ? QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL")
                                    : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'schema_version'");
    if (look.exec(there) && look.next() && look.value(0).toBool() &&
        look.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) && look.next() &&
        look.value(0).toInt() == kRecordSchemaVersion) {
      schemaVersion_ = kRecordSchemaVersion;
      return true;
    }
  }
  const QString text = QStringLiteral("TEXT");
  // SQLite's INTEGER already holds 64 bits; PostgreSQL needs BIGINT for the same range.
  const QString bigint = postgres_ ? "BIGINT" : "INTEGER";
  // Each statement is idempotent, so on a database that already has some of the tables the list
  // only adds what is missing. The version row with 1 is inserted only when the table is empty.
  const QStringList statements = {
      "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
      "CREATE TABLE IF NOT EXISTS production_records ("
      " id VARCHAR(36) PRIMARY KEY, started VARCHAR(32) NOT NULL, ended VARCHAR(32) NOT NULL,"
      " program " + text + " NOT NULL, station " + text + " NOT NULL, operator " + text + " NOT NULL,"
      " slot INTEGER, port INTEGER NOT NULL, device " + text + ", usb_serial " + text + ", identity " + text + ","
      " serial_text " + text + ", serial_number " + bigint + ", command " + text + " NOT NULL,"
      " options " + text + " NOT NULL, type INTEGER, option_bits " + text + ", lists " + text + ","
      " result " + text + " NOT NULL, exit_code INTEGER NOT NULL, error " + text + ")",
      "CREATE TABLE IF NOT EXISTS record_files ("
      " record_id VARCHAR(36) NOT NULL REFERENCES production_records (id), position INTEGER NOT NULL,"
      " role " + text + " NOT NULL, name " + text + " NOT NULL, sha256 VARCHAR(64) NOT NULL,"
      " PRIMARY KEY (record_id, position))",
      "CREATE INDEX IF NOT EXISTS production_records_serial ON production_records (serial_text)",
      "CREATE INDEX IF NOT EXISTS production_records_started ON production_records (started)",
      "CREATE INDEX IF NOT EXISTS production_records_station ON production_records (station)",
      "CREATE INDEX IF NOT EXISTS record_files_sha256 ON record_files (sha256)",
      "INSERT INTO schema_version (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM schema_version)",
  };
  if (!Begin(db, postgres_, error)) return false;
  QSqlQuery query(db);
  // pg_advisory_xact_lock is held until commit or rollback, so a second station starting at the
  // same time waits here and then finds the tables made. On SQLite, BEGIN IMMEDIATE already lets
  // only one writer in.
  bool ok = !postgres_ || Exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey), error);
  for (const QString& statement : statements) {
    if (!ok) break;
    ok = Exec(query, statement, error);
  }
  if (ok) {
    // The version is read inside the same transaction, after the insert, so it shows what this run
    // or an earlier one wrote.
    ok = Exec(query, "SELECT MAX(version) FROM schema_version", error) && query.next();
    if (ok) schemaVersion_ = query.value(0).toInt();
  }
  // Releases the active result, so no open statement remains when the transaction ends.
  query.finish();
  if (!ok) {
    db.rollback();
    return false;
  }
  if (!db.commit()) {
    *error = SqlError(db.lastError());
    return false;
  }
  // A database marked by a newer program is refused; an equal or lower version is accepted.
  if (schemaVersion_ > kRecordSchemaVersion) {
    *error = QStringLiteral("the records' tables have version %1; this program knows %2")
                 .arg(schemaVersion_)
                 .arg(kRecordSchemaVersion);
    return false;
  }
  return true;
}

// Inserts the record and its files in one transaction. ON CONFLICT DO NOTHING turns a repeated id
// into success with added false, so a record sent twice is stored once. added may be null.
bool RecordStore::Add(const ProductionRecord& record, QString* error, bool* added) {
  if (added) *added = false;
  // An id that does not parse as a UUID is refused before the database is touched, because
  // QUuid::fromString then gives a null UUID.
  if (QUuid::fromString(record.id).isNull()) {
    *error = QStringLiteral("a record without an id");
    return false;
  }
  QSqlDatabase db = Db();
  if (!Begin(db, postgres_, error)) return false;
  bool stored = false;
  bool ok = true;
  {
    QSqlQuery query(db);
    ok = query.prepare(QStringLiteral("INSERT INTO production_records (%1) VALUES "
                                      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                      "ON CONFLICT (id) DO NOTHING")
                           .arg(Columns({})));
    if (ok) {
      const QVariantList values = {
          record.id,
          TimeText(record.started),
          TimeText(record.ended),
          record.program,
          record.station,
          record.operatorName,
          Nullable(record.slot),
          record.port,
          Nullable(record.device),
          Nullable(record.usbSerial),
          Nullable(record.identity),
          Nullable(record.serialText),
          Nullable(record.serialNumber),
          record.command,
          QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(record.options)).toJson(QJsonDocument::Compact)),
          Nullable(record.deviceType),
          Nullable(record.optionBits),
          Nullable(record.lists),
          record.result,
          record.exitCode,
          Nullable(record.error),
      };
      for (const QVariant& value : values) query.addBindValue(value);
      ok = query.exec();
      // One affected row means a new record; zero means the id was already there.
      stored = ok && query.numRowsAffected() == 1;
    }
    if (!ok) *error = SqlError(query.lastError());
    // The files go with the record the first time only.
    for (qsizetype i = 0; ok && stored && i < record.files.size(); ++i) {
      QSqlQuery file(db);
      ok = file.prepare("INSERT INTO record_files (record_id, position, role, name, sha256) VALUES (?, ?, ?, ?, ?)");
      if (ok) {
        file.addBindValue(record.id);
        // position keeps the files' order, and Find reads them back sorted by it.
        file.addBindValue(static_cast<int>(i));
        file.addBindValue(record.files[i].role);
        file.addBindValue(record.files[i].name);
        file.addBindValue(record.files[i].sha256);
        ok = file.exec();
      }
      if (!ok) *error = SqlError(file.lastError());
    }
  }
  if (!ok) {
    db.rollback();
    return false;
  }
  if (!db.commit()) {
    *error = SqlError(db.lastError());
    db.rollback();
    return false;
  }
  if (added) *added = stored;
  return true;
}

// Runs two queries: first the records, ordered by start time and then by id, then all their files,
// matched to records by id through byId. The same WHERE text and values serve both, the second as
// a subquery over the same alias r. A search with no match returns an empty list; nullopt means a
// database error.
std::optional<QList<ProductionRecord>> RecordStore::Find(const RecordQuery& filter, QString* error) {
  QSqlDatabase db = Db();
  QVariantList values;
  const QString where = WhereClause(filter, &values);
  QList<ProductionRecord> records;
  QHash<QString, qsizetype> byId;
  {
    QSqlQuery query(db);
    // Forward-only: each row is read once, so the driver need not cache them.
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT %1 FROM production_records r%2 ORDER BY r.started, r.id")
                           .arg(Columns("r."), where))) {
      *error = SqlError(query.lastError());
      return std::nullopt;
    }
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec()) {
      *error = SqlError(query.lastError());
      return std::nullopt;
    }
    while (query.next()) {
      ProductionRecord r;
      int i = 0;
      r.id = query.value(i++).toString();
      r.started = QDateTime::fromString(query.value(i++).toString(), Qt::ISODateWithMs).toUTC();
      r.ended = QDateTime::fromString(query.value(i++).toString(), Qt::ISODateWithMs).toUTC();
      r.program = query.value(i++).toString();
      r.station = query.value(i++).toString();
      r.operatorName = query.value(i++).toString();
      r.slot = OptionalInt(query.value(i++));
      r.port = query.value(i++).toInt();
      r.device = query.value(i++).toString();
      r.usbSerial = query.value(i++).toString();
      r.identity = query.value(i++).toString();
      r.serialText = query.value(i++).toString();
      const QVariant number = query.value(i++);
      // Read as 64 bits and narrowed to int32_t, the field's type.
      if (!number.isNull()) r.serialNumber = static_cast<int32_t>(number.toLongLong());
      r.command = query.value(i++).toString();
      // options are stored as a compact JSON array, so ["options","write"] reads back as two
      // entries. Text that is not a JSON array gives no options.
      for (const QJsonValue& option : QJsonDocument::fromJson(query.value(i++).toString().toUtf8()).array())
        r.options << option.toString();
      r.deviceType = OptionalInt(query.value(i++));
      r.optionBits = query.value(i++).toString();
      r.lists = query.value(i++).toString();
      r.result = query.value(i++).toString();
      r.exitCode = query.value(i++).toInt();
      r.error = query.value(i++).toString();
      byId.insert(r.id, records.size());
      records.append(r);
    }
  }
  // With no records there are no files to look up, so the second query is skipped.
  if (records.isEmpty()) return records;
  QSqlQuery files(db);
  files.setForwardOnly(true);
  if (!files.prepare("SELECT record_id, role, name, sha256 FROM record_files WHERE record_id IN "
                     "(SELECT r.id FROM production_records r" + where + ") ORDER BY record_id, position")) {
    *error = SqlError(files.lastError());
    return std::nullopt;
  }
  for (const QVariant& value : values) files.addBindValue(value);
  if (!files.exec()) {
    *error = SqlError(files.lastError());
    return std::nullopt;
  }
  while (files.next()) {
    const auto it = byId.constFind(files.value(0).toString());
    // A file row whose record was not read in the first query is skipped.
    if (it == byId.constEnd()) continue;
    records[*it].files.append(RecordFile{files.value(1).toString(), files.value(2).toString(), files.value(3).toString()});
  }
  return records;
}

// Deletes each id's files before its record, because record_files refers to production_records. It
// all happens in one transaction, so one failure rolls back every deletion. An id that is not
// present deletes nothing and still succeeds.
bool RecordStore::RemoveSent(const QStringList& ids, QString* error) {
  QSqlDatabase db = Db();
  if (!Begin(db, postgres_, error)) return false;
  bool ok = true;
  {
    QSqlQuery query(db);
    for (const QString& id : ids) {
      if (!ok) break;
      for (const char* sql : {"DELETE FROM record_files WHERE record_id = ?", "DELETE FROM production_records WHERE id = ?"}) {
        ok = ok && query.prepare(sql);
        query.addBindValue(id);
        ok = ok && query.exec();
      }
    }
    if (!ok) *error = SqlError(query.lastError());
  }
  if (!ok) {
    db.rollback();
    return false;
  }
  return db.commit();
}

QString RecordSpoolPath(const QString& programDir) {
  // The spool is a SQLite file with a fixed name inside programDir.
  return QDir(programDir).filePath(QStringLiteral("Setup720-records-spool.db"));
}

namespace {

// Builds the target directly rather than through ParseRecordTarget, so the path is used as given.
RecordTarget SpoolTarget(const QString& spoolPath) {
  RecordTarget spool;
  spool.kind = RecordTarget::Kind::Sqlite;
  spool.path = spoolPath;
  spool.text = "sqlite:" + spoolPath;
  return spool;
}

}  // namespace

// Moves each spooled record into target in start order, stopping at the first failure. The ids
// that reached the target, whether new or already there, are removed from the spool together, and
// sent counts only the new ones. With 5 waiting and the third failing, 2 are removed and left is
// 3. A missing spool file is no error: nothing is sent.
RecordFlushOutcome FlushRecordSpool(RecordStore& target, const QString& spoolPath) {
  RecordFlushOutcome outcome;
  // reached means the target is open, whatever happens with the spool.
  outcome.reached = true;
  if (!QFileInfo::exists(spoolPath)) return outcome;
  QString error;
  const std::unique_ptr<RecordStore> spool = RecordStore::Open(SpoolTarget(spoolPath), &error);
  if (!spool) {
    outcome.error = "spool " + error;
    return outcome;
  }
  const std::optional<QList<ProductionRecord>> waiting = spool->Find({}, &error);
  if (!waiting) {
    outcome.error = "spool " + error;
    return outcome;
  }
  QStringList sent;
  for (const ProductionRecord& record : *waiting) {
    bool added = false;
    if (!target.Add(record, &error, &added)) {
      outcome.error = error;
      break;
    }
    // Stored now, or by an earlier flush that did not get to clear the spool.
    sent << record.id;
    if (added) ++outcome.sent;
  }
  // If the removal fails, those records stay in the spool; the next flush finds them in the target
  // and removes them without counting them as sent.
  if (!sent.isEmpty() && !spool->RemoveSent(sent, &error)) outcome.error = "spool " + error;
  // left counts the records not yet moved; it does not rise when the removal itself fails.
  outcome.left = static_cast<int>(waiting->size() - sent.size());
  return outcome;
}

// When the target cannot be opened, the spool is still counted so the caller can report how many
// records wait; reached is not set here.
RecordFlushOutcome FlushRecordSpool(const RecordTarget& target, const QString& spoolPath) {
  QString error;
  const std::unique_ptr<RecordStore> store = RecordStore::Open(target, &error);
  if (!store) {
    RecordFlushOutcome outcome;
    outcome.error = error;
    if (QFileInfo::exists(spoolPath)) {
      QString spoolError;
      if (const std::unique_ptr<RecordStore> spool = RecordStore::Open(SpoolTarget(spoolPath), &spoolError))
        if (const auto waiting = spool->Find({}, &spoolError)) outcome.left = static_cast<int>(waiting->size());
    }
    return outcome;
  }
  return FlushRecordSpool(*store, spoolPath);
}

// Tries the target first. A stored record triggers a flush of the spool over the same connection,
// and the flush's errors are reported without undoing stored. If opening or adding fails, the
// record goes to the spool instead; error then holds the target's reason, and both reasons if the
// spool fails too.
RecordWriteOutcome WriteRecord(const RecordTarget& target, const QString& spoolPath, const ProductionRecord& record) {
  RecordWriteOutcome outcome;
  QString error;
  if (const std::unique_ptr<RecordStore> store = RecordStore::Open(target, &error)) {
    if (store->Add(record, &error)) {
      outcome.stored = true;
      const RecordFlushOutcome flushed = FlushRecordSpool(*store, spoolPath);
      outcome.flushed = flushed.sent;
      if (!flushed.error.isEmpty()) outcome.error = flushed.error;
      return outcome;
    }
    // Open already puts the target text in front of its errors; Add's errors get it here.
    error = target.text + ": " + error;
  }
  outcome.error = error;
  QString spoolError;
  const std::unique_ptr<RecordStore> spool = RecordStore::Open(SpoolTarget(spoolPath), &spoolError);
  if (spool && spool->Add(record, &spoolError)) {
    outcome.spooled = true;
    return outcome;
  }
  outcome.error += "; spool " + spoolError;
  return outcome;
}
