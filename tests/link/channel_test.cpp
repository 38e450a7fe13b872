// The command channel against the in-process instrument, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_rig.h"
#include "test_support.h"

namespace {

// Matches a whole log line exactly, not a part of one.
bool Logged(const SimRig& rig, const Text& line) {
  return std::find(rig.log.lines.begin(), rig.log.lines.end(), line) != rig.log.lines.end();
}

// Bytes from the instrument that no command asked for.
void Inject(SimRig& rig, const QByteArray& bytes) { rig.instrument.output(bytes); }

}  // namespace

// With the identity set to "OK", the instrument answers R001 with that short line.
TEST(CommandChannel, ShortAnswerLineIsReceivedAndLogged) {
  SimOptions o;
  o.identity = "OK";
  SimRig rig(o);
  rig.glb->OpenPort(9600, true);
  rig.glb->SendCommand("R001");
  ASSERT_TRUE(rig.glb->ReceiveLine(10));
  EXPECT_EQ(rig.glb->LineBuffer, Text("OK"));
  // The byte that ended the line stays in LastByte.
  EXPECT_EQ(rig.glb->LastByte, '\r');
  // Sent lines are logged with "S " in front and received lines with "R ".
  EXPECT_TRUE(Logged(rig, "S R001"));
  EXPECT_TRUE(Logged(rig, "R OK"));
  // SendCommand writes a carriage return before the command as well as after it.
  EXPECT_EQ(rig.backend->Written(), QByteArray("\rR001\r"));
}

TEST(CommandChannel, EmptyLineIsTrueAndNotLogged) {
  SimRig rig;
  rig.glb->OpenPort(9600, true);
  // Clearing drops whatever opening the port logged, so the check below sees only this receive.
  rig.log.lines.clear();
  Inject(rig, "\r");
  EXPECT_TRUE(rig.glb->ReceiveLine(10));
  EXPECT_TRUE(rig.glb->LineBuffer.isEmpty());
  EXPECT_TRUE(rig.log.lines.empty());
}

// 10 ticks of 100 ms give a wait of 900 to 1000 ms, depending on where in the tick period it
// began.
TEST(CommandChannel, TimeOutKeepsPartialTextAndLogsTimeout) {
  SimRig rig;
  rig.glb->OpenPort(9600, true);
  Inject(rig, "OR");
  const int64_t start = rig.pump.NowMs();
  EXPECT_FALSE(rig.glb->ReceiveLine(10));
  const int64_t waited = rig.pump.NowMs() - start;
  EXPECT_GE(waited, 900);
  EXPECT_LE(waited, 1000);
  // The bytes gathered before the timeout stay in LineBuffer.
  EXPECT_EQ(rig.glb->LineBuffer, Text("OR"));
  EXPECT_EQ(rig.log.lines.back(), Text("Timeout"));

  // The byte wait also counts ticks: 50 ticks take at least 4900 ms. A timeout resets LastByte to
  // 0.
  EXPECT_FALSE(rig.glb->ReceiveByte(50));
  EXPECT_GE(rig.pump.NowMs() - start - waited, 4900);
  EXPECT_EQ(rig.glb->LastByte, 0);
}

// Only the carriage return ends a line, so the line feed after it becomes the first character of
// the next line.
TEST(CommandChannel, LineFeedAfterCrBeginsTheNextLine) {
  SimRig rig;
  rig.glb->OpenPort(9600, true);
  Inject(rig, "AB\r\nCD\r");
  ASSERT_TRUE(rig.glb->ReceiveLine(10));
  EXPECT_EQ(rig.glb->LineBuffer, Text("AB"));
  ASSERT_TRUE(rig.glb->ReceiveLine(10));
  EXPECT_EQ(rig.glb->LineBuffer, Text("\nCD"));

  Inject(rig, "EF\r\nGH\r");
  ASSERT_TRUE(rig.glb->ReceiveLine(10));
  // After "EF" is read, the remaining "\nGH\r" is still buffered; DiscardInput must remove it.
  rig.glb->DiscardInput();
  EXPECT_FALSE(rig.glb->Serial.DataAvailable()) << "DiscardInput drops the rest";
}

