/*
 * Talks to the instrument over the serial port in service sessions, with no widgets involved.
 * Start opens each session, Ask sends one command and waits for its line, and EndExchange closes
 * the session whatever the outcome.
 */
#include "alv_exchange.h"

#include "link/glb.h"

namespace {

// Input is drained both before and after entering service mode, so stale bytes and the mode
// switch's own reply are not taken as answers to the first command.
void Start(TGlb& g) {
  g.BeginExchange("", 0);
  g.DrainInput();
  g.EnterServiceMode();
  g.DrainInput();
}

// Writes command + CR (unlogged) and reads the answer; false on time-out.
bool Ask(TGlb& g, const Text& command, Text* answer) {
  g.Serial.WriteText(command + "\r");
  const LineResult result = g.ReadAnswerLine();
  *answer = result.line;
  return result.Answered();
}

}  // namespace

// The reading is reset first, and each flag is set as soon as its answer arrives, so after a
// time-out it holds exactly what came before.
AlvResult ReadAlv(AlvReading* reading) {
  TGlb& g = *Glb;
  *reading = {};
  // Two exchanges at once would read each other's answers.
  if (g.PortInUse()) return AlvResult::Refused;
  Start(g);
  // The lambda lets each time-out return early while still reaching EndExchange below.
  const bool answered = [&] {
    Text answer;
    if (!Ask(g, kAlvReadCheckCommand, &answer)) return false;
    if (!Ask(g, kAlvReadParamsCommand, &answer)) return false;
    reading->ParamsRead = true;
    reading->Params = ParseAlvParameterLine(answer);
    if (!Ask(g, kAlvReadSerialCommand, &answer)) return false;
    reading->SerialRead = true;
    reading->SerialAnswer = answer;
    reading->Serial = ParseAlvSerialAnswer(answer);
    return true;
  }();
  g.EndExchange();
  return answered ? AlvResult::Done : AlvResult::TimedOut;
}

// Only the arrival of each answer is checked, not its content; the first missing answer skips the
// remaining commands.
AlvResult WriteAlv(const AlvParams& params, const Text& serialText) {
  TGlb& g = *Glb;
  if (g.PortInUse()) return AlvResult::Refused;
  Start(g);
  const bool answered = [&] {
    Text answer;
    if (!Ask(g, AlvWriteParamsCommand(params), &answer)) return false;
    if (!Ask(g, AlvWriteSerialCommand(serialText), &answer)) return false;
    return Ask(g, AlvStoreCommand(), &answer);
  }();
  g.EndExchange();
  return answered ? AlvResult::Done : AlvResult::TimedOut;
}
