#pragma once
// SerialBackend over POSIX terminals (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*,
// pseudo-terminals). Opens exclusively (TIOCEXCL plus an flock, so a second
// opener in this or another process fails, root included), never blocks on a
// read, and reports the driver's queue levels (TIOCINQ / TIOCOUTQ).
//
// Serial programs on Linux claim a port in one of three ways: an flock, a
// POSIX record lock (lockf/fcntl), or a UUCP lock file "LCK..ttyUSB0" in
// /var/lock holding the owner's PID. A port claimed any of these ways is
// busy; a lock file whose process is gone is ignored. This backend's own
// claim is the flock and the exclusive mode only, so it never needs to write
// to the lock folder.
#include <map>
#include <memory>

#include <QStringList>

#include "comports.h"
#include "serial_backend.h"

class QSocketNotifier;

class PosixSerialBackend : public SerialBackend {
 public:
  explicit PosixSerialBackend(ComPortMap map = {});
  ~PosixSerialBackend() override;

  void SetMap(ComPortMap map) { map_ = std::move(map); }
  // The folders looked at for UUCP lock files (tests give their own).
  static QStringList DefaultLockFolders();
  void SetLockFolders(QStringList folders) { lockFolders_ = std::move(folders); }
  // Once a path was opened, later opens take it only while it is the same
  // device: one that went away and another that took its name (the lowest
  // free pseudo-terminal or ttyUSB number) is refused. For a run that must
  // not carry on with another instrument.
  void SetSameDeviceOnly(bool on) { sameDeviceOnly_ = on; }
  const ComPortMap& Map() const { return map_; }

  bool Open(int32_t port) override;
  bool IsHandleOpen() const override { return fd_ >= 0; }
  bool Apply(const LineSettings& settings) override;
  void Close() override;
  int32_t Write(const char* data, int32_t count) override;
  int32_t Read(char* data, int32_t count) override;
  int32_t InQueue() override;
  int32_t OutQueue() override;
  bool Gone() override;
  void SetQueueSizes(int32_t, int32_t) override {}  // the kernel's buffers are fixed
  bool CanOpen(int32_t port) override;
  bool HasDefaultConfig(int32_t port) override;
  QString DeviceName(int32_t port) const override { return map_.DevicePath(port); }
  std::unique_ptr<SerialBackend> NewHandle() const override;

  // True after the device went away under an open handle (pulled cable, the
  // other end of a pseudo-terminal closed).
  bool HungUp() const { return hungUp_; }

 private:
  int OpenExclusive(const QString& path) const;
  void ArmNotifier();
  bool CheckHangUp();

  // What the line still has to carry of the bytes written, at its rate:
  // what the driver reports may be less (a pseudo-terminal reports nothing).
  int32_t LineBacklog() const;

  ComPortMap map_;
  QStringList lockFolders_ = DefaultLockFolders();
  int fd_ = -1;
  int64_t byteNs_ = 0;        // the line time of a byte at the applied settings
  int64_t lineFreeNs_ = 0;    // when the bytes written so far have left, at the line rate
  QString path_;
  bool hungUp_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool sameDeviceOnly_ = false;
  std::map<QString, QString> opened_;  // path -> the identity of the device it was
};
