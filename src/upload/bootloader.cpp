#include "bootloader.h"

#include <memory>

#include <algorithm>

#include <QFileInfo>
#include <QTime>

#include "link/commands.h"
#include "link/glb.h"
#include "util/helpers.h"
#include "util/msgbox.h"
#include "util/msgtable.h"
#include "upload/region_choice.h"

std::function<bool()> ReadPrinterTextsHook;
std::function<bool(Text* line)> SaveSnapshotHook;
std::function<bool()> ChooseRegionHook;

MessageTable* CreateStrLaden(QObject* owner) {
  const ImageCheckTexts check;
  return new MessageTable(owner, "StrLaden",
                          {kLinesLoaded, "Programm laden", check.Line.constData(), check.NotARecord.constData(),
                           check.Length.constData(), check.Checksum.constData(), check.Type.constData(),
                           check.NoEndRecord.constData(), check.AfterEnd.constData()});
}

namespace {

// StrGlobalmsg entries of the exchange.
enum : int {
  kError1 = 2,
  kError2 = 3,
  kError3 = 4,
  kInitOk = 5,
  kError3b = 6,
  kErased = 7,
  kLinesSent = 8,
  kError4 = 9,
  kError5 = 10,
  kDone = 11,
};

constexpr uint8_t kStartByte = 0x5A;  // "Z"
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kBaudByte = 0x30;  // "0"
constexpr uint8_t kErasedByte = 0xC1;

// Waits in ticks of 100 ms.
constexpr int32_t kStartTicks = 50;
constexpr int32_t kAnswerTicks = 10;
constexpr int32_t kEraseTicks = 100;

// While the port is the bootloader's: editors refuse to close and block
// transfers started from other windows are refused, since they would reopen
// the port at 9600 in the middle of the exchange.
struct BootloaderLeases {
  explicit BootloaderLeases(TGlb& glb)
      : transfer(glb.Port.TryAcquire(PortUse::Transfer)), window(glb.Port.TryAcquire(PortUse::Window)) {}
  PortLease transfer;
  PortLease window;
};

Text FileNameOf(const QString& path) { return FromQt(QFileInfo(path).fileName()); }

// Without a chooser nobody can pick among several region files: as a
// question nobody answers, the choice counts as cancelled.
bool ChooseRegion() {
  if (ChooseRegionHook) return ChooseRegionHook();
  return !Glb || RegionChoiceCandidates().size() < 2;
}

// Time of day text of a duration: 65 s give 00:01:05.
Text ElapsedText(int64_t ms) {
  constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
  const int64_t inDay = ((ms % kDayMs) + kDayMs) % kDayMs;
  return FromQt(QTime::fromMSecsSinceStartOfDay(static_cast<int>(inDay)).toString("HH:mm:ss"));
}

// Steps 3..13 of the exchange; false at the first missing answer.
bool Exchange(TGlb& g, const UploadList& lines, UploadLog* log) {
  auto add = [&](int index) {
    if (log) log->AddLine(g.StrGlobalmsg->Item(index));
  };
  auto answered = [&](int32_t ticks, uint8_t expected) {
    const ByteResult answer = g.Channel.ReadByte(Ticks{ticks});
    return answer.Answered() && answer.byte == expected;
  };

  g.Serial.WriteByte(kStartByte);
  g.WaitSendDone();
  if (!answered(kStartTicks, kStartByte)) {
    add(kError1);
    return false;
  }
  g.Serial.WriteByte(kAck);
  if (!answered(kAnswerTicks, kAck)) {
    add(kError2);
    return false;
  }
  // The ACK must have left at 9600 before the line changes speed.
  g.WaitSendDone();
  g.Serial.BaudRate = kBootBaud;
  g.Serial.Configure();
  g.Serial.WriteByte(kBaudByte);
  g.WaitSendDone();
  if (!answered(kAnswerTicks, kBaudByte)) {
    add(kError3);
    return false;
  }
  add(kInitOk);
  if (!answered(kEraseTicks, kErasedByte)) {
    add(kError3b);
    return false;
  }
  add(kErased);

  const auto count = static_cast<int32_t>(std::min<qsizetype>(lines.size(), INT32_MAX));
  if (g.Progress) g.Progress->Prepare(count);
  for (int32_t i = 0; i < count; ++i) {
    if (i % 10 == 0 && g.Progress) g.Progress->Step(i);
    const Text& line = lines[i];
    if (!HasText(line)) continue;
    const QByteArray binary = RecordBinary(line);
    // A record goes out in one write. Only a line longer than the transmit
    // queue (no record is) is split, so that none of it is dropped.
    const qsizetype piece = std::max<qsizetype>(g.Serial.OutQueueSize, 64);
    for (qsizetype at = 0; at < binary.size(); at += piece) {
      g.Serial.WriteBuffer(binary.constData() + at,
                           static_cast<int32_t>(std::min(piece, binary.size() - at)));
      g.WaitSendDone();
    }
  }
  if (log) log->AddLine(Text::number(count) + " " + g.StrGlobalmsg->Item(kLinesSent));
  if (g.Progress) g.Progress->Step(count);

  if (!g.ReceiveByte(kAnswerTicks)) {
    add(kError4);
    return false;
  }
  if (!g.ReceiveByte(kAnswerTicks)) {
    add(kError5);
    return false;
  }
  add(kDone);
  return true;
}

void EndExchange(TGlb& g) {
  g.WaitSendDone();
  g.Serial.Close();
  g.Serial.ReleaseHandle();
  g.Port.SetHolder(PortHolder::Nobody);
  if (g.Progress) g.Progress->Close();
}

}  // namespace

