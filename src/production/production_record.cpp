/*
 * Builds production records and their JSON form, and supplies the helpers a run uses to fill one:
 * file hashes, a check of hash shape, and the station and operator defaults. Begin gives a record
 * its id and start time. Callers fill in the rest, and the record then goes to ToJson or to the
 * record store.
 */
#include "production_record.h"

#include <pwd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSysInfo>
#include <QUuid>

ProductionRecord ProductionRecord::Begin() {
  ProductionRecord record;
  // The id is made here only. A copy of the record that is stored or sent again keeps the same
  // key, so the store can drop it as a duplicate.
  record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  record.started = QDateTime::currentDateTimeUtc();
  // ended starts equal to started, so a record whose run never sets it still has a valid end time
  // and ToJson never writes an invalid one.
  record.ended = record.started;
  return record;
}

QJsonObject ProductionRecord::ToJson() const {
  QJsonArray fileList;
  for (const RecordFile& file : files)
    fileList.append(QJsonObject{{"role", file.role}, {"name", file.name}, {"sha256", file.sha256}});
  // Absent optionals and empty strings become JSON null rather than 0 or "": slot 3 gives 3, and
  // no slot gives null.
  const auto optionalInt = [](const auto& value) { return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(); };
  const auto text = [](const QString& value) { return value.isEmpty() ? QJsonValue() : QJsonValue(value); };
  return QJsonObject{{"id", id},
                     {"started", started.toUTC().toString(Qt::ISODateWithMs)},
                     {"ended", ended.toUTC().toString(Qt::ISODateWithMs)},
                     {"program", program},
                     {"station", station},
                     {"operator", operatorName},
                     {"slot", optionalInt(slot)},
                     {"port", port},
                     {"device", text(device)},
                     {"usbSerial", text(usbSerial)},
                     {"identity", text(identity)},
                     {"serial", text(serialText)},
                     {"serialNumber", optionalInt(serialNumber)},
                     {"command", command},
                     {"options", QJsonArray::fromStringList(options)},
                     {"files", fileList},
                     {"type", optionalInt(deviceType)},
                     {"optionBits", text(optionBits)},
                     {"lists", text(lists)},
                     {"result", result},
                     {"exit", exitCode},
                     {"error", text(error)}};
}

QString FileSha256(const QString& path) {
  QFile file(path);
  // An unreadable file gives an empty hash rather than an error, and callers tell the two apart by
  // the empty sha256.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

bool LooksLikeSha256(const QString& text) {
  // Upper-case hex digits pass as well as lower-case ones; the store lower-cases a queried hash
  // before comparing it.
  if (text.size() != 64) return false;
  for (const QChar ch : text)
    if (!ch.isDigit() && !(ch.toLower() >= u'a' && ch.toLower() <= u'f')) return false;
  return true;
}

RecordFile MakeRecordFile(const QString& role, const QString& path) {
  // The hash is taken through the absolute path, the same name the record stores.
  const QString name = QFileInfo(path).absoluteFilePath();
  return RecordFile{role, name, FileSha256(name)};
}

QString DefaultStationName() { return QSysInfo::machineHostName(); }

QString DefaultOperatorName() {
  // The login name of the session; the owner of the process where there is none.
  if (const char* login = getlogin()) return QString::fromLocal8Bit(login);
  if (const passwd* entry = getpwuid(geteuid())) return QString::fromLocal8Bit(entry->pw_name);
  // The last resort when the process owner has no password entry; it may be empty.
  return qEnvironmentVariable("USER");
}
