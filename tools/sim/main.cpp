// setup720-sim: the simulated instrument behind a pseudo-terminal. The tool
// opens the slave path as its COM port; this program answers on the master.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include <QDir>
#include <QString>

#include "link/comports.h"
#include "sim_instrument.h"
#include "util/text.h"

namespace {

// Self-pipe that the signal handler writes and the poll loop reads, so each signal is acted on
// between passes of the loop instead of inside the handler. Both ends are made non-blocking and
// close-on-exec by pipe2 further down.
int g_signalPipe[2] = {-1, -1};

// One byte per signal into the pipe: 1 ends the program, 2 switches the faults off.
void OnSignal(int sig) {
  // SIGUSR1 becomes byte 2 and every other caught signal (SIGINT, SIGTERM, SIGHUP) becomes byte 1.
  // The loop ends if any byte in a read is 1, so a quit wins over a faults-off that arrives in the
  // same read.
  const char c = sig == SIGUSR1 ? 2 : 1;
  // The handler can interrupt code that is about to look at errno, and write may change it, so
  // errno is saved and restored around the write. When the pipe is full, the non-blocking write
  // fails and the byte is dropped.
  const int saved = errno;
  (void)!::write(g_signalPipe[1], &c, 1);
  errno = saved;
}

// Prints the option summary to stdout for --help, and to stderr after an unknown option.
void Usage(FILE* to) {
  std::fputs(
      "Usage: setup720-sim [options]\n"
      "Simulates the instrument on a pseudo-terminal. The first line on stdout is\n"
      "\"PTY <slave path>\"; the tool opens that path as its serial port.\n"
      "\n"
      "  --register N     write COMN=<slave path> into [PORTS] of <home>/Setup720.INI\n"
      "                   (removed again on exit)\n"
      "  --home DIR       folder of Setup720.INI (default $SETUP720_HOME, else the\n"
      "                   current folder)\n"
      "  --silent         answer no command\n"
      "  --echo           send every command line back before its answer\n"
      "  --ident TEXT     answer to R001 (default \"ORX 720 V3.21\")\n"
      "  --r002 TEXT      answer to R002; its third character selects the text area\n"
      "                   (3..9: FFa0, else FF80; default \"V03.21\")\n"
      "  --no-answer CMD  ignore commands beginning with CMD (repeatable)\n"
      "  --latency MS     delay before each answer\n"
      "  --paced          send answers at the line rate (10 bits per byte)\n"
      "  --boot-stop N    bootloader answers nothing from step N on (1 start byte,\n"
      "                   2 ACK, 3 baud byte, 4 erase marker, 5/6 result bytes)\n"
      "  --erase-ms MS    bootloader erase time (default 1500)\n"
      "  --bootloader     start in the bootloader (emergency upload)\n"
      "  --garbage        answer with random non-hex lines\n"
      "  --seed N         seed for --garbage\n"
      "  --long-lines     pad every answer line to 3000 bytes\n"
      "  --stale-ms MS    drop partial input older than MS (default 1000, 0 never)\n"
      "  --line-count FILE  keep the number of bytes taken off the line in FILE\n"
      "                   (8 bytes, native order, updated as they arrive), so a\n"
      "                   measuring host can tell what is still on its way\n"
      "  --fault-after N  answer the first N command lines plainly; --silent, --echo,\n"
      "                   --garbage and --long-lines act from line N+1 on\n"
      "  --boot-echo      the bootloader sends every byte back before acting on it\n"
      "  --boot-garbage N bootloader answers a wrong byte from step N on (steps as\n"
      "                   for --boot-stop)\n"
      "  --vanish-after-lines N  once N command lines are answered, the pseudo-\n"
      "                   terminal disappears like a pulled cable: both ends are\n"
      "                   closed, later input is lost and the program ends\n"
      "  --vanish-after-bytes N  the same once N bytes were taken off the line and\n"
      "                   what they were answered with is sent\n"
      "  --quiet          no log on stderr\n"
      "  --help           this text\n"
      "\n"
      "SIGUSR1 switches every fault off (also the vanishing) and leaves the\n"
      "bootloader, as after switching the instrument off and on; \"FAULTS OFF\" on\n"
      "stdout confirms it.\n",
      to);
}

// Maps a termios speed constant back to its baud number. Any rate not listed gives 0, which
// ByteTimeNs then times as 9600.
int32_t BaudOf(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
  }
}

