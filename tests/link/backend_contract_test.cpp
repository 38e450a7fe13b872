// What every SerialBackend promises (link/serial_backend.h), held once and run
// against both implementations: PosixSerialBackend on pseudo-terminals whose
// other end the test plays, and SimSerialBackend over a silent simulated
// instrument in virtual time. The tests drive the backend directly and
// through TSerial, as the program uses it. What only one backend promises
// stays beside it: serial_test.cpp (POSIX lock conventions) and
// sim_backend_test.cpp (the instrument model, latency, line rate).
#include <termios.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "link/posix_serial.h"
#include "link/serial.h"
#include "pseudo_terminal.h"
#include "sim_backend.h"
#include "sim_instrument.h"
#include "virtual_pump.h"

namespace {

// Outside COM 1..99, mapped to no device, and unmapped.
constexpr int32_t kMissing[] = {0, 5, 100};

// Turns the termios speed reported for the pseudo-terminal back into a number, so both lines
// report LineBaud alike; any other speed gives 0.
int32_t BaudOf(speed_t speed) {
  switch (speed) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

// The device and a second one are pseudo-terminals; real time, bounded waits.
class PtyLine {
 public:
  static constexpr int32_t kPort = 12;  // two-digit COM numbers map like the others
  // A second mapped port, used to show that other ports stay free.
  static constexpr int32_t kOther = 2;

  // COM 12 and COM 2 map to the two pseudo-terminals and COM 5 to a path that does not exist;
  // serial owns the backend, and backend refers to that same object.
  PtyLine()
      : serial(std::make_unique<PosixSerialBackend>(
            ComPortMap({{kPort, device_.Slave()}, {kOther, other_.Slave()}, {5, "/dev/does-not-exist"}}))),
        backend(serial.Backend()) {
    serial.Port = kPort;
    // NowMs counts from construction.
    clock_.start();
  }

  // The device's end.
  void Send(const QByteArray& bytes) { device_.Send(bytes); }
  // Waits up to waitMs for the bytes the backend wrote to the device end.
  QByteArray Received(int waitMs = 200) { return device_.Received(waitMs); }
  int32_t LineBaud() const { return BaudOf(device_.SlaveSpeed()); }
  void Vanish() { device_.HangUp(); }
  // Another program opens the device the way this tool does, and lets it go.
  bool HoldElsewhere() {
    // A second backend opens the same device and keeps it open until LetGo destroys it.
    holder_ = std::make_unique<PosixSerialBackend>(ComPortMap({{kPort, device_.Slave()}}));
    return holder_->Open(kPort);
  }
  void LetGo() { holder_.reset(); }

  void AwaitInput() {
    // Polls in 1 ms steps for about 200 ms at most and returns either way, so callers check the
    // queue themselves.
    for (int i = 0; i < 200 && backend.InQueue() == 0; ++i) usleep(1000);
  }
  void AwaitDrained() {
    for (int i = 0; i < 200 && backend.OutQueue() > 0; ++i) usleep(1000);
  }
  int64_t NowMs() const { return clock_.elapsed(); }

 private:
  // Declared before serial, because members are built in declaration order and serial's
  // initializer needs these slave names.
  Pty device_;
  Pty other_;
  std::unique_ptr<PosixSerialBackend> holder_;
  QElapsedTimer clock_;

 public:
  TSerial serial;
  SerialBackend& backend;
};

// The attached port of the in-process backend; the instrument is silent so
// that the test alone speaks for the device.
class SimLine {
 public:
  static constexpr int32_t kPort = 1;
  static constexpr int32_t kOther = 2;  // exists, nothing attached

  // sim_ is the backend serial owns, downcast to reach the simulation controls. It is declared
  // after serial so its initializer runs once serial exists, while pump_ and instrument_ come
  // first because serial's backend needs them.
  SimLine()
      : serial(std::make_unique<SimSerialBackend>(instrument_, pump_.Clock())),
        backend(serial.Backend()),
        sim_(static_cast<SimSerialBackend&>(backend)) {
    pump_.Attach(&sim_);
    serial.Port = kPort;
  }
  // The destructor body runs before any member is destroyed, so the pump stops driving the backend
  // first.
  ~SimLine() { pump_.Detach(&sim_); }

  // The instrument's own output, as if it answered.
  void Send(const QByteArray& bytes) { instrument_.output(bytes); }
  // Returns only the bytes written since the previous call by remembering how many were already
  // seen; the wait argument is ignored.
  QByteArray Received(int = 0) {
    const QByteArray all = sim_.Written();
    const QByteArray fresh = all.mid(seen_);
    seen_ = all.size();
    return fresh;
  }
  int32_t LineBaud() const { return sim_.LastSettings().baudRate; }
  void Vanish() { sim_.VanishAt(pump_.NowMs()); }
  // Marks the port held in the simulation, which cannot fail, so it always reports true.
  bool HoldElsewhere() {
    sim_.SetHeld(kPort, true);
    return true;
  }
  void LetGo() { sim_.SetHeld(kPort, false); }

  void AwaitInput() {
    // Runs the pump until input arrives or its clock is 1000 ms past the start.
    const int64_t until = pump_.NowMs() + 1000;
    while (backend.InQueue() == 0 && pump_.NowMs() < until) pump_.ProcessMessages();
  }
  void AwaitDrained() {
    const int64_t until = pump_.NowMs() + 1000;
    while (backend.OutQueue() > 0 && pump_.NowMs() < until) pump_.ProcessMessages();
  }
  int64_t NowMs() { return pump_.NowMs(); }

 private:
  // The instrument sends nothing on its own, so every byte read comes from Send.
  static SimOptions Silent() {
    SimOptions o;
    o.silent = true;
    return o;
  }

  VirtualPump pump_;
  SimInstrument instrument_{Silent()};
  qsizetype seen_ = 0;

 public:
  TSerial serial;
  SerialBackend& backend;

 private:
  SimSerialBackend& sim_;
};

// Each test runs once per line type, using only the members both lines share, so the tests name no
// backend.
template <class Line>
class SerialBackendContract : public ::testing::Test {
 protected:
  static constexpr int32_t kPort = Line::kPort;
  static constexpr int32_t kOther = Line::kOther;

  // Open alone leaves IsOpen false; only Configure after a successful Open sets it.
  void OpenConfigured() {
    line.serial.Open();
    line.serial.Configure();
    ASSERT_TRUE(line.serial.IsOpen);
  }
  // Writes through the backend, bypassing TSerial, and returns its count, or -1.
  int32_t Write(const QByteArray& bytes) {
    return line.backend.Write(bytes.constData(), static_cast<int32_t>(bytes.size()));
  }

  Line line;
};

// Names the two instantiations Posix and Sim in test output.
struct LineNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, PtyLine> ? "Posix" : "Sim";
  }
};
using Lines = ::testing::Types<PtyLine, SimLine>;
TYPED_TEST_SUITE(SerialBackendContract, Lines, LineNames);