// With the log window hidden, none of the send, the answer or the timeout is logged.
TEST(CommandChannel, HiddenWindowLogsNothing) {
  SimRig rig;
  rig.log.visible = false;
  rig.glb->OpenPort(9600, true);
  rig.glb->SendCommand("R001");
  EXPECT_TRUE(rig.glb->ReceiveLine(10));
  EXPECT_FALSE(rig.glb->ReceiveLine(2));
  EXPECT_TRUE(rig.log.lines.empty());
}

// Ports 0 and 100 are both refused. Opening then costs only the PortCloseDelay: the backend is
// never asked to open, and no message box is shown.
TEST(CommandChannel, OpenPortOutsideTheRangeOnlyWaits) {
  for (int port : {0, 100}) {
    SimRig rig;
    // Boxes are global, so they are cleared before each iteration to check only this call.
    Boxes::Clear();
    rig.glb->PortCloseDelay = 500;
    rig.glb->ComPort = port;
    const int64_t start = rig.pump.NowMs();
    rig.glb->OpenPort(9600, true);
    EXPECT_EQ(rig.pump.NowMs() - start, 500) << port;
    EXPECT_FALSE(rig.glb->Serial.IsOpen) << port;
    EXPECT_EQ(rig.backend->OpenCount(), 0) << port;
    EXPECT_TRUE(Boxes::Shown().empty()) << port;
  }
}

// The first open is done with the port closed. The second finds it open and waits twice the
// PortCloseDelay, 2 × 500 = 1000 ms, before the backend opens it again.
TEST(CommandChannel, ReopeningAnOpenPortWaitsTwiceAndSwitchesTheLinesOn) {
  SimRig rig;
  rig.glb->PortCloseDelay = 500;
  rig.glb->OpenPort(9600, false);
  ASSERT_TRUE(rig.glb->Serial.IsOpen);
  // Configure starts with both lines off; OpenPort then switches DTR and RTS on.
  ASSERT_GE(rig.backend->AppliedSettings().size(), 3u);
  EXPECT_FALSE(rig.backend->AppliedSettings()[0].dtr);
  EXPECT_FALSE(rig.backend->AppliedSettings()[0].rts);
  EXPECT_TRUE(rig.backend->LastSettings().dtr);
  EXPECT_TRUE(rig.backend->LastSettings().rts);
  EXPECT_EQ(rig.backend->LastSettings().baudRate, 9600);

  const int64_t start = rig.pump.NowMs();
  rig.glb->OpenPort(9600, false);
  // Reopening costs two delays of 500 ms each.
  EXPECT_EQ(rig.pump.NowMs() - start, 1000);
  EXPECT_EQ(rig.backend->OpenCount(), 2);
  EXPECT_TRUE(rig.glb->Serial.IsOpen);
}

// A port held elsewhere fails to open. Exactly one error box naming COM3 appears, and later sends
// and receives have no port to use.
TEST(CommandChannel, PortThatCannotBeOpenedShowsTheErrorOnce) {
  SimRig rig;
  Boxes::Clear();
  rig.backend->SetHeld(3, true);
  rig.glb->ComPort = 3;
  rig.glb->OpenPort(9600, true);
  EXPECT_FALSE(rig.glb->Serial.IsOpen);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_EQ(Boxes::Shown()[0].message, Text("Fehler beim \xD6" "ffnen der Schnittstelle COM3"));
  rig.glb->SendCommand("R001");  // dropped
  // The command was never sent, so nothing arrives and the 10-tick wait times out.
  EXPECT_FALSE(rig.glb->ReceiveLine(10));
}

