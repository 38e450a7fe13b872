#pragma once
// The station behind the station window, without widgets: it runs the
// command line's station (one process that starts a child per slot and
// reports every change as a JSON line), follows its events into a state per
// slot, keeps the counters and hands scanned serial numbers to the slot that
// waits for one. The window only draws what this holds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "util/config_keys.h"

class IniFile;

// What the station does to each instrument, from [STATION] of Setup720.INI.
using config::LoadStationJob;
using config::SaveStationJob;
using config::StationJob;

// The stored slots' numbers (Slot1 = 1, ...), in order.
QList<int> StoredSlotNumbers(const IniFile& ini);

// A scanned serial number in the option record's text form ("KRTC-0815",
// letters in any case): the text as it is written, nothing when it is none.
std::optional<QString> ScannedSerial(const QString& typed);

enum class TileState {
  Ready,    // no instrument, or waiting for one
  Running,  // a job runs
  Ok,       // done; stays until the instrument goes
  Failed,
};

struct SlotStatus {
  int slot = 0;
  int port = 0;
  QString device;
  TileState state = TileState::Ready;
  QString serial;  // the instrument's own, read from it
  QString step;    // the current step in the command line's words
  int64_t done = 0;
  int64_t total = 0;
  int64_t left = -1;  // seconds, -1 unknown
  QString error;      // why it failed
  bool needsSerial = false;  // the job waits for a scanned number
  QString scanned;           // the number handed to the slot
  bool scannedTaken = false; // the job took it
  QString refused;           // a scan refused for this slot (invalid text)
  int64_t startedMs = 0;     // clock at "start"
  int64_t neededMs = 0;      // clock at "need"
};

class StationEngine : public QObject {
  Q_OBJECT
 public:
  enum class Run { Stopped, Running, Stopping };
  enum class ScanOutcome { Sent, Invalid, NoSlot };

  explicit StationEngine(QObject* parent = nullptr);
  ~StationEngine() override;

  // The program and arguments Start runs. Default: setup720-cli beside this
  // program (or SETUP720_CLI) with "job --port slots --watch --events".
  void SetCommand(const QString& program, const QStringList& arguments);
  QString Program() const { return program_; }
  QStringList Arguments() const { return arguments_; }
  static QString DefaultProgram();
  static QStringList DefaultArguments();
  // Milliseconds from any fixed point; the default is a monotonic clock.
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // The job decides whether a scanned number can go to a slot before it asks.
  void SetJob(const StationJob& job) { job_ = job; }
  const StationJob& Job() const { return job_; }
  // Said on the tiles of running jobs when the station process ends under them.
  void SetProcessEndedText(const QString& text) { processEndedText_ = text; }

  // Tiles for the stored slots before any event came.
  void SetSlots(const QList<int>& numbers);

  bool Start();
  // First call: running jobs finish, nothing new starts (SIGINT); a second
  // call stops the running jobs too.
  void Stop();
  // Stops as far as needed and waits up to ms for the process to end
  // (closing the window).
  void Shutdown(int ms);
  Run State() const { return run_; }
  bool JobsRunning() const;
  QString StartError() const { return startError_; }
  // Why the station process ended by itself (its last message), empty after
  // a normal end or Stop.
  QString EndError() const { return endError_; }
  qint64 ProcessId() const;

  // A scanner's line: a valid number goes to the slot that waits longest
  // for one, else to the running slot started first that will ask for one;
  // an invalid one is refused on that slot's tile and nothing is sent.
  // *slot is the slot it went to or was refused for (0: none).
  ScanOutcome Scan(const QString& typed, int* slot = nullptr);

  // The station process's stdout, as it comes (also from tests).
  void Feed(const QByteArray& bytes);
  // One event object.
  void Apply(const QJsonObject& event);

  const std::map<int, SlotStatus>& Slots() const { return slots_; }
  const SlotStatus* Find(int slot) const;
  int DoneCount() const { return done_; }
  int FailedCount() const { return failed_; }
  // Instruments done (OK) per hour since Start; counted over one minute
  // at least, so the first result gives no absurd figure.
  double PerHour() const;
  int GarbageLines() const { return garbage_; }

 signals:
  void SlotChanged(int slot);
  void SlotsChanged();  // a slot was added
  void CountersChanged();
  void RunChanged();

 private:
  SlotStatus& Slot(int slot);
  void Finished(int code, QProcess::ExitStatus status);
  void Interrupt();
  int64_t Now() const;
  int ScanTarget() const;

  QString program_;
  QStringList arguments_;
  std::function<int64_t()> clock_;
  StationJob job_;
  QString processEndedText_ = QStringLiteral("Der Stationsprozess hat sich beendet");
  std::unique_ptr<QProcess> process_;
  QByteArray pending_;
  std::map<int, SlotStatus> slots_;
  Run run_ = Run::Stopped;
  int interrupts_ = 0;
  int done_ = 0;
  int failed_ = 0;
  int garbage_ = 0;
  std::optional<int64_t> startedMs_;  // clock at Start
  QString startError_;
  QString endError_;
  QByteArray errors_;
};
