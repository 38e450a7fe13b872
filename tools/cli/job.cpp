/*
 * Reads a station's job from its INI file with the job's file names made absolute against that
 * file's folder, and supplies scanned serial numbers. StdinSerialSource keeps a buffer of stdin
 * bytes across calls to Next and hands out one non-blank line at a time through SerialFromLine.
 * Only when no whole line is buffered does it wait in a nested event loop for more input or for a
 * SIGINT, which arrives through a pipe. ParseStationSerialLine reads the "serial SLOT NUMBER"
 * lines a station sends.
 */
#include "job.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>

#include "util/config_keys.h"
#include "util/inifile.h"

namespace {

// An empty name stays empty instead of becoming the folder's own path.
QString JobPath(const QDir& base, const QString& name) {
  return name.isEmpty() ? QString() : QFileInfo(base, name).absoluteFilePath();
}

// SIGINT during a wait reaches the event loop through a pipe.
int g_interruptPipe[2] = {-1, -1};
// Only write() is done here; the byte makes the pipe's read end readable, which wakes the loop in
// Next.
void OnWaitInterrupt(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_interruptPipe[1], &byte, 1);
}

}  // namespace

StationJob LoadJob(const QString& iniPath) {
  const QDir base = QFileInfo(iniPath).absoluteDir();
  StationJob job = config::LoadStationJob(IniFile(iniPath));
  // Not the region: a data set is named by its file name beside the image.
  for (QString* name : {&job.image, &job.typeList, &job.printerFile, &job.reference})
    *name = JobPath(base, *name);
  return job;
}

std::optional<QString> SerialFromLine(const QByteArray& line) {
  QString text = QString::fromUtf8(line).trimmed();
  if (text.isEmpty()) return std::nullopt;
  // "serial " is seven characters, so "Serial  1234" yields "1234"; a bare "1234" passes
  // unchanged.
  if (text.startsWith(QLatin1String("serial "), Qt::CaseInsensitive)) text = text.mid(7).trimmed();
  return text;
}

std::optional<QString> StdinSerialSource::Next() {
  for (;;) {
    const qsizetype end = buffer_.indexOf('\n');
    if (end >= 0) {
      const QByteArray line = buffer_.left(end);
      buffer_.remove(0, end + 1);
      if (std::optional<QString> number = SerialFromLine(line)) return number;
      continue;
    }
    if (ended_) {
      // A last line without its line end still counts.
      const QByteArray rest = buffer_;
      buffer_.clear();
      return SerialFromLine(rest);
    }
    // A new pipe is made for each wait and closed below; if it cannot be made, Next gives nothing.
    if (::pipe(g_interruptPipe) != 0) return std::nullopt;
    struct sigaction action {}, previous {};
    action.sa_handler = OnWaitInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous);
    bool interrupted = false;
    {
      QEventLoop loop;
      QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
      QSocketNotifier interrupt(g_interruptPipe[0], QSocketNotifier::Read);
      QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0)
          buffer_.append(chunk, n);
        else
          ended_ = true;  // the end of the input, or a stdin that cannot be read
        loop.quit();
      });
      QObject::connect(&interrupt, &QSocketNotifier::activated, [&] {
        interrupted = true;
        loop.quit();
      });
      loop.exec();
    }
    ::sigaction(SIGINT, &previous, nullptr);
    ::close(g_interruptPipe[0]);
    ::close(g_interruptPipe[1]);
    // Bytes already buffered stay for the next call.
    if (interrupted) return std::nullopt;
  }
}

std::optional<StationSerialLine> ParseStationSerialLine(const QByteArray& line) {
  const QStringList words = QString::fromUtf8(line).simplified().split(u' ', Qt::SkipEmptyParts);
  if (words.size() != 3 || words[0] != QLatin1String("serial")) return std::nullopt;
  bool ok = false;
  const int slot = words[1].toInt(&ok);
  if (!ok || slot < 1) return std::nullopt;
  return StationSerialLine{slot, words[2]};
}