// The terminal callback receives each line the terminal reads. Ticks of the event pump decide who
// holds the port.
TEST(CommandChannel, TerminalLoopHandsThePortBackAfterAnExchange) {
  SimRig rig;
  std::vector<Text> memo;
  rig.glb->AttachTerminal([&](const Text& line) { memo.push_back(line); });
  // Ticks fall every 100 ms, so 150 ms covers exactly one tick.
  rig.pump.Sleep(150);  // the first tick opens the port for the terminal
  ASSERT_EQ(rig.glb->ChannelMode(), PortHolder::Terminal);
  ASSERT_TRUE(rig.glb->Serial.IsOpen);

  // Writing directly to the serial port mimics a line typed into the terminal; its answer reaches
  // the memo prefixed with "> ".
  rig.glb->Serial.WriteText("R001\r");
  rig.pump.Sleep(200);
  ASSERT_EQ(memo.size(), 1u);
  EXPECT_EQ(memo[0], Text("> ORX 720 V3.21"));

  // An exchange takes the port; the terminal leaves the input alone meanwhile.
  rig.glb->Port.SetHolder(PortHolder::Parameters);
  rig.glb->OpenPort(9600, true);
  rig.glb->SendCommand("R001");
  EXPECT_TRUE(rig.glb->ReceiveLine(10));
  EXPECT_EQ(memo.size(), 1u);
  // Closing leaves the port with nobody until the next tick.
  rig.glb->ClosePort(false);
  EXPECT_EQ(rig.glb->ChannelMode(), PortHolder::Nobody);

  // One tick is enough for the terminal to take the port back and reopen it.
  rig.pump.Sleep(100);
  EXPECT_EQ(rig.glb->ChannelMode(), PortHolder::Terminal);
  EXPECT_TRUE(rig.glb->Serial.IsOpen);
  // A second of further ticks must not reopen a port the terminal already holds.
  const int32_t opens = rig.backend->OpenCount();
  rig.pump.Sleep(1000);
  EXPECT_EQ(rig.backend->OpenCount(), opens) << "the loop opens the port once";
}

// With paced output, written bytes leave at the line rate. WaitSendDone returns only once the
// output queue is empty.
TEST(CommandChannel, WaitSendDoneWaitsForTheLineRate) {
  SimOptions o;
  o.paced = true;
  SimRig rig(o);
  rig.glb->OpenPort(9600, false);
  // 9600 baud at 10 bits per byte is 960 bytes per second, so 96 bytes take 100 ms.
  rig.glb->Serial.WriteText(QByteArray(96, 'x'));  // 96 bytes = 100 ms at 9600 baud
  const int64_t start = rig.pump.NowMs();
  rig.glb->WaitSendDone();
  EXPECT_EQ(rig.glb->Serial.OutQueueCount(), 0);
  // The window of 99 to 110 ms allows for whole-millisecond virtual time and tick granularity.
  EXPECT_GE(rig.pump.NowMs() - start, 99);
  EXPECT_LE(rig.pump.NowMs() - start, 110);
}

namespace {

// Counts the waits that sleep: each is a wake-up of the process on a real line.
class WakeCountingPump : public VirtualPump {
 public:
  int32_t wakes = 0;
  // Each pass through the message loop counts as one wake-up.
  void ProcessMessages() override {
    ++wakes;
    VirtualPump::ProcessMessages();
  }
  // Each sleep counts as one wake-up, whatever its length.
  void Sleep(int32_t ms) override {
    ++wakes;
    VirtualPump::Sleep(ms);
  }
};

// Builds a bare CommandChannel on a paced instrument, with no SimRig and no TGlb, so the pump's
// wake-ups can be counted for one channel alone.
struct PacedChannel {
  explicit PacedChannel(const Text& identity) {
    SimOptions o;
    o.paced = true;
    o.identity = identity;
    instrument = std::make_unique<SimInstrument>(o);
    auto owned = std::make_unique<SimSerialBackend>(*instrument, pump.Clock());
    // TSerial takes ownership of the backend below. The raw pointer is kept so the pump can be
    // detached from it later.
    backend = owned.get();
    pump.Attach(backend);
    serial = std::make_unique<TSerial>(std::move(owned));
    serial->Open();
    serial->Configure();
    channel = std::make_unique<CommandChannel>(*serial, pump);
    // Each pump tick drives the channel's Tick.
    pump.SetTickHandler([this] { channel->Tick(); });
  }
  // The destructor body runs before any member is destroyed. It detaches the backend while
  // TSerial, which owns it, is still alive.
  ~PacedChannel() { pump.Detach(backend); }

