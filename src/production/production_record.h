#pragma once
// One production record: what a run did to one instrument, on which station,
// by whom, with which files, and how it ended. Records are only ever added;
// an instrument set up again gets a new record, so its history keeps every
// attempt.
#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct RecordFile {
  QString role;    // "program image", "data set", "user data image", "type list", ...
  QString name;    // the absolute path as the run used it
  QString sha256;  // lower-case hex; empty when the file could not be read

  bool operator==(const RecordFile&) const = default;
};

struct ProductionRecord {
  QString id;  // a UUID, made once: the same record sent twice is stored once
  QDateTime started;  // UTC
  QDateTime ended;    // UTC
  QString program;    // "setup720-cli", "Setup720"
  QString station;
  QString operatorName;
  std::optional<int> slot;
  int port = 0;  // the COM number
  QString device;
  QString usbSerial;
  QString identity;
  QString serialText;
  std::optional<int32_t> serialNumber;
  QString command;      // "options write"
  QStringList options;  // the command line after the program name
  QList<RecordFile> files;
  std::optional<int> deviceType;  // the type applied from a type list
  QString optionBits;  // the bits written, "0,4,7" (numbered 0 to 30)
  QString lists;       // the display and printout lists written
  QString result;      // "ok", "failed", "file error", "usage error"
  int exitCode = 0;
  QString error;

  bool operator==(const ProductionRecord&) const = default;

  // A fresh id and the start time now.
  static ProductionRecord Begin();
  bool Failed() const { return exitCode != 0; }
  QJsonObject ToJson() const;
};

// The SHA-256 of a file's contents in lower-case hex; empty when it cannot be read.
QString FileSha256(const QString& path);
// Whether text is 64 hex digits.
bool LooksLikeSha256(const QString& text);
// The file entry for a path as a run used it (the hash taken now).
RecordFile MakeRecordFile(const QString& role, const QString& path);
// The station and operator defaults: the host name and the login name.
QString DefaultStationName();
QString DefaultOperatorName();