TYPED_TEST(SerialBackendContract, OpenConfigureMovesBytesBothWays) {
  TSerial& s = this->line.serial;
  s.Open();
  ASSERT_FALSE(s.Failed);
  EXPECT_TRUE(this->line.backend.IsHandleOpen());
  EXPECT_FALSE(s.IsOpen) << "open but not configured is not IsOpen";
  s.Configure();
  ASSERT_TRUE(s.IsOpen);
  // The xon limit is a quarter of 2048 (512) and the xoff limit three quarters (1536).
  EXPECT_EQ(s.FlowLimitBase, 2048);
  EXPECT_EQ(s.Settings.xonLimit, 512);
  EXPECT_EQ(s.Settings.xoffLimit, 1536);
  EXPECT_FALSE(s.Settings.dtr);
  EXPECT_FALSE(s.Settings.rts);

  s.WriteText("R001\r");
  EXPECT_EQ(this->line.Received(), QByteArray("R001\r"));

  this->line.Send("ORX\r\xFF");
  this->line.AwaitInput();
  // "ORX\r\xFF" is five bytes.
  EXPECT_EQ(s.InQueueCount(), 5);
  EXPECT_EQ(s.ReadByte(), 'O');
  EXPECT_EQ(this->line.backend.InQueue(), 4) << "the queue level falls as bytes are read";
  char buf[8] = {};
  // Four bytes remain after the O.
  EXPECT_EQ(s.ReadBuffer(buf, 8), 4);
  EXPECT_EQ(static_cast<uint8_t>(buf[3]), 0xFF) << "8-bit bytes pass unchanged";
  EXPECT_EQ(s.ReadByte(), 0) << "a read with nothing waiting returns at once";
}

