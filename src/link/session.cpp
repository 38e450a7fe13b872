// The service session: connection check and identity, the short query, the
// closing command and the exchange helpers of the configuration and ALV
// windows.
#include "commands.h"
#include "configuration.h"
#include "glb.h"
#include "util/busy_cursor.h"
#include "util/helpers.h"
#include "util/msgbox.h"

namespace {

// Closes the port and gives back a handle left by a failed configuration.
void ReleasePort(TSerial& serial) {
  serial.Close();
  serial.ReleaseHandle();
}

bool IsFamilyIdentity(const Text& answer) {
  const Text folded = UpperAscii(RemoveBlanks(answer));
  return folded.startsWith("ORX") || folded.startsWith("QV") || folded.startsWith("TAL");
}

}  // namespace

void TGlb::SetStatusText(const Text& text) {
  StatusText = text;
  emit statusTextChanged(ToQt(text));
}

void TGlb::ReopenPort() {
  if (Serial.IsOpen) Serial.Close();
  Serial.ReleaseHandle();
  if (ComPort >= 1 && ComPort <= 99) {
    Serial.Port = ComPort;
    Serial.BaudRate = 9600;
    Serial.KeepErrorBytes = true;
    Serial.Open();
    if (!Serial.Failed && Serial.HasDefaultConfig()) {
      // Configured with DTR and RTS off.
      Serial.Configure();
      if (Serial.IsOpen) return;
    }
  }
  Serial.SetDtr(true);
  // A device that opened but could not be configured is not usable and must
  // not stay held against other programs.
  Serial.ReleaseHandle();
}

bool TGlb::CheckConnection(int32_t port) {
  const PortLease lease = Port.TryAcquire();
  if (!lease) return false;
  DiscardInput();
  ComPort = port;
  Serial.BaudRate = 9600;
  ReopenPort();
  // The check writes its commands with their CR itself: they are not logged.
  Serial.WriteText("\r");
  Serial.WriteText(Text(kServiceCommand) + "\r");
  // Whoever gets false gives up on the instrument: a port kept open would
  // only stay locked against every other program.
  if (!Channel.ReadLine(Ticks{10}).Answered()) {
    ReleasePort(Serial);
    SetStatusText(NoInstrumentText());
    return false;
  }
  DiscardInput();
  Serial.WriteText(Text(kIdentityCommand) + "\r");
  const LineResult identity = Channel.ReadLine(Ticks{10});
  if (!identity.Answered()) {
    ReleasePort(Serial);
    return false;
  }
  DiscardInput();
  WaitSendDone();

  InstrumentIdent = TrimLeading(identity.line);
  const bool recognised = IsFamilyIdentity(identity.line);
  if (recognised) {
    DiscardInput();
    SetStatusText(InstrumentIdent + " " + StrError->Item(33) + " " + Text::number(ComPort) + " " +
                  StrError->Item(31));
  }
  DiscardInput();
  if (Serial.IsOpen) {
    WaitSendDone();
    ReleasePort(Serial);
  }
  if (!recognised) SetStatusText(NoInstrumentText());
  return recognised;
}

bool TGlb::QueryInstrument(const Text& command, Text* answer) {
  if (answer) answer->clear();
  const PortLease lease = Port.TryAcquire();
  if (!lease) return false;
  BusyCursor busy;
  Port.SetHolder(PortHolder::Query);
  OpenPort(9600, true);
  Delay(10);
  DiscardInput();
  bool ok = false;
  SendCommand(kServiceCommand);
  if (Channel.ReadLine(Ticks{5}).Answered()) {
    SendCommand(command);
    const LineResult reply = Channel.ReadLine(Ticks{10});
    if (reply.Answered()) {
      if (answer) *answer = reply.line;
      ok = true;
    }
  }
  ClosePort(false);
  return ok;
}

void TGlb::ReleaseInstrument() {
  const PortLease lease = Port.TryAcquire();
  if (!lease) return;
  if (!CheckConnection(ComPort)) return;
  if (!Serial.IsOpen) OpenPort(9600, true);
  // Written with its CR, unlogged, like the check's commands.
  Serial.WriteText(Text(kReleaseCommand) + "\r");
  Delay(200);
  ReleasePort(Serial);
}

bool TGlb::RefuseWhilePortInUse() {
  if (!PortInUse()) return false;
  ShowError(kPortBusyText);
  return true;
}

void TGlb::BeginExchange(const Text& /*label*/, int32_t /*count*/) {
  exchangeLease_ = Port.TryAcquire();
  Channel.ErrorText.clear();
  DrainInput();
}

void TGlb::EndExchange() { exchangeLease_.Release(); }

void TGlb::DrainInput() { Channel.Drain(kDrainRule); }

void TGlb::EnterServiceMode() {
  if (!Serial.IsOpen) OpenPort(9600, true);
  DrainInput();
  // Written with its CR, unlogged; the answer is logged as it comes.
  Serial.WriteText(Text(kServiceCommand) + "\r");
  ReadAnswer();
  DrainInput();
}

Text TGlb::ReadAnswer() { return ReadAnswerLine().line; }

LineResult TGlb::ReadAnswerLine() { return Channel.ReadLine(Ticks{20}, LineStyle::Answer); }
