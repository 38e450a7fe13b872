#include "channel.h"

namespace {

// The command coming back as it was sent is a line that echoes, not the
// instrument's answer: taken as one, every later answer would be read one
// line late.
bool IsEcho(const Text& line, Text command) {
  while (command.endsWith('\r')) command.chop(1);
  return !line.isEmpty() && line == command;
}

}  // namespace

void CommandChannel::Send(const Text& command) {
  serial_.WriteText(command + '\r');
  Note("S " + command);
}

LineResult CommandChannel::Ask(const Text& command, Ticks deadline) {
  Send(command);
  LineResult result = ReadLine(deadline);
  if (result.Answered() && IsEcho(result.line, command)) result.end = LineEnd::Echo;
  return result;
}

LineResult CommandChannel::ReadLine(Ticks deadline, LineStyle style) {
  const bool received = style == LineStyle::Received;
  LineResult result;
  if (received) {
    LastByte = 0;
    LineBuffer.clear();
  }
  TimeoutTicks = deadline.count;
  bool gone = false;
  do {
    // Bytes already waiting are taken without sleeping; the pump sleeps
    // only while the receive queue is empty.
    if (!serial_.DataAvailable()) {
      if (serial_.Gone()) {
        gone = true;  // nothing will come from a device that went away
        TimeoutTicks = 0;
        break;
      }
      pump_.ProcessMessages();
    } else {
      pump_.ProcessPending();
    }
    if (serial_.DataAvailable()) {
      const uint8_t byte = serial_.ReadByte();
      if (received) LastByte = byte;
      if (byte == '\r') break;
      result.line.append(static_cast<char>(byte));
      if (received) LineBuffer.append(static_cast<char>(byte));
    }
  } while (TimeoutTicks > 0);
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
