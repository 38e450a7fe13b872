/*
 * Runs the command line's station as a child process, turns its newline-separated JSON events from
 * stdout into a SlotStatus per slot, and writes scanned serial numbers back to its stdin. Start
 * wires stdout to Feed, stderr to a rolling 4096-byte buffer and the end of the process to
 * Finished. Feed cuts lines and passes each event object to Apply, which updates one slot and
 * emits SlotChanged. The done and failed counters only move when a Running slot ends. Scan picks
 * the receiving slot through ScanTarget.
 */
#include "station_engine.h"

#include <signal.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include "editors/serial_number.h"
#include "util/config_keys.h"
#include "util/helpers.h"
#include "util/inifile.h"

// Stops at the first empty value, so a gap ends the list: with only Slot1 and Slot3 set, the
// result is {1}.
QList<int> StoredSlotNumbers(const IniFile& ini) {
  QList<int> numbers;
  for (int n = 1;; ++n) {
    const Text value = TrimBlanks(ini.ReadString(config::kStationSection, config::kSlotKeyPrefix + Text::number(n), ""));
    if (value.isEmpty()) break;
    numbers << n;
  }
  return numbers;
}

// ParseSerialEntry alone decides validity; what comes back is the parsed entry's text, not the
// typed string.
std::optional<QString> ScannedSerial(const QString& typed) {
  const std::optional<SerialEntry> entry = ParseSerialEntry(FromQt(typed));
  return entry ? std::optional<QString>(ToQt(entry->text)) : std::nullopt;
}

namespace {

// Started lazily and shared by every engine, so the default clock counts milliseconds from its
// first use in the process.
QElapsedTimer& Monotonic() {
  static QElapsedTimer timer;
  if (!timer.isValid()) timer.start();
  return timer;
}

// A slot of a station run on named ports has no number: its port stands in.
int SlotKey(const QJsonObject& event) {
  // Example: no slot but port 3 gives key 1003; neither gives 0, which Apply ignores.
  const int slot = event.value("slot").toInt();
  if (slot > 0) return slot;
  const int port = event.value("port").toInt();
  return port > 0 ? 1000 + port : 0;
}

}  // namespace

StationEngine::StationEngine(QObject* parent)
    : QObject(parent), program_(DefaultProgram()), arguments_(DefaultArguments()) {}

// Blocks for up to about 3 s plus the kill wait if the process is still running.
StationEngine::~StationEngine() { Shutdown(3000); }

// A non-empty SETUP720_CLI wins over the program beside the executable.
QString StationEngine::DefaultProgram() {
  const QString named = qEnvironmentVariable("SETUP720_CLI");
  if (!named.isEmpty()) return named;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("setup720-cli"));
}

QStringList StationEngine::DefaultArguments() {
  return {QStringLiteral("job"), QStringLiteral("--port"), QStringLiteral("slots"), QStringLiteral("--watch"),
          QStringLiteral("--events")};
}

void StationEngine::SetCommand(const QString& program, const QStringList& arguments) {
  program_ = program;
  arguments_ = arguments;
}

int64_t StationEngine::Now() const { return clock_ ? clock_() : Monotonic().elapsed(); }

// Existing slots keep their state; SlotsChanged is emitted once, and only if at least one number
// was new.
void StationEngine::SetSlots(const QList<int>& numbers) {
  bool added = false;
  for (const int n : numbers) {
    if (slots_.count(n)) continue;
    slots_[n].slot = n;
    added = true;
  }
  if (added) emit SlotsChanged();
}

// Creates a slot on its first mention, so events for slots that were never stored still get a
// tile.
SlotStatus& StationEngine::Slot(int slot) {
  auto it = slots_.find(slot);
  if (it != slots_.end()) return it->second;
  SlotStatus& status = slots_[slot];
  status.slot = slot;
  emit SlotsChanged();
  return status;
}

const SlotStatus* StationEngine::Find(int slot) const {
  const auto it = slots_.find(slot);
  return it == slots_.end() ? nullptr : &it->second;
}

