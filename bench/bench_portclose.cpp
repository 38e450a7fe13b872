// What PortCloseDelay needs on Linux: back-to-back exchanges (open, command,
// answer, close, reopen at once) against setup720-sim over a pseudo-terminal
// with no delay, and the time close() and a reopen take on the serial devices
// the machine has (nothing is written to them).
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include "link/commands.h"
#include "link/glb.h"
#include "link/posix_serial.h"

// Runs two parts in turn: back-to-back exchanges through TGlb against a simulator's
// pseudo-terminal, then a plain open, close and reopen timing of each serial device found in /dev.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QProcess sim;
  sim.start(SETUP720_SIM_PATH, {"--quiet"});
  if (!sim.waitForReadyRead(5000)) {
    std::fprintf(stderr, "setup720-sim did not start\n");
    return 1;
  }
  // The simulator's first output line carries the path; mid(4) keeps what follows its
  // four-character "PTY " prefix.
  const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
  QtEventPump pump;
  TGlb glb(&pump, std::make_unique<PosixSerialBackend>(ComPortMap({{1, line.mid(4)}})));
  glb.ComPort = 1;
  // Zero makes each OpenPort follow the previous ClosePort at once, which is the case measured
  // here.
  glb.PortCloseDelay = 0;
  constexpr int kCycles = 200;
  int answered = 0;
  QElapsedTimer wall;
  wall.start();
  for (int i = 0; i < kCycles; ++i) {
    glb.OpenPort(9600, true);
    const LineResult answer = glb.Channel.Ask(kIdentityCommand, Ticks{10});
    // Only an answer whose line starts with "ORX" counts; a timeout or any other text leaves the
    // cycle unanswered.
    if (answer.Answered() && answer.line.startsWith("ORX")) ++answered;
    glb.ClosePort(true);
  }
  // Time per cycle is the whole wall time over kCycles: 1000 ms over 200 cycles prints 5.0 ms,
  // covering open, exchange and close together.
  std::printf("pseudo-terminal, PortCloseDelay 0: %d of %d back-to-back exchanges answered, "
              "%.1f ms each\n",
              answered, kCycles, wall.elapsed() / double(kCycles));
  ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
  sim.waitForFinished(3000);

  // QDir::System is needed because device nodes are not regular files and would otherwise not be
  // listed.
  for (const QString& name : QDir("/dev").entryList({"ttyS*", "ttyUSB*", "ttyACM*"}, QDir::System)) {
    const QByteArray path = ("/dev/" + name).toLocal8Bit();
    QElapsedTimer t;
    t.start();
    // O_NONBLOCK keeps open from waiting on the line, and O_NOCTTY keeps the device from becoming
    // the controlling terminal.
    int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    termios tio{};
    // A device that is not a terminal is skipped; the open time includes this tcgetattr call.
    if (tcgetattr(fd, &tio) != 0) {
      ::close(fd);
      continue;
    }
    const qint64 openNs = t.nsecsElapsed();
    t.restart();
    ::close(fd);
    const qint64 closeNs = t.nsecsElapsed();
    t.restart();
    // The reopen comes straight after close, so its time and success show what an immediate reopen
    // costs.
    fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const qint64 reopenNs = t.nsecsElapsed();
    if (fd >= 0) ::close(fd);
    std::printf("%s: open %.2f ms, close %.2f ms, reopen %s %.2f ms\n", path.constData(),
                openNs / 1e6, closeNs / 1e6, fd >= 0 ? "ok" : "FAILED", reopenNs / 1e6);
  }
  return 0;
}