TYPED_TEST(SerialBackendContract, EveryByteValuePassesUnchangedBothWays) {
  this->OpenConfigured();
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));

  EXPECT_EQ(this->Write(all), 256) << "the bytes handed to the driver";
  EXPECT_EQ(this->line.Received(), all);

  this->line.Send(all);
  QByteArray got;
  // Input may arrive in pieces, so reading repeats up to 20 passes until all 256 bytes are in.
  for (int pass = 0; pass < 20 && got.size() < all.size(); ++pass) {
    this->line.AwaitInput();
    char buf[300];
    const int32_t n = this->line.backend.Read(buf, sizeof buf);
    if (n > 0) got.append(buf, n);
  }
  EXPECT_EQ(got, all);
}

TYPED_TEST(SerialBackendContract, ReadWithNothingWaitingReturnsAtOnce) {
  this->OpenConfigured();
  const int64_t before = this->line.NowMs();
  char c = 'x';
  EXPECT_EQ(this->line.backend.InQueue(), 0);
  EXPECT_EQ(this->line.backend.Read(&c, 1), 0);
  // The buffer is left untouched when nothing is read.
  EXPECT_EQ(c, 'x');
  EXPECT_LT(this->line.NowMs() - before, 100);
}

TYPED_TEST(SerialBackendContract, OpenTwiceFailsAndKeepsThePort) {
  TSerial& s = this->line.serial;
  SerialBackend& b = this->line.backend;
  this->OpenConfigured();
  // A second Open sets Failed but keeps the configured port open and usable.
  s.Open();
  EXPECT_TRUE(s.Failed);
  EXPECT_TRUE(s.IsOpen);
  EXPECT_FALSE(b.Open(this->kPort)) << "a second open while open";
  EXPECT_FALSE(b.CanOpen(this->kPort)) << "the own open counts as held";
  EXPECT_TRUE(b.CanOpen(this->kOther));
  EXPECT_TRUE(b.HasDefaultConfig(this->kPort));
  s.WriteByte('x');
  EXPECT_EQ(this->line.Received(), QByteArray("x"));
}

TYPED_TEST(SerialBackendContract, AnotherOpenerIsRefusedUntilItLetsGo) {
  TSerial& s = this->line.serial;
  ASSERT_TRUE(this->line.HoldElsewhere());
  EXPECT_FALSE(s.CanOpen());
  s.Open();
  EXPECT_TRUE(s.Failed);
  EXPECT_FALSE(this->line.backend.IsHandleOpen());
  this->line.LetGo();
  EXPECT_TRUE(s.CanOpen());
  s.Open();
  EXPECT_FALSE(s.Failed);
}

// CanOpen probes by opening and must leave the port closed.
TYPED_TEST(SerialBackendContract, CanOpenProbesAndLeavesThePortFree) {
  SerialBackend& b = this->line.backend;
  EXPECT_TRUE(b.CanOpen(this->kPort));
  EXPECT_FALSE(b.IsHandleOpen());
  EXPECT_TRUE(b.CanOpen(this->kPort)) << "the probe did not keep the port";
  EXPECT_TRUE(b.Open(this->kPort));
}

// On a closed port, TSerial calls read nothing and drop writes, while the raw backend calls return
// -1 or false.
TYPED_TEST(SerialBackendContract, ClosedPortReadsNothingAndDropsWrites) {
  TSerial& s = this->line.serial;
  SerialBackend& b = this->line.backend;
  this->line.Send("abc");
  EXPECT_EQ(s.InQueueCount(), 0);
  EXPECT_FALSE(s.DataAvailable());
  EXPECT_EQ(s.OutQueueCount(), 0);
  char buf[4];
  EXPECT_EQ(s.ReadBuffer(buf, 4), 0);
  s.WriteText("lost");
  s.Close();  // closing a closed port does nothing

  EXPECT_FALSE(b.IsHandleOpen());
  EXPECT_EQ(b.InQueue(), 0);
  EXPECT_EQ(b.OutQueue(), 0);
  EXPECT_EQ(b.Read(buf, 4), -1);
  EXPECT_EQ(this->Write("lost"), -1);
  EXPECT_FALSE(b.Gone()) << "a closed port has no device to lose";
  EXPECT_FALSE(b.Apply(LineSettings{}));
  b.Close();
  EXPECT_EQ(this->line.Received(50), QByteArray());
}

