/*
 * Runs one command on several instruments at once. RunStation turns --usb all, --port slots,
 * --port all, a port list, or the configured port into StationTargets. Station then starts a child
 * copy of this program per target, marked through environment variables and given the same options
 * plus its own --port. Each child's stdout is read as newline-separated JSON events that update
 * its Row, and the results are reported in target order. With --watch, every present device is
 * probed every 1.5 s with a "test" child, a job starts when its instrument answers, and each
 * result is held until the device goes. Ctrl+C arrives through a self-pipe: the first lets jobs
 * finish, the second terminates them. In scanned-serial mode, serial lines read from stdin are
 * forwarded to the child running on the named slot.
 */
#include "station.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include "events.h"
#include "job.h"
#include "link/comports.h"
#include "link/configuration.h"
#include "link/glb.h"
#include "link/port_probe.h"
#include "port_choice.h"
#include "progress_format.h"
#include "slots.h"

namespace {

// Compares case-insensitively after trimming, so " ALL" matches "all".
bool IsWord(const QString& value, const char* word) {
  return value.trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The commands that write a file of each instrument's own.
bool WritesPerInstrument(const Arguments& arguments) {
  const QString command = arguments.words.value(0);
  const QString action = arguments.words.value(1);
  return (action == QLatin1String("read") &&
          (command == QLatin1String("eeprom") || command == QLatin1String("printer") ||
           command == QLatin1String("fuel"))) ||
         (command == QLatin1String("snapshot") && action == QLatin1String("save"));
}

// Either placeholder is enough to keep the file names of different instruments apart.
bool NamesInstrument(const QString& path) {
  return path.contains(QLatin1String("{port}")) || path.contains(QLatin1String("{serial}"));
}

// The line for one port: the same options and words, that port, nothing
// of the station's own.
QStringList ChildArguments(const Arguments& arguments, int32_t port, int32_t slot) {
  // Station-only options are dropped, because the station sets the port itself and owns the output
  // modes. Values come before flags, then "--port N" and "--" before the words. Example: "upload
  // fw.bin --port 3,4 --yes" gives the COM3 child "--yes --port 3 -- upload fw.bin".
  static const std::set<QString> stationOnly = {"port", "usb", "json", "events", "watch", "progress"};
  QStringList line;
  // A stored slot names the instrument's place in its record.
  if (slot > 0 && !arguments.values.count(QStringLiteral("slot")))
    line << QStringLiteral("--slot") << QString::number(slot);
  for (const auto& [name, value] : arguments.values)
    if (!stationOnly.count(name)) line << "--" + name << value;
  for (const QString& name : arguments.flags)
    if (!stationOnly.count(name)) line << "--" + name;
  line << QStringLiteral("--port") << QString::number(port) << QStringLiteral("--");
  return line + arguments.words;
}

// Ctrl+C reaches the station through a pipe, so that the event loop hears it.
int g_signalPipe[2] = {-1, -1};
// Does nothing but a one-byte write() in the handler; everything else runs later in the event
// loop.
void OnInterrupt(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The states a row moves through: Waiting, Probing, Running, then Holding under --watch or Done
// otherwise. Gone sends a Holding row back to Waiting.
enum class State { Waiting, Probing, Running, Holding, Done };

// One target's state. left is -1 while unknown and exit is -1 until a run has ended. sinceProbe
// times both the probes and the hold after a run. runs counts the jobs started.
struct Row {
  StationTarget target;
  State state = State::Running;
  std::unique_ptr<QProcess> process;
  bool probe = false;  // the process asks whether an instrument answers
  QByteArray pending;  // a line of its stdout not yet complete
  QByteArray errors;   // its stderr
  QString serial;
  QString step;
  int64_t done = 0;
  int64_t total = 0;
  int64_t left = -1;
  QJsonObject result;  // the child's result object
  int exit = -1;
  QElapsedTimer sinceProbe;
  int runs = 0;
};

class Station {
 public:
  Station(const Arguments& arguments, Console& console, QList<StationTarget> targets)
      : arguments_(arguments), console_(console), events_(console.ToStdout) {
    for (const StationTarget& target : targets) {
      auto row = std::make_unique<Row>();
      row->target = target;
      rows_.push_back(std::move(row));
    }
    watch_ = arguments.Flag("watch");
    serials_ = TakesScannedSerials(arguments);
    emitEvents_ = arguments.Flag("events");
    // The live table is drawn only when stderr is a terminal and no JSON, quiet or event output is
    // asked for.
    table_ = !console.Json && !console.Quiet && !emitEvents_ && isatty(STDERR_FILENO) == 1;
  }

  int Run() {
    InstallInterrupt();
    if (serials_) ListenForSerials();
    for (auto& row : rows_) {
      // Every row announces itself first. Under --watch rows wait for a probe; otherwise each job
      // starts at once.
      Emit(*row, QStringLiteral("slot"), {{"state", watch_ ? "waiting" : "starting"}});
      if (watch_)
        row->state = State::Waiting;
      else
        Start(*row, false);
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [this] { Tick(); });
    // Only a watch or a table has something to do at a tick.
    if (watch_ || table_) tick.start(watch_ ? 250 : 200);
    // The first tick runs at once, so devices already present are probed without waiting.
    if (watch_) Tick();
    // The loop runs only while something is left to do; Ended and Interrupted quit it.
    if (!Finished()) loop_.exec();
    tick.stop();
    RemoveInterrupt();
    // Stdin stops being read before the report.
    input_.reset();
    // A final redraw, so the table shows every row's end state.
    if (table_) Draw();
    return Report();
  }

 private:
  // Under --watch the station keeps going until stopping_ is set. After that, or without --watch,
  // it is finished once no row has a child process.
  bool Finished() const {
    if (watch_ && !stopping_) return false;
    for (const auto& row : rows_)
      if (row->process) return false;
    return true;
  }

  // The fields that identify a row in events. Slot 0 and an empty serial become null.
  QJsonObject Where(const Row& row) const {
    QJsonObject fields{{"port", row.target.port}, {"device", row.target.device}};
    fields["slot"] = row.target.slot ? QJsonValue(row.target.slot) : QJsonValue();
    fields["serial"] = row.serial.isEmpty() ? QJsonValue() : QJsonValue(row.serial);
    return fields;
  }

  // The given fields override Where's fields of the same name.
  void Emit(const Row& row, const QString& event, const QJsonObject& fields) {
    if (!emitEvents_) return;
    QJsonObject all = Where(row);
    for (auto it = fields.begin(); it != fields.end(); ++it) all[it.key()] = it.value();
    events_.Write(event, all);
  }

  void Start(Row& row, bool probe) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment marks the child as a station child, names its device, and marks a probe.
    env.insert(kStationChildVariable, QStringLiteral("1"));
    env.insert(kStationDeviceVariable, row.target.device);
    if (probe) env.insert(kStationProbeVariable, QStringLiteral("1"));
    process->setProcessEnvironment(env);
    // Its own process group: Ctrl+C is the station's to pass on, not the
    // terminal's to deliver to every child at once.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    QStringList line;
    if (probe) {
      // A probe only runs "test" on the port.
      line << QStringLiteral("--port") << QString::number(row.target.port) << QStringLiteral("test");
    } else {
      // A job resets the row's progress and result, counts the run and emits "start".
      line = ChildArguments(arguments_, row.target.port, row.target.slot);
      row.state = State::Running;
      row.result = {};
      row.exit = -1;
      row.step.clear();
      row.done = row.total = 0;
      row.left = -1;
      ++row.runs;
      Emit(row, QStringLiteral("start"), {{"command", arguments_.words.join(u' ')}});
    }
    row.probe = probe;
    row.pending.clear();
    row.errors.clear();
    QProcess* p = process.get();
    // The lambdas hold Row references. This holds up because each Row sits behind a unique_ptr and
    // rows_ is filled only in the constructor, so no Row moves.
    QObject::connect(p, &QProcess::readyReadStandardOutput, [this, &row] { ReadEvents(row); });
    QObject::connect(p, &QProcess::readyReadStandardError,
                     [&row] { row.errors += row.process->readAllStandardError(); });
    // A crash is passed on as code -1.
    QObject::connect(p, &QProcess::finished, [this, &row](int code, QProcess::ExitStatus status) {
      // Queued: the process object is not destroyed inside its own signal.
      QTimer::singleShot(0, [this, &row, code, status] { Ended(row, status == QProcess::NormalExit ? code : -1); });
    });
    row.process = std::move(process);
    // The child is this same executable.
    row.process->start(QCoreApplication::applicationFilePath(), line);
    dirty_ = true;
  }

  // Takes complete lines only and keeps a partial line in pending for the next read. A probe's
  // output is read and discarded. A line that is not a JSON object parses to an empty object, has
  // no known kind, and is skipped.
  void ReadEvents(Row& row) {
    row.pending += row.process->readAllStandardOutput();
    for (qsizetype end; (end = row.pending.indexOf('\n')) >= 0;) {
      const QByteArray text = row.pending.left(end);
      row.pending.remove(0, end + 1);
      const QJsonObject event = QJsonDocument::fromJson(text).object();
      if (row.probe) continue;
      const QString kind = event.value("event").toString();
      QJsonObject fields = event;
      fields.remove("event");
      // The result is kept here and emitted only from Ended, together with the exit code.
      if (kind == QLatin1String("result")) {
        row.result = fields;
        continue;  // told when the process has ended
      }
      if (kind == QLatin1String("serial")) {
        row.serial = event.value("serial").toString();
      } else if (kind == QLatin1String("step")) {
        row.step = event.value("step").toString();
      } else if (kind == QLatin1String("need") || kind == QLatin1String("scanned")) {
        // The job waits for a scanned serial number, or took one.
      } else if (kind == QLatin1String("progress")) {
        row.done = event.value("done").toInteger();
        row.total = event.value("total").toInteger();
        // A null "left" means unknown, stored as -1.
        row.left = event.value("left").isNull() ? -1 : event.value("left").toInteger();
      } else {
        continue;
      }
      Emit(row, kind, fields);
      dirty_ = true;
    }
  }

  // Returns when the process is already gone, so a repeated call does nothing. The remaining
  // output is read before the process object is destroyed.
  void Ended(Row& row, int code) {
    if (!row.process) return;
    ReadEvents(row);
    row.errors += row.process->readAllStandardError();
    row.process.reset();
    if (row.probe) {
      Probed(row, code == kExitOk);
    } else {
      // A child that sent no result gets one built here: the exit comes from the code, a crash
      // counts as kExitFailed, and the error is its stderr or a fixed text.
      if (row.result.isEmpty()) {
        const QString said = QString::fromUtf8(row.errors).trimmed();
        row.result = {{"ok", false},
                      {"exit", code < 0 ? kExitFailed : code},
                      {"error", said.isEmpty() ? QStringLiteral("the run ended without a result") : said}};
      }
      // A missing "exit" field counts as failed.
      row.exit = row.result.value("exit").toInt(kExitFailed);
      if (row.serial.isEmpty()) row.serial = row.result.value("serial").toString();
      // Under --watch the result is held. The timer restarts so that the next probe of this row
      // waits kProbeEveryMs.
      row.state = watch_ ? State::Holding : State::Done;
      row.sinceProbe.start();
      Emit(row, QStringLiteral("result"),
           {{"ok", row.exit == kExitOk},
            {"exit", row.exit},
            {"error", row.exit == kExitOk ? QJsonValue() : row.result.value("error")},
            {"result", row.result}});
      // A line per port is printed only when no table, quiet or event output covers it.
      if (!table_ && !console_.Quiet && !emitEvents_) console_.ToStderr(RowText(row).toUtf8() + '\n');
      // One entry per run, so under --watch a row may appear several times.
      results_.push_back(&row);
    }
    dirty_ = true;
    if (Finished()) loop_.quit();
  }

  // The answer of the probe of a slot that waits or holds a result.
  void Probed(Row& row, bool answered) {
    // A probe stopped by Ctrl+C says nothing about the instrument: the
    // slot keeps its result.
    if (stopping_ && !answered) {
      // Probing returns to Waiting, while a Holding row keeps its result.
      if (row.state == State::Probing) row.state = State::Waiting;
      return;
    }
    // Only a probe that answered on a waiting slot starts a job. A silent probe sends the slot
    // back to Waiting, and a holding row whose instrument no longer answers is cleared.
    if (row.state == State::Probing && answered && !stopping_) {
      Start(row, false);
      return;
    }
    if (row.state == State::Probing) row.state = State::Waiting;
    if (row.state == State::Holding && !answered) Gone(row);
  }

  // The event is emitted before the serial is cleared, so it still carries the serial of the
  // instrument that left.
  void Gone(Row& row) {
    row.state = State::Waiting;
    Emit(row, QStringLiteral("slot"), {{"state", "waiting"}});
    row.serial.clear();
    row.step.clear();
    row.result = {};
    row.exit = -1;
  }

  void Tick() {
    if (watch_ && !stopping_) {
      for (auto& row : rows_) {
        if (row->process) continue;
        // A holding row is cleared as soon as its device file disappears.
        const bool present = QFileInfo::exists(row->target.device);
        if (row->state == State::Holding && !present) {
          Gone(*row);
        } else if (present && (row->state == State::Waiting || (row->state == State::Holding && !row->target.slot)) &&
                   (!row->sinceProbe.isValid() || row->sinceProbe.elapsed() >= kProbeEveryMs)) {
          // A slot that waits starts when its instrument answers. A slot's
          // result stays until its device goes: an instrument that failed
          // may lie silent in its bootloader, and one that restarts after
          // an upload must not run twice. A port named by number may never
          // lose its device, so there a result stays while the instrument
          // still answers.
          row->sinceProbe.start();
          if (row->state == State::Waiting) row->state = State::Probing;
          Start(*row, true);
        }
      }
    }
    // Redraws only after something changed since the last tick.
    if (table_ && dirty_) Draw();
    dirty_ = false;
  }

  // Example: Slot2 on COM5, no serial yet, running "Flash" with done 50 of total 200: 50 * 100 /
  // 200 = 25 %, giving 5 '#' and 15 '-' in the bar. A failed row shows only the first line of its
  // error.
  QString RowText(const Row& row) const {
    QString head = QStringLiteral("COM%1").arg(row.target.port).leftJustified(6);
    if (row.target.slot) head = QStringLiteral("Slot%1 ").arg(row.target.slot) + head;
    head += QStringLiteral(" %1").arg(row.serial.isEmpty() ? QStringLiteral("?") : row.serial, -10);
    switch (row.state) {
      case State::Waiting:
        return head + QStringLiteral(" waiting for an instrument");
      case State::Probing:
        return head + QStringLiteral(" instrument?");
      case State::Running: {
        QString text = head + u' ' + row.step.left(28).leftJustified(28);
        if (row.total > 0) {
          const int64_t percent = std::clamp<int64_t>(row.done * 100 / row.total, 0, 100);
          const int fill = static_cast<int>(percent / 5);
          text += QStringLiteral(" [%1%2] %3 %")
                      .arg(QString(fill, u'#'), QString(20 - fill, u'-'))
                      .arg(percent, 3);
          if (row.left >= 0) text += QStringLiteral("  %1 left").arg(FormatDuration(row.left * 1000));
        }
        return text;
      }
      case State::Holding:
      case State::Done:
        if (row.exit == kExitOk) return head + QStringLiteral(" ok");
        return head + QStringLiteral(" FAILED (exit %1): %2")
                          .arg(row.exit)
                          .arg(row.result.value("error").toString().section(u'\n', 0, 0));
    }
    return head;
  }

  // Moves the cursor up by the lines last drawn and rewrites each row after clearing it, so the
  // table updates in place.
  void Draw() {
    QByteArray out;
    if (drawn_ > 0) out += "\x1b[" + QByteArray::number(drawn_) + "A";
    for (const auto& row : rows_) out += "\r\x1b[K" + RowText(*row).toUtf8() + '\n';
    drawn_ = static_cast<int>(rows_.size());
    console_.ToStderr(out);
  }

  // The sort is stable, so within one row the runs keep the order in which they ended.
  int Report() {
    // In the order of the ports given, whatever order they ended in.
    std::stable_sort(results_.begin(), results_.end(), [this](const Row* a, const Row* b) {
      return IndexOf(a) < IndexOf(b);
    });
    QJsonArray results;
    QStringList failed;
    for (const Row* row : results_) {
      QJsonObject entry = row->result;
      entry["port"] = row->target.port;
      entry["device"] = row->target.device;
      entry["slot"] = row->target.slot ? QJsonValue(row->target.slot) : QJsonValue();
      entry["serial"] = row->serial.isEmpty() ? QJsonValue() : QJsonValue(row->serial);
      results.append(entry);
      const QString name = QStringLiteral("COM%1 (%2%3)")
                               .arg(row->target.port)
                               .arg(row->target.device)
                               .arg(row->serial.isEmpty() ? QString() : ", " + row->serial);
      // A name is listed as failed only once, even when its port failed in several runs.
      if (row->exit != kExitOk && !failed.contains(name)) {
        failed << name;
        // Said on its own line unless the table or the line per port said it.
        if (console_.Quiet || console_.Json || emitEvents_)
          console_.ToStderr((name + ": " + row->result.value("error").toString().section(u'\n', 0, 0) + '\n').toUtf8());
      }
      // Plain tab-separated lines go to stdout only when neither JSON nor events are asked for.
      if (!console_.Json && !emitEvents_)
        console_.ToStdout(QStringLiteral("COM%1\t%2\t%3\t%4\n")
                              .arg(row->target.port)
                              .arg(row->target.device, row->serial.isEmpty() ? "-" : row->serial,
                                   row->exit == kExitOk ? "ok" : "failed")
                              .toUtf8());
    }
    console_.Set("results", results);
    for (const QString& name : left_) console_.Err(FromQt(name));
    // Any failed run, or any job stopped in the middle of an upload, makes the exit failed.
    const int exit = failed.isEmpty() && left_.isEmpty() ? kExitOk : kExitFailed;
    if (!failed.isEmpty()) console_.Err(FromQt("failed: " + failed.join(QStringLiteral(", "))));
    if (emitEvents_) events_.Write(QStringLiteral("done"), {{"exit", exit}, {"failed", QJsonArray::fromStringList(failed)}});
    return exit;
  }

  // An unknown row gets rows_.size() and sorts last.
  size_t IndexOf(const Row* row) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].get() == row) return i;
    return rows_.size();
  }

  // If the pipe cannot be made, no handler is installed and Ctrl+C keeps its previous action.
  // SIGTERM goes through the same handler.
  void InstallInterrupt() {
    if (::pipe(g_signalPipe) != 0) return;
    interrupt_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(interrupt_.get(), &QSocketNotifier::activated, [this] {
      char byte = 0;
      [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
      Interrupted();
    });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
    ::sigaction(SIGTERM, &action, nullptr);
  }

  // The previous SIGINT action is restored before the pipe closes, so the handler never writes to
  // a closed end.
  void RemoveInterrupt() {
    if (!interrupt_) return;
    ::sigaction(SIGINT, &previous_, nullptr);
    interrupt_.reset();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
  }

  // The first Ctrl+C lets the running jobs finish; the second stops them.
  void Interrupted() {
    // The first interrupt kills the probes, which hold no instrument state. In scanned-serial mode
    // it also closes each job's stdin. New jobs stop being started, while running jobs go on.
    if (!stopping_) {
      stopping_ = true;
      console_.ToStderr("stopping: the running jobs finish (Ctrl+C again stops them)\n");
      if (emitEvents_) events_.Write(QStringLiteral("stopping"));
      for (auto& row : rows_) {
        if (row->process && row->probe) row->process->kill();
        // No more numbers: a job waiting for one ends failed instead of
        // keeping the station.
        else if (row->process && serials_) row->process->closeWriteChannel();
      }
      // Under --watch with only waiting rows, the station ends at once.
      if (Finished()) loop_.quit();
      return;
    }
    // The second interrupt terminates every child. A job stopped during an upload leaves a message
    // in left_, which also makes the exit failed.
    for (auto& row : rows_) {
      if (!row->process) continue;
      if (!row->probe && arguments_.words.value(0) == QLatin1String("upload"))
        left_ << QStringLiteral("COM%1 (%2%3): stopped during the upload; the instrument may be left in its "
                                "bootloader and needs an emergency upload (upload --emergency)")
                     .arg(row->target.port)
                     .arg(row->target.device, row->serial.isEmpty() ? QString() : ", " + row->serial);
      row->process->terminate();
    }
  }

  // "serial SLOT NUMBER" lines on stdin, each for the job running on that
  // slot (its child checks the number when it needs it); the end of stdin
  // only means no more numbers.
  void ListenForSerials() {
    input_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input_.get(), &QSocketNotifier::activated, [this] {
      char chunk[512];
      // Reads up to 512 bytes at a time. End of input or an error disables the notifier. A partial
      // line is kept for the next read, and blank lines are ignored.
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) {
        input_->setEnabled(false);
        return;
      }
      inputPending_.append(chunk, n);
      for (qsizetype end; (end = inputPending_.indexOf('\n')) >= 0;) {
        const QByteArray line = inputPending_.left(end);
        inputPending_.remove(0, end + 1);
        if (!line.trimmed().isEmpty()) SerialLine(line);
      }
    });
  }

  void SerialLine(const QByteArray& line) {
    const std::optional<StationSerialLine> given = ParseStationSerialLine(line);
    if (!given) {
      Refuse(nullptr, 0, QStringLiteral("not \"serial SLOT NUMBER\": %1").arg(QString::fromUtf8(line).trimmed()));
      return;
    }
    // A slot is its stored number, or the COM number when ports were named.
    Row* row = nullptr;
    // A row matches by its stored slot number, or by its COM number when ports were named, and the
    // last match wins. With ports 3 and 4, a line for slot 4 goes to COM4's job.
    for (auto& candidate : rows_)
      if ((candidate->target.slot ? candidate->target.slot : candidate->target.port) == given->slot)
        row = candidate.get();
    if (!row) {
      Refuse(nullptr, given->slot, QStringLiteral("no slot %1").arg(given->slot));
      return;
    }
    if (stopping_) {
      Refuse(row, given->slot, QStringLiteral("the station stops; the number %1 is dropped").arg(given->number));
      return;
    }
    // A number is dropped when the slot runs no job or only a probe.
    if (!row->process || row->probe) {
      Refuse(row, given->slot, QStringLiteral("no job runs on slot %1; the number %2 is dropped")
                                   .arg(given->slot)
                                   .arg(given->number));
      return;
    }
    // Kept in the child's input until its job comes to the step.
    row->process->write("serial " + given->number.toUtf8() + '\n');
  }

  // Without event output the refusal is one stderr line. With it, the refusal is an "error" event
  // whose slot is null when 0.
  void Refuse(const Row* row, int32_t slot, const QString& error) {
    if (!emitEvents_) {
      console_.ToStderr(("serial: " + error + '\n').toUtf8());
      return;
    }
    QJsonObject fields = row ? Where(*row) : QJsonObject{};
    fields["slot"] = slot ? QJsonValue(slot) : QJsonValue();
    fields["error"] = error;
    events_.Write(QStringLiteral("error"), fields);
  }

  static constexpr int64_t kProbeEveryMs = 1500;

  const Arguments& arguments_;
  Console& console_;
  EventWriter events_;
  std::vector<std::unique_ptr<Row>> rows_;
  std::vector<Row*> results_;
  QEventLoop loop_;
  bool watch_ = false;
  bool emitEvents_ = false;
  bool table_ = false;
  bool dirty_ = false;
  bool stopping_ = false;
  int drawn_ = 0;
  QStringList left_;
  std::unique_ptr<QSocketNotifier> interrupt_;
  bool serials_ = false;  // the job takes scanned serial numbers from stdin
  std::unique_ptr<QSocketNotifier> input_;
  QByteArray inputPending_;
  struct sigaction previous_ {};
};

}  // namespace

