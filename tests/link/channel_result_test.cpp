// How the channel's waits end, as returned values, in virtual time.
#include <gtest/gtest.h>

#include "link/commands.h"
#include "sim_rig.h"

namespace {

struct Case {
  const char* name;
  bool echo;
  bool silent;
  int64_t vanishAtMs;  // -1: the device stays
  LineEnd end;
  Text line;
  int64_t minMs, maxMs;  // how long the wait took
};

}  // namespace

// Each row runs on a fresh rig, so one case's instrument options and vanish time never reach the
// next.
TEST(ChannelResult, AskEndsAnsweredTimedOutGoneOrEcho) {
  const std::vector<Case> cases = {
      {"answered", false, false, -1, LineEnd::Answered, "ORX 720 V3.21", 0, 100},
      {"silent", false, true, -1, LineEnd::TimedOut, "", 400, 500},
      {"echo", true, true, -1, LineEnd::Echo, "R001", 0, 100},
      {"gone", false, true, 0, LineEnd::DeviceGone, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig rig;
    rig.glb->OpenPort(9600, true);
    rig.instrument.Options().echo = c.echo;
    rig.instrument.Options().silent = c.silent;
    // An offset of 0 makes the device disappear at the very moment the wait starts, which is why
    // the "gone" row expects a wait of exactly 0 ms.
    if (c.vanishAtMs >= 0) rig.backend->VanishAt(rig.pump.NowMs() + c.vanishAtMs);
    const int64_t start = rig.pump.NowMs();
    // Ticks come every 100 ms, so 5 ticks end between 400 and 500 ms after the start, depending on
    // where in a tick period the wait began. That window is what the "silent" row allows.
    const LineResult result = rig.glb->Channel.Ask(kIdentityCommand, Ticks{5});
    const int64_t took = rig.pump.NowMs() - start;
    EXPECT_EQ(result.end, c.end);
    // Answered() must agree with the end value: true for LineEnd::Answered only, and false for
    // echo, timeout and gone.
    EXPECT_EQ(result.Answered(), c.end == LineEnd::Answered);
    EXPECT_EQ(result.line, c.line);
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
  }
}

// Ticks fall on whole hundreds of virtual milliseconds. A wait of N ticks therefore ends at the
// Nth tick after its start, not after N full periods.
TEST(ChannelResult, DeadlineCountsTicksOfTheEventPump) {
  SimRig rig;
  rig.glb->OpenPort(9600, true);
  for (int32_t ticks : {1, 3, 20}) {
    // Between two ticks: the first comes after 70 ms.
    rig.pump.Sleep(130 - rig.pump.NowMs() % 100);
    ASSERT_EQ(rig.pump.NowMs() % 100, 30);
    const int64_t start = rig.pump.NowMs();
    const LineResult result = rig.glb->Channel.ReadLine(Ticks{ticks});
    EXPECT_EQ(result.end, LineEnd::TimedOut) << ticks;
    // For 3 ticks: the first tick comes 70 ms after the start, then two more periods follow,
    // giving (3 − 1) * 100 + 70 = 270 ms.
    EXPECT_EQ(rig.pump.NowMs() - start, (ticks - 1) * 100 + 70) << ticks;
  }
}

// Answer style returns the line, copies it into Channel.LastAnswer and leaves LineBuffer
// unchanged. On a timeout it sets ErrorText to NoAnswerText().
TEST(ChannelResult, AnswerStyleKeepsTheSessionFieldsAndLineBufferAlone) {
  SimRig rig;
  rig.glb->OpenPort(9600, true);
  rig.glb->LineBuffer = "kept";
  // The request is written straight to the serial port, so only ReadLine collects the instrument's
  // answer.
  rig.glb->Serial.WriteText("R001\r");
  const LineResult answered = rig.glb->Channel.ReadLine(Ticks{20}, LineStyle::Answer);
  EXPECT_EQ(answered.end, LineEnd::Answered);
  EXPECT_EQ(answered.line, Text("ORX 720 V3.21"));
  EXPECT_EQ(rig.glb->Channel.LastAnswer, answered.line);
  EXPECT_EQ(rig.glb->LineBuffer, Text("kept"));

  rig.instrument.Options().silent = true;
  const LineResult silent = rig.glb->Channel.ReadLine(Ticks{2}, LineStyle::Answer);
  EXPECT_EQ(silent.end, LineEnd::TimedOut);
  EXPECT_EQ(rig.glb->Channel.ErrorText, rig.glb->NoAnswerText());
}

TEST(ChannelResult, ByteWaitEndsAnsweredOrGone) {
  SimRig rig;
  rig.glb->OpenPort(9600, true);
  rig.instrument.output("Z");
  const ByteResult got = rig.glb->Channel.ReadByte(Ticks{10});
  EXPECT_EQ(got.end, LineEnd::Answered);
  EXPECT_EQ(got.byte, 'Z');
  // Vanishing at the current time makes the device gone before the next byte wait starts.
  rig.backend->VanishAt(rig.pump.NowMs());
  const int64_t start = rig.pump.NowMs();
  EXPECT_EQ(rig.glb->Channel.ReadByte(Ticks{10}).end, LineEnd::DeviceGone);
  EXPECT_EQ(rig.pump.NowMs(), start) << "nothing is awaited from a device that went away";
}