bool UploadRunning() { return Glb && Glb->Port.UploadRunning(); }

bool UploadMayStart() {
  return !UploadRunning() && !(Glb && (Glb->TransferBusy() || Glb->PortInUse()));
}

bool UploadHexLines(UploadList lines, UploadLog* log) {
  // The list is held by value: a click handled inside a wait may reload the
  // window's list, and the lines being sent must stay as they were.
  if (!Glb || Glb->ChannelMode() == PortHolder::Upload) return false;
  const PortLease lease = Glb->Port.TryAcquire();
  if (!lease) return false;
  TGlb& g = *Glb;
  // The exchange runs while the upload holds the port.
  g.Port.SetHolder(PortHolder::Upload);

  if (g.Progress) {
    g.Progress->Prepare(10);
    g.Progress->Step(1);
  }
  bool done = false;
  try {
    done = Exchange(g, lines, log);
  } catch (...) {
    EndExchange(g);
    throw;
  }
  EndExchange(g);
  return done;
}

// ---- TUploadSequence ----

void TUploadSequence::Add(const Text& line) {
  if (log_) log_->AddLine(line);
}

Text TUploadSequence::LinesLoadedText() const {
  return StrLaden ? StrLaden->Item(0) : Text(kLinesLoaded);
}

ImageCheckTexts TUploadSequence::CheckTexts() const {
  ImageCheckTexts texts;
  if (!StrLaden) return texts;
  for (auto [index, text] : {std::pair{2, &texts.Line}, {3, &texts.NotARecord}, {4, &texts.Length},
                             {5, &texts.Checksum}, {6, &texts.Type}, {7, &texts.NoEndRecord},
                             {8, &texts.AfterEnd}})
    if (index < StrLaden->Count()) *text = StrLaden->Item(index);
  return texts;
}

bool TUploadSequence::Prepare() {
  if (!Glb) return false;
  TGlb& g = *Glb;
  Completed = false;
  if (log_) log_->Clear();
  if (!backupLine_.isEmpty()) Add(backupLine_);

  UploadFileState files;
  const bool loaded = LoadProgramImage(g.HexFilePath, Lines, files, CheckTexts());
  for (const Text& line : files.Log) Add(line);
  files.Log.clear();
  if (!loaded) {
    UploadError = true;
    return false;
  }
  const qsizetype n = Lines.size();
  Add(FileNameOf(g.HexFilePath) + " : " + Text::number(n) + " " + LinesLoadedText());

  if (HasText(FromQt(g.BinFilePath))) {
    AppendDataRecords(Lines, files);
    for (const Text& line : files.Log) Add(line);
    Add(FileNameOf(g.BinFilePath) + " : " + Text::number(Lines.size() - n) + " " +
        LinesLoadedText());
  }
  if (files.UploadError) UploadError = true;
  if (UploadError) {
    Add("Error in data!");
    return false;
  }
  return true;
}

void TUploadSequence::Send() { Completed = UploadHexLines(Lines, log_); }