  // One exchange as the tests see it: the result, the virtual milliseconds it took, and the
  // wake-ups it cost.
  struct Asked {
    LineResult result;
    int64_t ms;
    int32_t wakes;
  };
  // The wake count is reset first, so it covers only this Ask and its 10-tick deadline.
  Asked Ask(const Text& command) {
    const int64_t start = pump.NowMs();
    pump.wakes = 0;
    LineResult result = channel->Ask(command, Ticks{10});
    return {result, pump.NowMs() - start, pump.wakes};
  }

  // Declared first, the pump is destroyed last, after the channel and the serial that still refer
  // to it.
  WakeCountingPump pump;
  std::unique_ptr<SimInstrument> instrument;
  SimSerialBackend* backend = nullptr;
  std::unique_ptr<TSerial> serial;
  std::unique_ptr<CommandChannel> channel;
};

}  // namespace

// Two identical 40-byte answers in a row. The first costs a wake-up per byte. The second is
// gathered in a few sleeps and must end no later than 1 ms after the first.
TEST(CommandChannel, AnAnswerAsLongAsTheLastIsGatheredNotWokenForByteByByte) {
  const Text identity(40, 'A');
  PacedChannel line(identity);
  const auto first = line.Ask("R001");
  const auto second = line.Ask("R001");
  ASSERT_TRUE(first.result.Answered());
  ASSERT_TRUE(second.result.Answered());
  EXPECT_EQ(first.result.line, identity);
  EXPECT_EQ(second.result.line, identity);
  EXPECT_GE(first.wakes, 40) << "nothing known of the answer: a wake-up per byte";
  EXPECT_LE(second.wakes, 4) << "the same request again: its bytes gather while the process sleeps";
  // Taken when its last byte is in: the virtual pump counts whole milliseconds.
  EXPECT_GE(second.ms, first.ms);
  EXPECT_LE(second.ms, first.ms + 1) << "the line is taken when its last byte is in";
}

TEST(CommandChannel, AnAnswerOtherThanTheLastIsReadWholeAndOnTime) {
  // After an answer of 40 bytes the next one to the same request is taken
  // whole, whatever its length: a shorter one at most a gathering late, a
  // longer one without a byte lost.
  struct Case {
    // The length of the new answer, and how much later than a fresh channel's read it may be
    // taken.
    int32_t length;
    int64_t lateAtMostMs;
  };
  // Answers of 8 and 2 bytes may come up to 42 ms late. The 90-byte answer, longer than the
  // learned 40, must be exactly on time.
  for (const Case c : {Case{8, 42}, Case{2, 42}, Case{90, 0}}) {
    PacedChannel line(Text(40, 'A'));
    ASSERT_TRUE(line.Ask("R001").result.Answered());
    // This fresh channel has learned nothing, so its timing is the baseline for reading the same
    // answer.
    PacedChannel fresh(Text(c.length, 'B'));
    const auto unknown = fresh.Ask("R001");  // the same answer with nothing predicted
    // The instrument now answers differently from the 40 bytes this channel learned.
    line.instrument->Options().identity = Text(c.length, 'B');
    const auto next = line.Ask("R001");
    ASSERT_TRUE(next.result.Answered()) << c.length;
    EXPECT_EQ(next.result.line, Text(c.length, 'B')) << c.length;
    EXPECT_GE(next.ms, unknown.ms) << c.length;
    EXPECT_LE(next.ms, unknown.ms + c.lateAtMostMs) << c.length;
    // The next exchange starts clean: nothing of this answer is left over.
    line.instrument->Options().identity = "OK";
    EXPECT_EQ(line.Ask("R001").result.line, Text("OK")) << c.length;
  }
}