TYPED_TEST(SerialBackendContract, OpenedThenClosedPortIsFreeAgain) {
  SerialBackend& b = this->line.backend;
  this->OpenConfigured();
  this->line.serial.Close();
  EXPECT_FALSE(this->line.serial.IsOpen);
  EXPECT_FALSE(b.IsHandleOpen());
  EXPECT_TRUE(b.CanOpen(this->kPort));
  EXPECT_TRUE(b.Open(this->kPort));
}

TYPED_TEST(SerialBackendContract, MissingOrUnmappedPortFails) {
  // Each entry of kMissing fails at Open, CanOpen and HasDefaultConfig, and a later Configure
  // cannot open it.
  for (int32_t com : kMissing) {
    TSerial& s = this->line.serial;
    s.Port = com;
    s.Open();
    EXPECT_TRUE(s.Failed) << com;
    EXPECT_FALSE(s.CanOpen()) << com;
    EXPECT_FALSE(s.HasDefaultConfig()) << com;
    s.Configure();
    EXPECT_FALSE(s.IsOpen) << "configuring a port whose open failed fails";
  }
  EXPECT_EQ(this->line.backend.DeviceName(0), "");
  EXPECT_EQ(this->line.backend.DeviceName(100), "");
  EXPECT_FALSE(this->line.backend.DeviceName(this->kPort).isEmpty());
}

TYPED_TEST(SerialBackendContract, BaudChangeOnAnOpenPortKeepsItOpen) {
  TSerial& s = this->line.serial;
  this->OpenConfigured();
  EXPECT_EQ(this->line.LineBaud(), 9600);
  s.WriteText("Z");
  // Z drains before the rate change, so both bytes, one sent at each rate, reach the device in
  // order.
  this->line.AwaitDrained();
  s.BaudRate = 57600;
  s.Configure();
  EXPECT_TRUE(s.IsOpen);
  EXPECT_EQ(this->line.LineBaud(), 57600);
  s.WriteText("0");
  EXPECT_EQ(this->line.Received(), QByteArray("Z0"));
}

TYPED_TEST(SerialBackendContract, LineSwitchesAreHarmless) {
  TSerial& s = this->line.serial;
  // Line switches on a closed port leave Settings unchanged; on an open port Settings records
  // them.
  s.SetDtr(true);  // not open: nothing happens
  EXPECT_FALSE(s.Settings.dtr);
  this->OpenConfigured();
  EXPECT_TRUE(s.HasDefaultConfig());
  s.SetDtr(true);
  s.SetRts(true);
  EXPECT_TRUE(s.Settings.dtr);
  EXPECT_TRUE(s.Settings.rts);
  EXPECT_TRUE(s.IsOpen);
}

TYPED_TEST(SerialBackendContract, VanishedDeviceIsGoneFailsAndDoesNotHang) {
  TSerial& s = this->line.serial;
  SerialBackend& b = this->line.backend;
  this->OpenConfigured();
  this->line.Send("OK\r");
  this->line.AwaitInput();
  char buf[8] = {};
  EXPECT_EQ(b.Read(buf, 8), 3) << "the device answers until it goes";
  EXPECT_FALSE(b.Gone());
  EXPECT_FALSE(s.Gone());

  // After the device goes, raw reads and writes return -1, TSerial reads give 0 and writes are
  // dropped. Close clears Gone, but the port cannot be opened again while the other port still
  // can.
  this->line.Vanish();
  EXPECT_TRUE(b.Gone());
  EXPECT_TRUE(s.Gone());
  EXPECT_EQ(s.InQueueCount(), 0);
  EXPECT_EQ(s.ReadByte(), 0);
  EXPECT_EQ(b.Read(buf, 1), -1);
  EXPECT_EQ(this->Write("R001\r"), -1);
  s.WriteText("W904\r");  // dropped, no error raised
  EXPECT_EQ(s.OutQueueCount(), 0);
  EXPECT_FALSE(b.Apply(LineSettings{}));
  s.Close();
  EXPECT_FALSE(s.IsOpen);
  EXPECT_FALSE(b.IsHandleOpen());
  EXPECT_FALSE(b.Gone());

  EXPECT_FALSE(b.Open(this->kPort));
  EXPECT_FALSE(b.CanOpen(this->kPort));
  EXPECT_FALSE(b.HasDefaultConfig(this->kPort));
  EXPECT_TRUE(b.Open(this->kOther)) << "the other ports stay";
}

}  // namespace
