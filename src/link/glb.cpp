#include "glb.h"

#include <algorithm>

#include "util/msgbox.h"
#include "util/waits.h"

TGlb* Glb = nullptr;

TGlb::TGlb(EventPump* pump, std::unique_ptr<SerialBackend> backend, QObject* parent)
    : QObject(parent), pump_(pump), Serial(std::move(backend)), Channel(Serial, pump_) {
  setObjectName("Glb");
  Channel.Log = [this](const Text& line) { Log(line); };
  Channel.NoAnswerText = [this] { return NoAnswerText(); };
  StrGlobalmsg = new MessageTable(this, "StrGlobalmsg",
                                  {"FEHLER",
                                   "Fehler beim \xD6" "ffnen der Schnittstelle COM",
                                   "Fehler 1",
                                   "Fehler 2",
                                   "Fehler 3",
                                   "Initialisierung OK",
                                   "Fehler 3b",
                                   "Speicher gel\xF6scht",
                                   "Zeilen gesendet",
                                   "Fehler 4",
                                   "Fehler 5",
                                   "Fertig",
                                   "Hilfedatei",
                                   "nicht gefunden",
                                   "Unzul\xE4ssige Ger\xE4teNr",
                                   "Mehrere Dateien unterscheiden sich nur in Gro\xDF-/Kleinschreibung:"});
  CreateMainTables();
  TextMemory = QByteArray(16384, '\0');
  FuelMemory = QByteArray(16384, '\0');
  pump_.SetTickHandler([this] { Timer1Timer(); });
}

TGlb::~TGlb() {
  pump_.SetTickHandler({});
  Serial.Close();
  Serial.ReleaseHandle();
  if (Glb == this) Glb = nullptr;
}

void TGlb::CountingPump::ProcessMessages() {
  WaitScope wait;
  inner_->ProcessMessages();
}

void TGlb::CountingPump::ProcessPending() {
  WaitScope wait;
  inner_->ProcessPending();
}

void TGlb::CountingPump::Sleep(int32_t ms) {
  WaitScope wait;
  inner_->Sleep(ms);
}

void TGlb::Log(const Text& line) {
  if (Logging()) log_->AddLine(line);
}

void TGlb::OpenPort(int32_t baud, bool sendCR) {
  Delay(PortCloseDelay);
  if (Serial.IsOpen) {
    Delay(PortCloseDelay);
    Serial.Close();
  }
  // A handle whose configuration failed earlier is given back as well.
  Serial.ReleaseHandle();
  if (ComPort >= 1 && ComPort <= 99) {
    Serial.Port = ComPort;
    Serial.BaudRate = baud;
    Serial.KeepErrorBytes = true;
    Serial.Open();
    if (!Serial.Failed) Serial.Configure();
    if (Serial.Failed) {
      Serial.ReleaseHandle();
      ShowError(StrGlobalmsg->Item(1) + Text::number(ComPort));
    }
  }
  Serial.SetDtr(true);
  Serial.SetRts(true);
  if (sendCR) {
    Serial.WriteByte('\r');
    WaitSendDone();
    while (Serial.DataAvailable()) Serial.ReadByte();
  }
}

void TGlb::SendCommand(const Text& text) { Channel.Send(text); }

bool TGlb::ReceiveByte(int32_t ticks) { return Channel.ReadByte(Ticks{ticks}).Answered(); }

bool TGlb::ReceiveLine(int32_t ticks) { return Channel.ReadLine(Ticks{ticks}).Answered(); }

void TGlb::DiscardInput() { Channel.Drain(kDiscardRule); }

void TGlb::WaitSendDone() {
  // The queue drains at the line rate; sleep about as long as that takes
  // instead of spinning or waiting for the next tick. A queue that stops
  // draining for two seconds (a stalled driver) ends the wait.
  int32_t last = -1;
  int64_t since = pump_.NowMs();
  for (;;) {
    const int32_t pending = Serial.OutQueueCount();
    if (pending <= 0) return;
    if (pending != last) {
      last = pending;
      since = pump_.NowMs();
    } else if (pump_.NowMs() - since > kSendStallMs) {
      return;
    }
    const int32_t baud = std::max<int32_t>(Serial.BaudRate, 300);
    Delay(std::clamp<int32_t>(pending * 10000 / baud, 1, 100));
  }
}

void TGlb::ClosePort(bool withDelay) {
  if (withDelay) Delay(PortCloseDelay);
  Serial.Close();
  Serial.ReleaseHandle();
  Port.SetHolder(PortHolder::Nobody);
}

void TGlb::Timer1Timer() {
  Channel.Tick();
  if (terminalMode_) {
    // After any other exchange the port is closed (or left as the ALV
    // window leaves it) and nobody holds it: the loop opens it again.
    if (Port.Holder() == PortHolder::Nobody && !PortInUse())
      TakePortForTerminal();
    else if (Port.Holder() == PortHolder::Terminal)
      ReadTerminalInput();
  }
}

void TGlb::AttachTerminal(std::function<void(const Text& line)> memo) {
  TerminalMemo = std::move(memo);
  terminalMode_ = true;
}

void TGlb::DetachTerminal() {
  if (Port.Holder() == PortHolder::Terminal) Port.SetHolder(PortHolder::Nobody);
  terminalMode_ = false;
}

void TGlb::TakePortForTerminal() {
  // Leased while OpenPort waits, so neither a tick nor a click inside that
  // wait opens the port again.
  const PortLease lease = Port.TryAcquire();
  if (!lease) return;
  OpenPort(9600, true);
  LineBuffer.clear();
  if (terminalMode_) Port.SetHolder(PortHolder::Terminal);
}

void TGlb::ReadTerminalInput() {
  while (Serial.DataAvailable()) {
    LastByte = Serial.ReadByte();
    if (LastByte == '\r') {
      if (TerminalMemo) TerminalMemo("> " + LineBuffer);
      LineBuffer.clear();
    } else {
      LineBuffer.append(static_cast<char>(LastByte));
    }
  }
}