bool IsStationLine(const Arguments& arguments) {
  // Any of these makes a station line: --events, --watch, --usb all, or --port all, slots, a list
  // or a range. "--port 3-5" counts through its dash, while "--port 3" does not.
  if (arguments.Flag("events") || arguments.Flag("watch")) return true;
  if (arguments.values.count("usb") && IsWord(arguments.Value("usb"), "all")) return true;
  if (!arguments.values.count("port")) return false;
  const QString port = arguments.Value("port");
  return IsWord(port, "all") || IsWord(port, "slots") || port.contains(u',') || port.contains(u'-');
}

// Example: "1,3-5,3" gives [1, 3, 4, 5], dropping repeats and keeping the order first seen. A
// descending range such as "5-3", or an end that ComNumber rejects, fails the whole list.
bool ParsePortList(const QString& text, QList<int32_t>* ports, QString* error) {
  ports->clear();
  for (const QString& item : text.split(u',')) {
    const qsizetype dash = item.indexOf(u'-');
    const std::optional<int32_t> from = ComNumber(dash < 0 ? item : item.left(dash));
    const std::optional<int32_t> to = dash < 0 ? from : ComNumber(item.mid(dash + 1));
    if (!from || !to || *to < *from) {
      *error = QStringLiteral("--port: \"%1\" is no COM number 1..99 or range N-M").arg(item.trimmed());
      return false;
    }
    for (int32_t port = *from; port <= *to; ++port)
      if (!ports->contains(port)) ports->append(port);
  }
  return true;
}