// Refuses while Running or Stopping; the counters are reset only after a successful start.
bool StationEngine::Start() {
  if (run_ != Run::Stopped) return false;
  startError_.clear();
  endError_.clear();
  errors_.clear();
  pending_.clear();
  interrupts_ = 0;
  process_ = std::make_unique<QProcess>();
  // Its own process group: a Ctrl+C in the terminal the window was started
  // from is not the station's. Stop's interrupt is, even where the window
  // was started with interrupts ignored (in the background).
  process_->setChildProcessModifier([] {
    ::setpgid(0, 0);
    ::signal(SIGINT, SIG_DFL);
    // The modifier runs in the child before exec; SIGINT is unblocked in case the window inherited
    // it blocked.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  });
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  QProcess* p = process_.get();
  // p is captured because process_ may already have been released when late output arrives.
  connect(p, &QProcess::readyReadStandardOutput, this, [this, p] { Feed(p->readAllStandardOutput()); });
  // stderr carries the station's messages for a person: the last ones are
  // kept for when it ends by itself.
  connect(p, &QProcess::readyReadStandardError, this, [this, p] {
    // Only the last 4096 bytes are kept, enough for the final messages Finished reads.
    errors_ = (errors_ + p->readAllStandardError()).right(4096);
  });
  connect(p, &QProcess::finished, this, &StationEngine::Finished);
  process_->start(program_, arguments_);
  // On failure the process object is dropped and run_ stays Stopped, so Start can be tried again.
  if (!process_->waitForStarted(5000)) {
    startError_ = program_ + ": " + process_->errorString();
    process_.reset();
    return false;
  }
  done_ = failed_ = 0;
  startedMs_ = Now();
  run_ = Run::Running;
  emit RunChanged();
  emit CountersChanged();
  return true;
}

// Sends SIGINT to the station's own pid; interrupts_ counts the signals sent since Start.
void StationEngine::Interrupt() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  ::kill(static_cast<pid_t>(process_->processId()), SIGINT);
  ++interrupts_;
}

// The first call moves to Stopping; a later call while Stopping sends another SIGINT.
void StationEngine::Stop() {
  if (run_ == Run::Stopped) return;
  Interrupt();
  if (run_ != Run::Stopping) {
    run_ = Run::Stopping;
    emit RunChanged();
  }
}

// Because the process is disconnected first, Finished never runs here: tiles and counters are left
// as they were.
void StationEngine::Shutdown(int ms) {
  if (!process_) return;
  // Whoever listens may be going away with this: nothing is told any more.
  process_->disconnect(this);
  process_->waitForBytesWritten(1000);
  while (interrupts_ < 2 && process_->state() != QProcess::NotRunning) Interrupt();
  if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(ms)) {
    process_->kill();
    process_->waitForFinished(1000);
  }
  process_.reset();
  run_ = Run::Stopped;
}

qint64 StationEngine::ProcessId() const { return process_ ? process_->processId() : 0; }

bool StationEngine::JobsRunning() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const auto& entry) { return entry.second.state == TileState::Running; });
}

// Exit code 1 still counts as a normal end; a crash or a code above 1 sets endError_. Example:
// stderr "usage: x\nhint" gives "usage: x"; a crash with empty stderr gives "exit -1".
void StationEngine::Finished(int code, QProcess::ExitStatus status) {
  if (process_) {
    Feed(process_->readAllStandardOutput());
    errors_ += process_->readAllStandardError();
  }
  // A station that could not run (a usage or file error) says why on
  // stderr, first; a hint may follow.
  if (status != QProcess::NormalExit || code > 1) {
    endError_ = QString::fromUtf8(errors_.trimmed().split('\n').value(0).trimmed());
    if (endError_.isEmpty()) endError_ = QStringLiteral("exit %1").arg(status == QProcess::NormalExit ? code : -1);
  }
  // A line cut off by the end is no event.
  if (!pending_.trimmed().isEmpty()) ++garbage_;
  pending_.clear();
  // Slots still Running get no result any more, so each becomes Failed and counts once as failed.
  for (auto& [number, status] : slots_) {
    if (status.state != TileState::Running) continue;
    status.state = TileState::Failed;
    status.error = processEndedText_;
    status.needsSerial = false;
    ++failed_;
    emit SlotChanged(number);
  }
  // Not deleted inside its own signal.
  if (process_) process_.release()->deleteLater();
  run_ = Run::Stopped;
  emit CountersChanged();
  emit RunChanged();
}

void StationEngine::Feed(const QByteArray& bytes) {
  pending_ += bytes;
  // Only complete lines are handled; a partial line waits in pending_ for the next chunk.
  for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
    const QByteArray line = pending_.left(end).trimmed();
    pending_.remove(0, end + 1);
    if (line.isEmpty()) continue;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    // Valid JSON that is not an object with a string "event" also counts as garbage.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value("event").isString()) {
      ++garbage_;
      continue;
    }
    Apply(doc.object());
  }
  // A runaway line without an end is not kept for ever.
  if (pending_.size() > 1 << 20) {
    ++garbage_;
    pending_.clear();
  }
}

