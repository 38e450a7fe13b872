#pragma once
// Production records of setup720-cli: every run of an instrument command
// leaves one record when a target is given (--record, or RecordTarget in
// [KONFIG] of Setup720.INI), and "records" asks the target which
// instrument got what.
#include <optional>

#include <QString>

#include "arguments.h"
#include "console.h"
#include "production/production_record.h"
#include "production/record_store.h"

// The record of one run. Begin before the command, Finish after it (also
// when it failed), while the port is still held.
class RunRecorder {
 public:
  // The exit code of a usage error in the record options; nothing when the
  // run may go on (recorded or not).
  std::optional<int> Begin(const Arguments& arguments, Console& console);
  bool Active() const { return target_.has_value(); }
  void SetPort(int port, const QString& device, const QString& usbSerial);
  // An upload's instrument is asked for its serial number ("R181") before
  // it starts its new program, with the run's port held.
  bool AsksSerialFirst() const;
  void AskSerial();
  // Completes the record from the command's results and the instrument's
  // state and writes it; the exit code, which turns into a file error only
  // when the record could be kept nowhere.
  int Finish(int exit, bool touchedInstrument);
  const ProductionRecord& Record() const { return record_; }

 private:
  const Arguments* arguments_ = nullptr;
  Console* console_ = nullptr;
  std::optional<RecordTarget> target_;
  ProductionRecord record_;
};

// The record target of the line or of Setup720.INI; nothing (and no error)
// when neither names one.
std::optional<RecordTarget> ConfiguredRecordTarget(const Arguments& arguments, QString* error);

// "records [--serial S] [--firmware FILE-or-SHA] [--since DATE] [--station NAME]
// [--failed] [--csv]" and "records flush".
int RecordsCommand(const Arguments& arguments, Console& console);
