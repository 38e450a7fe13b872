#pragma once
// Files are read whole and written whole. Writes go to a temporary file in
// the same folder that replaces the target only when complete, so a crash or
// a full disk leaves the old file or the new one, never half of one.
#include <functional>
#include <QByteArray>
#include <QString>

bool ReadWholeFile(const QString& path, QByteArray* data, QString* error = nullptr);
bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Tests make writes fail part-way (as a full disk would): the hook gets the
// target path and returns how many bytes may be written before the failure,
// or -1 for no failure.
using WriteFaultHook = std::function<qint64(const QString& path)>;
WriteFaultHook SetWriteFaultHook(WriteFaultHook hook);
// Tests make reads fail (as a bad sector or a lost network share would, and
// as permissions do not for root): the hook gets the path and returns true
// when its read fails with an input/output error.
using ReadFaultHook = std::function<bool(const QString& path)>;
ReadFaultHook SetReadFaultHook(ReadFaultHook hook);
