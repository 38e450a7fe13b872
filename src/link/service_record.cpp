/*
 * Builds one production record for a service write and stores it once. The constructor reads the
 * record target from the INI file; without a global object or with an empty target the record
 * stays inactive and AddFile and Finish do nothing. Finish adds the session's identity, a fallback
 * serial number, the result and the end time, then parses the target and writes the record. The
 * destructor finishes an unfinished active record as failed.
 */
#include "service_record.h"

#include <QFileInfo>

#include "glb.h"
#include "production/record_store.h"
#include "util/config_keys.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/msgbox.h"

ServiceRecord::ServiceRecord(const QString& command) {
  if (!Glb) return;
  target_ = ToQt(config::Load(IniFile(Glb->IniPath()), config::kRecordTarget)).trimmed();
  active_ = !target_.isEmpty();
  if (!active_) return;
  record_ = ProductionRecord::Begin();
  record_.program = QStringLiteral("Setup720");
  record_.station = DefaultStationName();
  record_.operatorName = DefaultOperatorName();
  record_.command = command;
  record_.options = {command};
  record_.port = Glb->ComPort;
  record_.device = Glb->Serial.Backend().DeviceName(Glb->ComPort);
}

ServiceRecord::~ServiceRecord() {
  if (active_ && !finished_) Finish(false, QStringLiteral("not completed"));
}

void ServiceRecord::AddFile(const QString& role, const QString& path) {
  if (active_ && !path.isEmpty() && QFileInfo(path).isFile()) record_.files << MakeRecordFile(role, path);
}

void ServiceRecord::SetSerial(int32_t serialNumber, const Text& serialText) {
  record_.serialNumber = serialNumber;
  record_.serialText = ToQt(TrimBlanks(serialText));
}

void ServiceRecord::SetWritten(std::optional<int> type, const QString& optionBits, const QString& lists) {
  record_.deviceType = type;
  record_.optionBits = optionBits;
  record_.lists = lists;
}

void ServiceRecord::Finish(bool ok, const QString& error) {
  if (!active_ || finished_) return;
  // Marked finished before the target is parsed, so a bad target is reported once and the
  // destructor does not try again.
  finished_ = true;
  if (Glb) {
    record_.identity = ToQt(TrimBlanks(Glb->InstrumentIdent));
    // The session's serial number is used only when none was set and it is non-zero.
    if (!record_.serialNumber && Glb->SerialNumber != 0) SetSerial(Glb->SerialNumber, Glb->SerialNumberText);
  }
  record_.exitCode = ok ? 0 : 1;
  record_.result = ok ? QStringLiteral("ok") : QStringLiteral("failed");
  record_.error = ok ? QString() : error;
  record_.ended = QDateTime::currentDateTimeUtc();
  QString parseError;
  const std::optional<RecordTarget> target = ParseRecordTarget(target_, &parseError);
  if (!target) {
    ShowError("RecordTarget: " + FromQt(parseError));
    return;
  }
  const RecordWriteOutcome outcome = WriteRecord(*target, RecordSpoolPath(Glb ? Glb->ProgramDir : QString()), record_);
  // An error is shown only when the record was neither stored nor put in the spool.
  if (!outcome.stored && !outcome.spooled) ShowError("RecordTarget: " + FromQt(outcome.error));
}
