#pragma once
// The production record of a window's write to the instrument (an upload,
// options, printer texts, the parameter memory), when Setup720.INI names a
// record target ("RecordTarget" in [KONFIG]): service work is traced as the
// command line's runs are. Without a target nothing happens.
#include <cstdint>
#include <optional>

#include <QString>

#include "production/production_record.h"
#include "util/text.h"

class ServiceRecord {
 public:
  // Starts the record now (the start time) for the current port.
  explicit ServiceRecord(const QString& command);
  ~ServiceRecord();
  ServiceRecord(const ServiceRecord&) = delete;
  ServiceRecord& operator=(const ServiceRecord&) = delete;

  bool Active() const { return active_; }
  void AddFile(const QString& role, const QString& path);
  void SetSerial(int32_t serialNumber, const Text& serialText);
  void SetWritten(std::optional<int> type, const QString& optionBits, const QString& lists);
  // Ends and writes it (to the spool beside the INI file when the target
  // cannot be reached). The identity and, unless set, the serial number are
  // the session's. A record not finished is written as failed.
  void Finish(bool ok, const QString& error = {});
  const ProductionRecord& Record() const { return record_; }

 private:
  bool active_ = false;
  bool finished_ = false;
  QString target_;
  ProductionRecord record_;
};
