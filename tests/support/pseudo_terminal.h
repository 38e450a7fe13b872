#pragma once
// A pseudo-terminal whose master end the test plays as the instrument; the
// tool opens the slave path like a serial device.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master_);
    unlockpt(master_);
    slave_ = QString::fromLocal8Bit(ptsname(master_));
    // Holding the slave open keeps the master from seeing a hang-up between opens.
    keep_ = ::open(slave_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    tcgetattr(keep_, &tio);
    cfmakeraw(&tio);  // no echo of what the instrument sends
    tcsetattr(keep_, TCSANOW, &tio);
  }
  ~Pty() {
    if (keep_ >= 0) ::close(keep_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const QString& Slave() const { return slave_; }
  void Send(const QByteArray& bytes) { (void)::write(master_, bytes.constData(), bytes.size()); }
  // What the tool wrote: waits up to waitMs for the first bytes, then takes
  // what follows closely.
  QByteArray Received(int waitMs = 200) {
    QByteArray out;
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<int>(n));
      waitMs = 20;
    }
    return out;
  }
  speed_t SlaveSpeed() const {
    termios tio{};
    tcgetattr(master_, &tio);  // the master reports the slave's settings
    return cfgetospeed(&tio);
  }
  // The device goes away under the tool's open handle (pulled cable).
  void HangUp() {
    ::close(keep_);
    keep_ = -1;
    ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int keep_ = -1;
  QString slave_;
};
