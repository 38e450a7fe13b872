#include "posix_serial.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

namespace {

speed_t SpeedCode(int32_t baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

void SetModemLine(int fd, int line, bool on) {
  // Pseudo-terminals have no modem lines; the error is of no interest.
  (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

// Another process holds a POSIX record lock (lockf, fcntl) on the device.
bool RecordLocked(int fd) {
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;  // the whole file
#ifdef F_OFD_GETLK
  // An open-file-description query sees the locks of this process too.
  if (fcntl(fd, F_OFD_GETLK, &query) == 0) return query.l_type != F_UNLCK;
  query.l_type = F_WRLCK;
  query.l_pid = 0;
#endif
  return fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

// The PID a UUCP lock file holds: ten ASCII digits (HDB form), or a binary
// int of four bytes (the old form); 0 when it holds neither.
pid_t LockFilePid(const QByteArray& content) {
  const QByteArray text = content.trimmed();
  bool ok = false;
  const long pid = text.toLong(&ok);
  if (ok) return pid > 0 ? static_cast<pid_t>(pid) : 0;
  if (content.size() == 4) {
    int32_t binary = 0;
    std::memcpy(&binary, content.constData(), 4);
    return binary > 0 ? binary : 0;
  }
  return 0;
}

int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A UART's FIFO holds this much beyond the queue its driver reports.
constexpr int64_t kFifoBytes = 16;

// A device node's number and creation time: a node made again for another
// device under the same name has a new one.
QString DeviceIdentity(int fd) {
  struct stat node {};
  if (fstat(fd, &node) != 0) return {};
  return QStringLiteral("%1-%2.%3")
      .arg(static_cast<qulonglong>(node.st_rdev))
      .arg(static_cast<qlonglong>(node.st_ctim.tv_sec))
      .arg(static_cast<qlonglong>(node.st_ctim.tv_nsec));
}

bool ProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// A live process has claimed the device with a lock file "LCK..<name>".
bool LockFileHeld(const QStringList& folders, const QString& devicePath) {
  // The lock is named after the device itself, not a link to it.
  const QString real = QFileInfo(devicePath).canonicalFilePath();
  const QString name = (real.isEmpty() ? devicePath : real).section(u'/', -1);
  if (name.isEmpty()) return false;
  for (const QString& folder : folders) {
    QFile file(folder + QStringLiteral("/LCK..") + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const pid_t pid = LockFilePid(file.read(64));
    // A file whose process is gone (or that names none) is stale.
    if (pid != getpid() && ProcessAlive(pid)) return true;
  }
  return false;
}

}  // namespace

QStringList PosixSerialBackend::DefaultLockFolders() {
  return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")};
}

PosixSerialBackend::PosixSerialBackend(ComPortMap map) : map_(std::move(map)) {}

PosixSerialBackend::~PosixSerialBackend() { Close(); }

std::unique_ptr<SerialBackend> PosixSerialBackend::NewHandle() const {
  auto handle = std::make_unique<PosixSerialBackend>(map_);
  handle->SetLockFolders(lockFolders_);
  return handle;
}

int PosixSerialBackend::OpenExclusive(const QString& path) const {
  if (path.isEmpty()) return -1;
  if (LockFileHeld(lockFolders_, path)) return -1;
  const QByteArray native = path.toLocal8Bit();
  const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || RecordLocked(fd)) {
    ::close(fd);
    return -1;
  }
#ifdef TIOCGEXCL
  // A terminal program marks its port exclusive without taking the lock;
  // root passes that mark, so it is looked at here.
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    ::close(fd);
    return -1;
  }
#endif
  // Keeps out openers that do not take the lock (non-root programs).
  (void)ioctl(fd, TIOCEXCL);
  return fd;
}

bool PosixSerialBackend::Open(int32_t port) {
  if (fd_ >= 0) return false;
  path_ = map_.DevicePath(port);
  fd_ = OpenExclusive(path_);
  if (fd_ < 0) return false;
  if (sameDeviceOnly_) {
    const QString identity = DeviceIdentity(fd_);
    const auto known = opened_.find(path_);
    if (known != opened_.end() && known->second != identity) {
      (void)ioctl(fd_, TIOCNXCL);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    opened_[path_] = identity;
  }
  hungUp_ = false;
  if (QCoreApplication::instance()) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    // The notifier only wakes a waiting loop; it switches itself off so that a
    // loop which is not reading (a plain wait) does not spin on pending input.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [n = notifier_.get()] { n->setEnabled(false); });
  }
  return true;
}

bool PosixSerialBackend::Apply(const LineSettings& s) {
  if (fd_ < 0) return false;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return false;
  const speed_t speed = SpeedCode(s.baudRate);
  if (speed == 0) return false;
  cfmakeraw(&tio);
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
  switch (s.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  switch (s.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.stopBits != 0) tio.c_cflag |= CSTOPB;  // POSIX has no 1.5: two stop bits
  // Start, data and stop bits, no parity: the shortest frame these settings send.
  byteNs_ = (1 + std::clamp<int64_t>(s.dataBits, 5, 8) + 1) * 1'000'000'000LL / s.baudRate;
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  if (s.parityCheck) tio.c_iflag |= INPCK;
  if (s.parityCheck && !s.replaceErrorBytes) tio.c_iflag |= IGNPAR;
  if (s.handshake == 1) {
    tio.c_iflag |= IXON | IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
  }
  if (s.handshake == 2) tio.c_cflag |= CRTSCTS;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  if (s.handshake != 3) SetModemLine(fd_, TIOCM_DTR, s.dtr);
  if (s.handshake != 2) SetModemLine(fd_, TIOCM_RTS, s.rts);
  return true;
}

void PosixSerialBackend::Close() {
  notifier_.reset();
  if (fd_ >= 0) {
    // Unsent bytes would make close() wait for the drain; a hung-up device never drains.
    if (hungUp_) tcflush(fd_, TCIOFLUSH);
    // The exclusive mark outlives this descriptor while another one stays open
    // (the simulator holds its slave), which would lock us out of the next open.
    (void)ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  fd_ = -1;
  hungUp_ = false;
  byteNs_ = lineFreeNs_ = 0;
}

int32_t PosixSerialBackend::Write(const char* data, int32_t count) {
  if (fd_ < 0 || hungUp_) return -1;
  if (count <= 0) return 0;
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int32_t>(n);
      if (byteNs_ > 0) lineFreeNs_ = std::max(lineFreeNs_, MonotonicNs()) + n * byteNs_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The driver's buffer is full: wait for room, bounded so a stalled
      // line cannot hold the program.
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 2000) > 0 && !(p.revents & (POLLHUP | POLLERR))) continue;
    }
    if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) hungUp_ = true;
    break;
  }
  return done == 0 && hungUp_ ? -1 : done;
}

