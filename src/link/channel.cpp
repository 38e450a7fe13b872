#include "channel.h"

namespace {

// The command coming back as it was sent is a line that echoes, not the
// instrument's answer: taken as one, every later answer would be read one
// line late.
bool IsEcho(const Text& line, Text command) {
  while (command.endsWith('\r')) command.chop(1);
  return !line.isEmpty() && line == command;
}

// Two commands alike but for their offset or data: same start, same length.
bool SameRequest(const Text& a, const Text& b) {
  return !a.isEmpty() && a.size() == b.size() && a.left(4) == b.left(4);
}

}  // namespace

void CommandChannel::Send(const Text& command) {
  serial_.WriteText(command + '\r');
  Note("S " + command);
}

LineResult CommandChannel::Ask(const Text& command, Ticks deadline) {
  Send(command);
  const int32_t expected = SameRequest(command, lastAsked_) ? lastAnswerLength_ : 0;
  LineResult result = ReadLine(deadline, LineStyle::Received, expected);
  if (result.Answered() && IsEcho(result.line, command)) result.end = LineEnd::Echo;
  lastAsked_ = command;
  lastAnswerLength_ = result.Answered() ? static_cast<int32_t>(result.line.size()) : 0;
  return result;
}

LineResult CommandChannel::ReadLine(Ticks deadline, LineStyle style) { return ReadLine(deadline, style, 0); }

int32_t CommandChannel::GatherMs(int32_t expected, qsizetype have) const {
  // Bytes still to come, its CR included; the last one is left to wake the wait,
  // so the line is taken the moment it is complete.
  const int64_t toCome = int64_t{expected} + 1 - have;
  if (toCome < 3) return 0;
  const int64_t byteUs = 10'000'000 / std::max<int32_t>(serial_.BaudRate, 300);  // 10 bits a byte, at least
  // Up to the whole millisecond after the last byte but one is due: all but
  // the CR are in then, while a byte lasts longer than a millisecond.
  const int64_t us = (toCome - 1) * byteUs;
  return static_cast<int32_t>(std::min<int64_t>(byteUs > 1000 ? (us + 999) / 1000 : us / 1000, 100));
}

LineResult CommandChannel::ReadLine(Ticks deadline, LineStyle style, int32_t expected) {
  const bool received = style == LineStyle::Received;
  LineResult result;
  if (received) {
    LastByte = 0;
    LineBuffer.clear();
  }
  TimeoutTicks = deadline.count;
  bool gone = false;
  bool complete = false;
  int32_t gatherMs = 0;
  do {
    if (gatherMs > 0) {
      // The answer is coming at the line rate: sleep while the bytes of an
      // answer as long as the last one gather, instead of waking at each.
      pump_.Sleep(gatherMs);
    } else if (!serial_.DataAvailable()) {
      // The pump sleeps only while the receive queue is empty.
      if (serial_.Gone()) {
        gone = true;  // nothing will come from a device that went away
        TimeoutTicks = 0;
        break;
      }
      pump_.ProcessMessages();
    } else {
      pump_.ProcessPending();
    }
    // Everything waiting is taken at once, up to the line's end.
    bool took = false;
    while (serial_.Fetch() > 0) {
      const uint8_t byte = serial_.ReadByte();
      took = true;
      if (received) LastByte = byte;
      if (byte == '\r') {
        complete = true;
        break;
      }
      result.line.append(static_cast<char>(byte));
      if (received) LineBuffer.append(static_cast<char>(byte));
    }
    gatherMs = took && !complete && expected > 0 ? GatherMs(expected, result.line.size()) : 0;
  } while (!complete && TimeoutTicks > 0);
  const bool ok = TimeoutTicks > 0;
  result.end = ok ? LineEnd::Answered : gone ? LineEnd::DeviceGone : LineEnd::TimedOut;
  if (received) {
    if (!ok) Note("Timeout");
    else if (!result.line.isEmpty()) Note("R " + result.line);
  } else {
    if (!ok) ErrorText = NoAnswerText ? NoAnswerText() : Text();
    else Note(result.line);
    LastAnswer = result.line;
  }
  return result;
}

ByteResult CommandChannel::ReadByte(Ticks deadline) {
  ByteResult result;
  LastByte = 0;
  TimeoutTicks = deadline.count;
  bool gone = false;
  while (TimeoutTicks > 0) {
    if (serial_.DataAvailable()) {
      LastByte = serial_.ReadByte();
      break;
    }
    if (serial_.Gone()) {
      gone = true;
      TimeoutTicks = 0;
    } else {
      pump_.ProcessMessages();
    }
  }
  const bool ok = TimeoutTicks > 0;
  result.byte = LastByte;
  result.end = ok ? LineEnd::Answered : gone ? LineEnd::DeviceGone : LineEnd::TimedOut;
  if (!ok) Note("Timeout");
  return result;
}

void CommandChannel::Drain(DrainRule rule) {
  TimeoutTicks = 1;
  if (rule.onlyWhenOpen && !serial_.IsOpen) return;
  do {
    if (rule.oneBytePerPass) {
      if (serial_.DataAvailable())
        pump_.ProcessPending();
      else
        pump_.ProcessMessages();
      if (serial_.DataAvailable()) serial_.ReadByte();
    } else {
      pump_.ProcessMessages();
      while (serial_.DataAvailable()) serial_.ReadByte();
    }
  } while (TimeoutTicks > 0);
}
