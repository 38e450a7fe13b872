#pragma once
// The command channel: commands out, answer lines back. Every wait is given
// a deadline and returns how it ended, so no caller reads the outcome back
// from shared fields. The countdown the 100 ms tick runs (TimeoutTicks) and
// the line being received (LineBuffer) stay visible for the log and the
// terminal loop.
#include <cstdint>
#include <functional>

#include "pump.h"
#include "serial.h"
#include "util/text.h"

// A deadline in the channel's 100 ms ticks. The first tick may come at once,
// so n ticks wait between (n - 1) x 100 ms and n x 100 ms.
struct Ticks {
  int32_t count = 0;
};

// Why a wait ended.
enum class LineEnd {
  Answered,    // the line (or byte) came
  TimedOut,    // the deadline passed first
  DeviceGone,  // the device went away: nothing more will come
  Echo,        // the line was the command coming back, not an answer
};

struct LineResult {
  Text line;  // also what came of a line cut off by the deadline
  LineEnd end = LineEnd::TimedOut;
  bool Answered() const { return end == LineEnd::Answered; }
};

struct ByteResult {
  uint8_t byte = 0;
  LineEnd end = LineEnd::TimedOut;
  bool Answered() const { return end == LineEnd::Answered; }
};

// How a line is read and logged.
enum class LineStyle {
  Received,  // into LineBuffer; logged as "R " + line, "Timeout" when none came
  Answer,    // the session's answer: LastAnswer, the no-answer text on a time-out, logged unmarked
};

// How input is dropped; both end at the next tick.
struct DrainRule {
  bool onlyWhenOpen;       // a closed port returns at once
  bool oneBytePerPass;     // one byte per pass, without sleeping while bytes wait
};
inline constexpr DrainRule kDiscardRule{false, false};  // DiscardInput
inline constexpr DrainRule kDrainRule{true, true};      // DrainInput

class CommandChannel {
 public:
  CommandChannel(TSerial& serial, EventPump& pump) : serial_(serial), pump_(pump) {}

  // Where the channel logs, and the text a missing answer leaves in ErrorText.
  std::function<void(const Text& line)> Log;
  std::function<Text()> NoAnswerText;

  // Writes command + CR.
  void Send(const Text& command);
  // Send, then read the answer line; a line equal to the command is an echo.
  LineResult Ask(const Text& command, Ticks deadline);
  LineResult ReadLine(Ticks deadline, LineStyle style = LineStyle::Received);
  ByteResult ReadByte(Ticks deadline);
  // Drops input until the next tick.
  void Drain(DrainRule rule);
  // The 100 ms tick.
  void Tick() {
    if (TimeoutTicks > 0) --TimeoutTicks;
  }

  int32_t TimeoutTicks = 0;
  Text LineBuffer;
  uint8_t LastByte = 0;
  Text LastAnswer;
  Text ErrorText;

 private:
  void Note(const Text& line) {
    if (Log) Log(line);
  }
  // expected: the length the answer line is likely to have (0: unknown).
  LineResult ReadLine(Ticks deadline, LineStyle style, int32_t expected);
  // How long to leave the rest of a line to gather, in ms (0: wake at its next byte).
  int32_t GatherMs(int32_t expected, qsizetype have) const;

  TSerial& serial_;
  EventPump& pump_;
  // The last command asked and the length of its answer: a block read asks
  // the same command for the next offset and gets an answer as long.
  Text lastAsked_;
  int32_t lastAnswerLength_ = 0;
};