int32_t PosixSerialBackend::Read(char* data, int32_t count) {
  if (fd_ < 0 || hungUp_) return -1;
  if (count <= 0) return 0;
  // Nothing waiting: a read would first wait for the terminal's input work to
  // run (a switch to the kernel's worker and back); the level costs nothing.
  int waiting = 0;
  if (ioctl(fd_, TIOCINQ, &waiting) == 0 && waiting == 0) return 0;
  const ssize_t n = ::read(fd_, data, static_cast<size_t>(count));
  if (n > 0) return static_cast<int32_t>(n);
  if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
    hungUp_ = true;
    return -1;
  }
  return 0;
}

bool PosixSerialBackend::CheckHangUp() {
  // Called with nothing waiting: a hang-up now means the device is gone.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
  return hungUp_;
}

void PosixSerialBackend::ArmNotifier() {
  if (notifier_ && !hungUp_ && !notifier_->isEnabled()) notifier_->setEnabled(true);
}

int32_t PosixSerialBackend::InQueue() {
  if (fd_ < 0 || hungUp_) return 0;
  int waiting = 0;
  if (ioctl(fd_, TIOCINQ, &waiting) != 0) waiting = 0;
  if (waiting == 0 && !CheckHangUp()) ArmNotifier();  // the caller is about to wait
  return waiting;
}

bool PosixSerialBackend::Gone() {
  if (fd_ < 0) return false;
  if (hungUp_) return true;
  int waiting = 0;
  if (ioctl(fd_, TIOCINQ, &waiting) == 0 && waiting > 0) return false;
  return CheckHangUp();
}

int32_t PosixSerialBackend::LineBacklog() const {
  if (byteNs_ <= 0) return 0;
  const int64_t leftNs = lineFreeNs_ - MonotonicNs();
  if (leftNs <= 0) return 0;
  const int64_t bytes = (leftNs + byteNs_ - 1) / byteNs_;
  return static_cast<int32_t>(std::clamp<int64_t>(bytes - kFifoBytes, 0, INT32_MAX));
}

int32_t PosixSerialBackend::OutQueue() {
  if (fd_ < 0 || hungUp_) return 0;
  int pending = 0;
  if (ioctl(fd_, TIOCOUTQ, &pending) != 0) pending = 0;
  // Bytes cannot leave faster than the line carries them. A driver that
  // reports less (a pseudo-terminal reports none and buffers tens of
  // kilobytes) would let a sender run seconds ahead of the line and wait for
  // an answer to bytes still on their way.
  return std::max(pending, LineBacklog());
}

bool PosixSerialBackend::CanOpen(int32_t port) {
  const int fd = OpenExclusive(map_.DevicePath(port));
  if (fd < 0) return false;
  // The mark would outlive this descriptor (see Close) and refuse the open
  // that follows the probe.
  (void)ioctl(fd, TIOCNXCL);
  ::close(fd);
  return true;
}

bool PosixSerialBackend::HasDefaultConfig(int32_t port) {
  const QString path = map_.DevicePath(port);
  if (path.isEmpty()) return false;
  if (fd_ >= 0 && path == path_) return isatty(fd_) == 1;
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool tty = isatty(fd) == 1;
  ::close(fd);
  return tty;
}
