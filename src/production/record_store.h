#pragma once
// Where production records go, through Qt's SQL module: an SQLite file (one
// station, many processes at once) or a PostgreSQL database a factory's
// stations share. Both hold the same tables and answer the same queries.
// Records are only added: an id already stored is left as it is, so a record
// sent twice is stored once.
#include <memory>
#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "production_record.h"

struct RecordTarget {
  enum class Kind { Sqlite, Postgres };
  Kind kind = Kind::Sqlite;
  QString path;  // SQLite: the file
  // PostgreSQL: postgresql://user[:password]@host[:port]/database[?host=/socket/folder]
  QString host;
  int port = 5432;
  QString user;
  QString password;
  QString database;
  QString text;  // as given, without the password
};

// "sqlite:PATH", "postgresql://..." (or "postgres://"), or a path (SQLite).
// Nothing, with *error, for a target that cannot mean anything.
std::optional<RecordTarget> ParseRecordTarget(const QString& text, QString* error);

struct RecordQuery {
  QString serial;     // "KRXE-4711"
  QString sha256;     // a file the record used
  QDateTime since;    // started at or after (UTC)
  QString station;
  bool failedOnly = false;
};

// The tables' version; a database with a later one is refused.
inline constexpr int kRecordSchemaVersion = 1;

class RecordStore {
 public:
  // Connects and creates the tables when they are missing; nothing, with
  // *error, when the target cannot be reached or used.
  static std::unique_ptr<RecordStore> Open(const RecordTarget& target, QString* error);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Stores the record unless its id is there already; *added says which.
  // False, with *error, when it could not be stored.
  bool Add(const ProductionRecord& record, QString* error, bool* added = nullptr);
  // The records the query matches, oldest first.
  std::optional<QList<ProductionRecord>> Find(const RecordQuery& query, QString* error);
  // The spool only: the records that were sent leave it.
  bool RemoveSent(const QStringList& ids, QString* error);
  int SchemaVersion() const { return schemaVersion_; }

 private:
  explicit RecordStore(const QString& connection);
  bool CreateSchema(QString* error);
  QSqlDatabase Db() const;

  QString connection_;
  bool postgres_ = false;
  int schemaVersion_ = 0;
};

// The local spool beside the program's INI file, where records wait while
// the target cannot be reached.
QString RecordSpoolPath(const QString& programDir);

struct RecordWriteOutcome {
  bool stored = false;   // in the target
  bool spooled = false;  // in the spool instead
  int flushed = 0;       // earlier spooled records sent with it
  QString error;         // why the target was not reached, or why nothing was kept
};
// Writes the record to the target, or to the spool when the target cannot be
// reached; a run that reaches the target also sends what the spool holds.
RecordWriteOutcome WriteRecord(const RecordTarget& target, const QString& spoolPath, const ProductionRecord& record);

struct RecordFlushOutcome {
  bool reached = false;
  int sent = 0;  // newly stored
  int left = 0;  // still in the spool
  QString error;
};
// Sends every spooled record to the target (those already there are not
// stored again) and takes them out of the spool.
RecordFlushOutcome FlushRecordSpool(const RecordTarget& target, const QString& spoolPath);
RecordFlushOutcome FlushRecordSpool(RecordStore& target, const QString& spoolPath);
