/*
 * Reads files whole with QFile and writes them through QSaveFile, so only a complete write
 * replaces the target. Two test hooks can inject failures: the read hook fakes an I/O error after
 * a successful open, and the write hook cuts a write short at a byte count. Every failure fills
 * the optional error text, with a fixed message when the library gives none.
 */
#include "files.h"

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QSaveFile>

namespace {

WriteFaultHook& FaultHook() {
  static WriteFaultHook hook;
  return hook;
}

ReadFaultHook& ReadHook() {
  static ReadFaultHook hook;
  return hook;
}

// The message used whenever a write fails without a library error text.
const char kWriteFault[] = "Schreibfehler";

void SetError(QString* error, const QString& text) {
  if (error) *error = text.isEmpty() ? QString::fromLatin1(kWriteFault) : text;
}

}  // namespace

WriteFaultHook SetWriteFaultHook(WriteFaultHook hook) {
  WriteFaultHook previous = std::move(FaultHook());
  FaultHook() = std::move(hook);
  return previous;
}

ReadFaultHook SetReadFaultHook(ReadFaultHook hook) {
  ReadFaultHook previous = std::move(ReadHook());
  ReadHook() = std::move(hook);
  return previous;
}

bool ReadWholeFile(const QString& path, QByteArray* data, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // The hook runs only after a successful open, so a missing file still reports the real open
  // error.
  if (ReadHook() && ReadHook()(path)) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(EIO));
    return false;
  }
  QByteArray content = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  if (data) *data = std::move(content);
  return true;
}

bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error) {
  QSaveFile file(path);
  file.setDirectWriteFallback(false);  // never write the target in place
  if (!file.open(QIODevice::WriteOnly)) {
    SetError(error, file.errorString());
    return false;
  }
  // -1 means no injected fault.
  const qint64 limit = FaultHook() ? FaultHook()(path) : -1;
  // A limit at or beyond the data size never fires; with limit 10 and 100 bytes, 10 are written,
  // then the write is abandoned.
  if (limit >= 0 && limit < data.size()) {
    file.write(data.constData(), limit);
    file.cancelWriting();
    file.commit();  // discards the temporary file
    SetError(error, QString::fromLatin1(kWriteFault));
    return false;
  }
  // A short write is no error to QFile: only the next write tells why (a
  // full disk, a size limit), and a short file must never be committed.
  qint64 done = 0;
  while (done < data.size()) {
    const qint64 n = file.write(data.constData() + done, data.size() - done);
    // Zero or a negative count means the device stopped accepting data; retrying would loop
    // forever.
    if (n <= 0) break;
    done += n;
  }
  if (done != data.size()) {
    // A short write with no error state gives empty text, which SetError replaces with the fixed
    // message.
    const QString text = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    file.cancelWriting();
    file.commit();
    SetError(error, text);
    return false;
  }
  // Commit renames the temporary file over the target; its failure leaves the old file in place.
  if (!file.commit()) {
    SetError(error, file.errorString());
    return false;
  }
  return true;
}