// Microseconds since the first call. The static start puts every caller on one monotonic base, so
// these values are only compared with each other. Divided by 1000, the same clock also serves as
// the instrument's millisecond clock.
int64_t NowUs() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration_cast<microseconds>(steady_clock::now() - start).count();
}

// 10 bits per byte.
int64_t ByteTimeNs(int32_t baud) { return 10'000'000'000LL / (baud > 0 ? baud : 9600); }

// Accepts only a whole decimal number in [lo, hi]. Empty text, trailing characters, strtoll
// overflow (errno set) or an out-of-range value return false and leave value untouched. For
// example, "12x" fails at *end, and "7" fails the range 0..6.
bool ParseNumber(const char* text, int64_t lo, int64_t hi, int64_t& value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  value = v;
  return true;
}

// Converts one command-line argument from the local 8-bit encoding into the instrument's Text
// type.
Text Arg(const char* s) { return FromQt(QString::fromLocal8Bit(s)); }

// A byte queued with its due time on the NowUs clock. In out, it is when the byte may be written
// to the host; in in, it is when the instrument may take it.
struct Byte {
  int64_t dueUs;
  char c;
};

}  // namespace

// Parses the options, sets up the optional shared counter, the pseudo-terminal, the signal pipe
// and the INI entry, and prints the PTY line. It then runs one poll loop that feeds input, polls
// the instrument and sends due output, until a signal, an error or the vanishing ends it.
int main(int argc, char** argv) {
  SimOptions options;
  int64_t registerCom = 0;
  QString home = qEnvironmentVariableIsSet("SETUP720_HOME") ? qEnvironmentVariable("SETUP720_HOME")
                                                            : QDir::currentPath();
  bool quiet = false;
  QString lineCountPath;
  // A value of -1 turns a limit off; cutOff compares the bytes taken and the instrument's command
  // count against these limits.
  int64_t vanishLines = -1;  // -1: never
  int64_t vanishBytes = -1;
  int64_t vanishSinceUs = -1;  // when the line was ready to vanish
  int64_t emptySinceUs = -1;   // since when the host has had nothing unread

  // Options are read in order, so a repeated option overrides the earlier one, except --no-answer,
  // which appends.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument for an option that needs one and exits with status 2 if the line
    // ends first. Advancing i makes the outer loop skip that argument.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "setup720-sim: %s needs %s\n", a.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    // Reads the option's argument as a number in [lo, hi] and exits with status 2 on anything
    // else.
    auto number = [&](int64_t lo, int64_t hi) {
      int64_t v = 0;
      const char* text = value("a number");
      if (!ParseNumber(text, lo, hi, v)) {
        std::fprintf(stderr, "setup720-sim: %s: bad number \"%s\"\n", a.c_str(), text);
        std::exit(2);
      }
      return v;
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--register") {
      registerCom = number(1, 99);
    } else if (a == "--home") {
      home = QString::fromLocal8Bit(value("a folder"));
    } else if (a == "--silent") {
      options.silent = true;
    } else if (a == "--echo") {
      options.echo = true;
    } else if (a == "--ident") {
      options.identity = Arg(value("a text"));
    } else if (a == "--r002") {
      options.version = Arg(value("a text"));
    } else if (a == "--no-answer") {
      options.noAnswer.push_back(Arg(value("a command")));
    } else if (a == "--latency") {
      options.latencyMs = static_cast<int32_t>(number(0, 600000));
    } else if (a == "--paced") {
      options.paced = true;
    } else if (a == "--boot-stop") {
      options.bootStopStep = static_cast<int32_t>(number(0, 6));
    } else if (a == "--erase-ms") {
      options.eraseMs = static_cast<int32_t>(number(0, 600000));
    } else if (a == "--bootloader") {
      options.startInBootloader = true;
    } else if (a == "--garbage") {
      options.garbage = true;
    } else if (a == "--seed") {
      // The seed takes the full unsigned 32-bit range.
      options.garbageSeed = static_cast<uint32_t>(number(0, 0xFFFFFFFFll));
    } else if (a == "--long-lines") {
      options.longLines = true;
    } else if (a == "--stale-ms") {
      options.staleInputMs = static_cast<int32_t>(number(0, 600000));
    } else if (a == "--line-count") {
      lineCountPath = QString::fromLocal8Bit(value("a file"));
    } else if (a == "--fault-after") {
      options.faultAfterLines = static_cast<int32_t>(number(0, 1000000));
    } else if (a == "--boot-echo") {
      options.bootEcho = true;
    } else if (a == "--boot-garbage") {
      options.bootGarbageStep = static_cast<int32_t>(number(0, 6));
    } else if (a == "--vanish-after-lines") {
      vanishLines = number(0, 1000000000);
    } else if (a == "--vanish-after-bytes") {
      vanishBytes = number(0, 1000000000000ll);
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      std::fprintf(stderr, "setup720-sim: unknown option \"%s\"\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }

  // Shared with a measuring host: bytes the instrument has taken off the line.
  int64_t* lineCount = nullptr;
  // The file is sized to exactly one int64_t and mapped shared, so a host mapping the same file
  // sees each store. The descriptor is closed straight away because the mapping stays valid
  // without it.
  if (!lineCountPath.isEmpty()) {
    const int fd = ::open(lineCountPath.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    void* map = MAP_FAILED;
    if (fd >= 0 && ::ftruncate(fd, sizeof(int64_t)) == 0)
      map = ::mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fd >= 0) ::close(fd);
    if (map == MAP_FAILED) {
      std::fprintf(stderr, "setup720-sim: %s: %s\n", lineCountPath.toLocal8Bit().constData(),
                   std::strerror(errno));
      return 1;
    }
    lineCount = static_cast<int64_t*>(map);
    // Starts the counter at zero with release order, so leftover content in an existing file is
    // never read as bytes taken.
    __atomic_store_n(lineCount, 0, __ATOMIC_RELEASE);
  }
  int64_t taken = 0;
  // Keeps the local total and mirrors it into the shared word after each batch. With vanishing on,
  // feed calls it once per byte, so the host sees the exact count up to the cut.
  auto countTaken = [&](int64_t n) {
    taken += n;
    if (lineCount) __atomic_store_n(lineCount, taken, __ATOMIC_RELEASE);
  };

  // The master is non-blocking so reads and writes in the loop never stall; all waiting happens in
  // poll.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "setup720-sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  const char* name = ptsname(master);
  if (!name) {
    std::fprintf(stderr, "setup720-sim: ptsname: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string slavePath = name;
  // Holding the slave open ourselves: the tool's closing the port then never
  // hangs up the master, and its settings stay readable here.
  const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    std::fprintf(stderr, "setup720-sim: %s: %s\n", slavePath.c_str(), std::strerror(errno));
    return 1;
  }
  // Raw mode at 9600 is only the starting rate. The host may change it on the slave, and slaveBaud
  // reads whatever rate the slave currently has.
  termios tio{};
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(slave, TCSANOW, &tio);
  }
  // Returns 0 when tcgetattr fails or the rate is not one BaudOf knows, and ByteTimeNs then times
  // bytes as 9600.
  auto slaveBaud = [&]() -> int32_t {
    termios t{};
    return tcgetattr(slave, &t) == 0 ? BaudOf(cfgetospeed(&t)) : 0;
  };

  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "setup720-sim: pipe: %s\n", std::strerror(errno));
    return 1;
  }
  // poll is not restarted after these handlers, so it returns EINTR. The loop retries, and the
  // byte waiting in the pipe is read on that pass.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGUSR1, &sa, nullptr);
  // With SIGPIPE ignored, a write that would raise it fails with an error instead of ending the
  // program.
  signal(SIGPIPE, SIG_IGN);

  const QString iniPath = QDir(home).filePath("Setup720.INI");
  // The entry is written before the PTY line is printed, so a host waiting for that line finds the
  // port already registered. It is removed again after the loop.
  if (registerCom > 0) {
    if (!WritePortEntry(iniPath, static_cast<int32_t>(registerCom), QString::fromStdString(slavePath))) {
      std::fprintf(stderr, "setup720-sim: cannot write %s\n", iniPath.toLocal8Bit().constData());
      return 1;
    }
  }

  // stdout to a pipe is block-buffered, so the line is flushed at once for a host reading it to
  // find the port.
  std::printf("PTY %s\n", slavePath.c_str());
  std::fflush(stdout);
  if (!quiet) {
    std::fprintf(stderr, "setup720-sim: instrument on %s", slavePath.c_str());
    if (registerCom > 0)
      std::fprintf(stderr, " (COM%lld in %s)", static_cast<long long>(registerCom),
                   iniPath.toLocal8Bit().constData());
    std::fprintf(stderr, "\n");
  }

  SimInstrument instrument(options);
  // The instrument's clock counts milliseconds on the same base as NowUs.
  instrument.SetClock([] { return NowUs() / 1000; });

  std::deque<Byte> out;
  // Line time is kept in nanoseconds: a byte at 57600 baud lasts 173.6 us,
  // and whole microseconds would make the line 0.35 % fast.
  int64_t lineFreeNs = 0;
  int32_t baud = slaveBaud();
  // Schedules each answer to start at the instrument's emit time plus the latency, but never
  // before the last queued byte, so answers stay in order. When paced, each byte also waits for
  // the line to be free and takes one byte time. For example, at 9600 baud a byte lasts 1041666
  // ns, so three bytes queued at 0 are due at 1041, 2083 and 3124 us.
  instrument.output = [&](const QByteArray& bytes) {
    int64_t start = instrument.EmitTimeMs() * 1000 + int64_t{options.latencyMs} * 1000;
    if (!out.empty()) start = std::max(start, out.back().dueUs);
    int64_t atNs = start * 1000;
    const int64_t stepNs = ByteTimeNs(baud);
    if (options.paced) atNs = std::max(atNs, lineFreeNs);
    for (char c : bytes) {
      if (options.paced) atNs += stepNs;
      out.push_back({atNs / 1000, c});
    }
    // Carried in nanoseconds so the rounding to microseconds in dueUs never adds up across
    // answers.
    if (options.paced) lineFreeNs = atNs;
  };

  // logged counts the commands already printed, while lastMode and lastUploads detect changes
  // since the previous pass, so each event is logged once.
  size_t logged = 0;
  SimInstrument::Mode lastMode = instrument.CurrentMode();
  int32_t lastUploads = 0;
  auto log = [&] {
    if (quiet) return;
    const auto& commands = instrument.Commands();
    for (; logged < commands.size(); ++logged)
      std::fprintf(stderr, "< %s\n", ToQt(commands[logged]).toLocal8Bit().constData());
    if (instrument.UploadsCompleted() != lastUploads) {
      lastUploads = instrument.UploadsCompleted();
      int bad = 0;
      for (const SimRecord& r : instrument.Records()) bad += r.checksumOk ? 0 : 1;
      std::fprintf(stderr, "bootloader: %zu records received, %d with a wrong checksum\n",
                   instrument.Records().size(), bad);
      if (instrument.MisBaudBytes() > 0 || instrument.LostWhileErasing() > 0)
        std::fprintf(stderr, "bootloader: %d bytes lost at another rate, %d while erasing\n",
                     instrument.MisBaudBytes(), instrument.LostWhileErasing());
    }
    if (instrument.CurrentMode() != lastMode) {
      lastMode = instrument.CurrentMode();
      // Indexed by the mode's integer value.
      static const char* names[] = {"command mode", "bootloader: waiting for start byte",
                                    "bootloader: waiting for ACK", "bootloader: waiting for 57600",
                                    "bootloader: erasing", "bootloader: taking records"};
      std::fprintf(stderr, "%s\n", names[static_cast<int>(lastMode)]);
    }
    // Past 10000 recorded commands the list is cleared and logged reset, which bounds memory over
    // a long run. Every command is printed above before the clear, so none goes unlogged.
    if (instrument.Commands().size() > 10000) {
      instrument.ClearCommands();
      logged = 0;
    }
  };

  // Once the line is to vanish, nothing beyond its last byte or line reaches
  // the instrument, so its answer to a later command is never made.
  auto cutOff = [&] {
    // True once either the byte limit or the line limit is reached.
    return (vanishBytes >= 0 && taken >= vanishBytes) ||
           (vanishLines >= 0 && instrument.CommandCount() >= vanishLines);
  };
  // Without vanishing, the whole batch is handed over at once. With it, bytes go one at a time and
  // stop at the cut. For example, with --vanish-after-bytes 5 and an 8-byte read, only the first 5
  // are counted and received; the rest are dropped.
  auto feed = [&](const char* data, int n) {
    if (vanishBytes < 0 && vanishLines < 0) {
      countTaken(n);
      instrument.Receive(data, n, baud);
      return;
    }
    for (int i = 0; i < n && !cutOff(); ++i) {
      countTaken(1);
      instrument.Receive(data + i, 1, baud);
    }
  };

  // With pacing, the host's bytes also take their line time to arrive: a
  // pseudo-terminal would hand them over at once, and the instrument would
  // answer before a real one could have heard the command.
  std::deque<Byte> in;
  int64_t rxFreeNs = 0;
  // Hands the instrument every input byte whose due time has passed, in arrival order, as one
  // batch.
  auto feedDue = [&] {
    const int64_t now = NowUs();
    QByteArray due;
    while (!in.empty() && in.front().dueUs <= now) {
      due.append(in.front().c);
      in.pop_front();
    }
    if (due.isEmpty()) return;
    feed(due.constData(), static_cast<int>(due.size()));
  };

  int rc = 0;
  bool blocked = false;  // the slave's input buffer is full
  for (;;) {
    feedDue();
    instrument.Poll();
    log();
    // Send what is due.
    blocked = false;
    const int64_t now = NowUs();
    // Writes due bytes in chunks of up to 512, and removes only as many as write accepted, so a
    // partial write keeps the rest queued in order. A zero or failed write (the slave's input
    // buffer is full) sets blocked, and the loop then polls for POLLOUT.
    while (!out.empty() && out.front().dueUs <= now) {
      char buf[512];
      size_t n = 0;
      while (n < sizeof buf && n < out.size() && out[n].dueUs <= now) {
        buf[n] = out[n].c;
        ++n;
      }
      const ssize_t w = ::write(master, buf, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        blocked = true;
        break;
      }
      out.erase(out.begin(), out.begin() + w);
    }
    // Gone once its last answer is out and the host has read it, so that the
    // step at which the line vanishes does not depend on how fast the host
    // reads (a hang-up discards what is still unread). What was written
    // reaches the slave's queue a moment later, so the queue must have stayed
    // empty for a while. A bootloader that is erasing has nothing to send.
    bool waitForHost = false;
    // For example, if the host reads the last answer promptly, the line closes once the slave's
    // queue has been seen empty for 30 ms. If the host never reads, it closes 2 s after the cut
    // first held.
    if (cutOff() && out.empty()) {
      int unread = 0;
      if (ioctl(slave, TIOCINQ, &unread) != 0) unread = 0;
      const int64_t nowUs = NowUs();
      if (vanishSinceUs < 0) vanishSinceUs = nowUs;
      if (unread > 0 || emptySinceUs < 0) emptySinceUs = nowUs;
      if (nowUs - emptySinceUs >= 30'000 || nowUs - vanishSinceUs > 2'000'000) {
        if (!quiet) std::fprintf(stderr, "setup720-sim: the pseudo-terminal vanishes\n");
        break;
      }
      waitForHost = true;
    } else {
      // Outside the waiting state, the quiet period starts afresh the next time it is entered.
      emptySinceUs = -1;
    }

    // The timeout is set by the earliest of three times: the next output byte (unless blocked,
    // when POLLOUT wakes the loop instead), the instrument's next deadline and the next paced
    // input byte. With none of them, poll waits only for input or a signal.
    int64_t wakeUs = -1;
    if (!out.empty() && !blocked) wakeUs = out.front().dueUs;
    const int64_t due = instrument.NextDueMs();
    if (due >= 0 && (wakeUs < 0 || due * 1000 < wakeUs)) wakeUs = due * 1000;
    if (!in.empty() && (wakeUs < 0 || in.front().dueUs < wakeUs)) wakeUs = in.front().dueUs;
    int timeout = -1;
    // Rounded up to whole milliseconds so the loop does not wake just before a deadline and spin;
    // for example, 1500 us ahead gives 2 ms. A time already due gives 0, and the wait is capped at
    // 60 s.
    if (wakeUs >= 0) timeout = static_cast<int>(std::clamp<int64_t>((wakeUs - NowUs() + 999) / 1000, 0, 60000));
    // While blocked, the write is retried at least every 50 ms; while waiting for the host to
    // read, its queue is checked every 2 ms.
    if (blocked) timeout = timeout < 0 ? 50 : std::min(timeout, 50);
    if (waitForHost) timeout = timeout < 0 ? 2 : std::min(timeout, 2);

    // Paced, the instrument takes bytes off the line no faster than they can
    // arrive: the rest waits in the terminal's buffer, so the host's writes
    // meet back-pressure as on a real line.
    const bool take = !options.paced || in.size() < 64;
    // When paced with 64 or more bytes pending, POLLIN is left out, so unread input stays in the
    // terminal.
    pollfd fds[2] = {{master, static_cast<short>((take ? POLLIN : 0) | (blocked ? POLLOUT : 0)), 0},
                     {g_signalPipe[0], POLLIN, 0}};
    const int r = ::poll(fds, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "setup720-sim: poll: %s\n", std::strerror(errno));
      rc = 1;
      break;
    }
    // A signal byte is handled before any input in the same pass; continue leaves the master to be
    // read on the next pass.
    if (fds[1].revents & POLLIN) {
      char kinds[16];
      const ssize_t got = ::read(g_signalPipe[0], kinds, sizeof kinds);
      if (got > 0 && std::memchr(kinds, 1, static_cast<size_t>(got))) break;
      if (got > 0) {
        instrument.ClearFaults();
        // Vanishing is switched off too, so a cut already reached no longer limits feed or ends
        // the loop.
        vanishLines = vanishBytes = -1;
        if (!quiet) std::fprintf(stderr, "setup720-sim: faults off\n");
        std::printf("FAULTS OFF\n");
        std::fflush(stdout);
      }
      continue;
    }
    if (fds[0].revents & POLLIN) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        // The rate is read again on every read, since the host may have changed it before sending.
        baud = slaveBaud();
        // Paced input is stamped like output: each byte takes one byte time, counted from the
        // later of now and the end of the previous paced byte. For example, a burst of 10 bytes at
        // 57600 baud arrives over about 1.74 ms.
        if (options.paced) {
          const int64_t stepNs = ByteTimeNs(baud);
          int64_t t = std::max(NowUs() * 1000, rxFreeNs);
          for (ssize_t i = 0; i < n; ++i) {
            t += stepNs;
            in.push_back({t / 1000, buf[i]});
          }
          rxFreeNs = t;
        } else {
          feed(buf, static_cast<int>(n));
        }
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        std::fprintf(stderr, "setup720-sim: read: %s\n", std::strerror(errno));
        rc = 1;
        break;
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // Not expected while we hold the slave; never spin on it.
      std::fprintf(stderr, "setup720-sim: the pseudo-terminal hung up\n");
      rc = 1;
      break;
    }
  }

  // Reached on every exit from the loop (signal, error or vanishing), so the registered entry is
  // removed in each case.
  if (registerCom > 0) RemovePortEntry(iniPath, static_cast<int32_t>(registerCom));
  ::close(slave);
  ::close(master);
  if (!quiet) std::fprintf(stderr, "setup720-sim: ended\n");
  return rc;
}
