#pragma once
// The job a station does to each instrument, chosen once and kept in
// [STATION] of Setup720.INI, and the scanned serial numbers it takes: a
// station's parent forwards them to the slot's run as lines on its stdin.
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "util/config_keys.h"

using config::StationJob;

// The job of the INI file; relative file names are taken from its folder
// (the program folder), whatever folder the run starts in.
StationJob LoadJob(const QString& iniPath);

// Where a job waits for a scanned serial number.
class SerialSource {
 public:
  virtual ~SerialSource() = default;
  // The next number as given (checked by the job), or nothing when none
  // will come: the input ended, or the wait was interrupted.
  virtual std::optional<QString> Next() = 0;
};

// "serial NUMBER" as a station forwards it, or the number alone as a person
// types it; nothing for a blank line.
std::optional<QString> SerialFromLine(const QByteArray& line);

// The lines of stdin. The wait sleeps in the event loop on a notifier for
// stdin; SIGINT while waiting ends it with nothing.
class StdinSerialSource : public SerialSource {
 public:
  std::optional<QString> Next() override;

 private:
  QByteArray buffer_;
  bool ended_ = false;
};

// A line for a station's stdin: "serial SLOT NUMBER".
struct StationSerialLine {
  int32_t slot = 0;
  QString number;
};
std::optional<StationSerialLine> ParseStationSerialLine(const QByteArray& line);