// Takes the number after the first three characters of each name, so "COM7" gives 7.
QList<int32_t> UsbCablePorts(const ComPortMap& map, const QString& sysfsRoot) {
  QList<int32_t> ports;
  for (const QString& name : FindUsbSerialComNames(map, QString::fromLatin1(kUsbVendor), QString::fromLatin1(kUsbProduct),
                                                   0, QStringLiteral("*"), sysfsRoot))
    ports.append(name.mid(3).toInt());
  return ports;
}

int RunStation(const Arguments& arguments, Console& console, const RunSetup& setup) {
  QList<StationTarget> targets;
  const QString portValue = arguments.Value("port");
  const auto add = [&](int32_t port) {
    targets.append({0, port, Glb->Serial.Backend().DeviceName(port)});
  };
  // The two target sources exclude each other, and --usb accepts only "all".
  if (arguments.values.count("port") && arguments.values.count("usb"))
    return console.Usage(QStringLiteral("--port and --usb: give one of them"));
  if (arguments.values.count("usb")) {
    if (!IsWord(arguments.Value("usb"), "all"))
      return console.Usage(QStringLiteral("--usb: \"all\" with --events or --watch"));
    for (const int32_t port : UsbCablePorts(setup.map, setup.sysfsRoot)) add(port);
  } else if (IsWord(portValue, "slots")) {
    targets = SlotTargets(Glb->IniPath(), setup.map, setup.devRoot, setup.sysfsRoot);
    // An empty slot list fails and points to "slots save".
    if (targets.isEmpty()) {
      console.Err(FromQt("no slots stored in [STATION] of " + Glb->IniPath() + " (setup720-cli slots save)"));
      return kExitFailed;
    }
  } else if (IsWord(portValue, "all")) {
    // Refused with --watch. The configured port list is probed in one pass, and only the ports
    // where an instrument answered become targets.
    if (arguments.Flag("watch")) return console.Usage(QStringLiteral("--watch: with --port slots or a list of ports"));
    QList<int32_t> ports;
    for (const Text& entry : FillPortList().entries) ports.append(EntryPort(entry));
    const ProbeAllResult probed = ProbePortsAtOnce(ports);
    if (probed.refused) {
      console.Err(kPortBusyText);
      return kExitFailed;
    }
    for (const ProbeHit& hit : probed.found) add(hit.port);
  } else if (arguments.values.count("port")) {
    QList<int32_t> ports;
    QString error;
    if (!ParsePortList(portValue, &ports, &error)) {
      // A value that is no list may only be "usb", which picks one port through ChoosePort.
      // Anything else is a usage error.
      if (!IsWord(portValue, "usb")) return console.Usage(error);
      const PortChoice choice = ChoosePort(arguments, setup.map, setup.sysfsRoot);
      if (choice.exit != kExitOk) {
        console.Err(FromQt(choice.error));
        return choice.exit;
      }
      ports = {choice.port};
    }
    for (const int32_t port : ports) add(port);
  } else {
    // Without --port or --usb, as with --watch alone, the single target is the configured port.
    add(Glb->ComPort);
  }
  if (targets.isEmpty()) {
    console.Err(kSearchNoDeviceText);
    return kExitFailed;
  }
  // Under --watch, or with more than one target, per-instrument file names and the --log name need
  // placeholders so that no two runs write the same file. A log of "-" is exempt.
  if (targets.size() > 1 || arguments.Flag("watch")) {
    // No instrument's file may overwrite another's.
    if (WritesPerInstrument(arguments) && !NamesInstrument(arguments.words.value(2)))
      return console.Usage(arguments.words.value(0) + QStringLiteral(" read: with more than one port the file name "
                                                                     "needs {port} or {serial}"));
    const QString log = arguments.Value("log");
    if (!log.isEmpty() && log != QLatin1String("-") && !log.contains(QLatin1String("{port}")))
      return console.Usage(QStringLiteral("--log: with more than one port the file name needs {port}"));
  }
  Station station(arguments, console, targets);
  return station.Run();
}