void StationEngine::Apply(const QJsonObject& event) {
  // "stopping" concerns the whole station, so it is handled before any slot key is needed.
  const QString kind = event.value("event").toString();
  if (kind == QLatin1String("stopping")) {
    if (run_ == Run::Running) {
      run_ = Run::Stopping;
      emit RunChanged();
    }
    return;
  }
  const int key = SlotKey(event);
  if (key <= 0) return;
  SlotStatus& s = Slot(key);
  // These fields are taken from every kind of event before the kind switch, so fresh() keeps the
  // new port and device.
  if (event.value("port").toInt() > 0) s.port = event.value("port").toInt();
  if (event.value("device").isString()) s.device = event.value("device").toString();
  if (event.value("serial").isString() && !event.value("serial").toString().isEmpty())
    s.serial = event.value("serial").toString();

  // A new instrument's state: only the place stays.
  const auto fresh = [&s, key] {
    SlotStatus place;
    place.slot = key;
    place.port = s.port;
    place.device = s.device;
    s = place;
  };
  if (kind == QLatin1String("slot")) {
    // Unplugged (or never plugged): the tile is free for the next one.
    if (event.value("state").toString() == QLatin1String("waiting")) fresh();
  } else if (kind == QLatin1String("start")) {
    // Read before fresh() because fresh() clears the serial that was set above.
    const QString serial = event.value("serial").toString();
    fresh();
    s.serial = serial;
    s.state = TileState::Running;
    s.startedMs = Now();
  } else if (kind == QLatin1String("step")) {
    s.step = event.value("step").toString();
    s.done = s.total = 0;
    s.left = -1;
  } else if (kind == QLatin1String("progress")) {
    s.done = event.value("done").toInteger();
    s.total = event.value("total").toInteger();
    // A missing or non-numeric "left" means unknown (-1).
    s.left = event.value("left").isDouble() ? event.value("left").toInteger() : -1;
  } else if (kind == QLatin1String("need")) {
    if (event.value("what").toString() == QLatin1String("serial") && s.state == TileState::Running) {
      // A number the job has already taken means no new request is shown.
      s.needsSerial = !s.scannedTaken;
      s.neededMs = Now();
    }
  } else if (kind == QLatin1String("scanned")) {
    // An event without a serial keeps the number that was handed over.
    s.scanned = event.value("serial").toString(s.scanned);
    s.scannedTaken = true;
    s.needsSerial = false;
    s.refused.clear();
  } else if (kind == QLatin1String("error")) {
    // The station dropped a number meant for this slot.
    if (!s.scannedTaken && !s.scanned.isEmpty()) {
      s.refused = s.scanned + ": " + event.value("error").toString();
      s.scanned.clear();
    }
  } else if (kind == QLatin1String("result")) {
    const bool ok = event.value("ok").toBool();
    // Counters move only on the change out of Running, so a repeated result is not counted twice.
    if (s.state == TileState::Running) {
      ok ? ++done_ : ++failed_;
      emit CountersChanged();
    }
    s.state = ok ? TileState::Ok : TileState::Failed;
    s.needsSerial = false;
    // One line of the command line's own words.
    s.error = ok ? QString() : event.value("error").toString().section(u'\n', 0, 0).trimmed();
    // Example: a failure with an empty error and "exit" 3 reads "exit 3".
    if (!ok && s.error.isEmpty()) s.error = QStringLiteral("exit %1").arg(event.value("exit").toInt());
    if (s.serial.isEmpty())
      s.serial = event.value("result").toObject().value("serial").toString();
  } else if (kind == QLatin1String("serial")) {
    // Taken above.
  } else {
    // Unknown kinds emit nothing, even though the fields above may already have changed the slot.
    return;
  }
  emit SlotChanged(key);
}

int StationEngine::ScanTarget() const {
  // The slot that has waited longest for a number.
  int best = 0;
  int64_t since = 0;
  for (const auto& [number, s] : slots_) {
    if (s.state != TileState::Running || !s.needsSerial || !s.scanned.isEmpty()) continue;
    // The earliest neededMs wins; on a tie the lower slot number stays, since the map is in
    // ascending order.
    if (!best || s.neededMs < since) {
      best = number;
      since = s.neededMs;
    }
  }
  // The second pass runs only when the job's serial setting is set, so numbers can be handed over
  // before the job asks.
  if (best || !job_.serial) return best;
  // Else the job started first that will ask for one.
  for (const auto& [number, s] : slots_) {
    // Skips slots that already hold a number or have taken one.
    if (s.state != TileState::Running || !s.scanned.isEmpty() || s.scannedTaken) continue;
    if (!best || s.startedMs < since) {
      best = number;
      since = s.startedMs;
    }
  }
  return best;
}

// An invalid line is refused on the target even when no process runs; a valid one needs both a
// target and a running process.
StationEngine::ScanOutcome StationEngine::Scan(const QString& typed, int* slot) {
  const int target = ScanTarget();
  if (slot) *slot = target;
  const std::optional<QString> serial = ScannedSerial(typed);
  if (!serial) {
    if (target) {
      // The refused text is stored trimmed and shown on that slot's tile.
      slots_[target].refused = typed.trimmed();
      emit SlotChanged(target);
    }
    return ScanOutcome::Invalid;
  }
  if (!target || !process_ || process_->state() != QProcess::Running) {
    // Reports 0 even though a target was found, because nothing was sent.
    if (slot) *slot = 0;
    return ScanOutcome::NoSlot;
  }
  SlotStatus& s = slots_[target];
  s.scanned = *serial;
  s.refused.clear();
  // Example: a valid number for slot 2 writes "serial 2 " followed by the number and a newline.
  process_->write(QStringLiteral("serial %1 %2\n").arg(target).arg(*serial).toUtf8());
  emit SlotChanged(target);
  return ScanOutcome::Sent;
}

double StationEngine::PerHour() const {
  if (!startedMs_) return 0;
  // Elapsed time is at least one minute: 5 done after 30 s gives 5·3600000/60000 = 300 per hour;
  // after 2 h it gives 2.5.
  const int64_t elapsed = std::max<int64_t>(Now() - *startedMs_, 60 * 1000);
  return done_ * 3600.0 * 1000.0 / static_cast<double>(elapsed);
}