void TUploadSequence::PrepareAndSend() {
  if (!Glb || Glb->ChannelMode() == PortHolder::Upload) return;
  if (Prepare()) Send();
}

bool TUploadSequence::RunNormal(bool chooseRegion) {
  if (!Glb || !UploadMayStart()) return false;
  // The snapshot comes before the upload's lease: its exchanges take their own.
  backupLine_.clear();
  const bool backedUp = !SaveSnapshotHook || SaveSnapshotHook(&backupLine_);
  // The log names the snapshot of this run only.
  const std::unique_ptr<Text, void (*)(Text*)> forget(&backupLine_, [](Text* line) { line->clear(); });
  Completed = false;
  // One exchange from the check to the end of the transfer: the terminal
  // loop stays off the port, and nothing started meanwhile takes it.
  const PortLease lease = Glb->Port.TryAcquire(PortUse::Upload);
  if (!lease) return false;
  TGlb& g = *Glb;

  if (!g.CheckConnection(g.ComPort)) {
    ShowInfo(g.NoInstrumentText());
    return true;
  }
  UploadError = false;
  if (chooseRegion && !ChooseRegion()) {
    if (log_) log_->Clear();
    return true;
  }
  const int64_t start = g.Pump().NowMs();

  // The printer texts are saved first: the merge puts the saved image back.
  const bool saved = backedUp && ReadPrinterTextsHook && ReadPrinterTextsHook();
  if (log_) log_->Clear();
  if (!backupLine_.isEmpty()) Add(backupLine_);
  if (ShowWindow) ShowWindow();
  if (!backedUp || !saved || g.PrinterReadFailed) return true;

  const BootloaderLeases port(g);
  // Every file is read and checked before "W901": an instrument sent to its
  // bootloader for files that then fail waits there until an emergency
  // upload recovers it.
  if (!chooseRegion) ApplyStandardDataSet(g);
  if (!Prepare()) {
    Add(ElapsedText(g.Pump().NowMs() - start));
    return true;
  }
  g.OpenPort(9600, true);
  // Written with its CR, unlogged.
  g.Serial.WriteText(Text(kBootloaderCommand) + "\r");
  g.Delay(g.PortCloseDelay);
  g.Delay(200);
  if (chooseRegion) {
    g.WaitSendDone();
    g.DiscardInput();
  } else {
    g.DiscardInput();
    g.WaitSendDone();
  }
  Send();

  Add(ElapsedText(g.Pump().NowMs() - start));
  if (!UploadError) Add(kPressKeyLine);
  return true;
}

bool TUploadSequence::RunAuto() { return RunNormal(true); }

bool TUploadSequence::RunStandard() { return RunNormal(false); }

bool TUploadSequence::RunEmergency() {
  if (!Glb || !UploadMayStart()) return false;
  Completed = false;
  // One exchange from the check to the end of the transfer: the terminal
  // loop stays off the port, and nothing started meanwhile takes it.
  const PortLease lease = Glb->Port.TryAcquire(PortUse::Upload);
  if (!lease) return false;
  TGlb& g = *Glb;
  const BootloaderLeases port(g);

  // The instrument already waits in its bootloader: no check, no "W901".
  g.OpenPort(9600, false);
  UploadError = false;
  if (!ChooseRegion()) {
    if (log_) log_->Clear();
    return true;
  }
  g.Delay(100);
  g.WaitSendDone();
  g.DiscardInput();
  PrepareAndSend();
  if (!UploadError) Add(kPressKeyLine);
  if (Repaint) Repaint();
  return true;
}

bool TUploadSequence::RunEmergencyStandard() {
  if (!Glb || !UploadMayStart()) return false;
  Completed = false;
  // One exchange from the check to the end of the transfer: the terminal
  // loop stays off the port, and nothing started meanwhile takes it.
  const PortLease lease = Glb->Port.TryAcquire(PortUse::Upload);
  if (!lease) return false;
  TGlb& g = *Glb;
  const BootloaderLeases port(g);

  g.EmergencyMode = true;
  g.OpenPort(9600, false);
  UploadError = false;
  g.Delay(200);
  g.WaitSendDone();
  g.DiscardInput();
  ApplyStandardDataSet(g);
  PrepareAndSend();
  if (!UploadError) Add(kPressKeyLine);
  if (Repaint) Repaint();
  return true;
}
