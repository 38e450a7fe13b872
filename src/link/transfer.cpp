// Block transfers of the instrument's text, fuel and parameter memories: one
// complete conversation per call, 16 bytes per command line as hex text.
#include <algorithm>
#include <cctype>

#include "commands.h"
#include "glb.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kBlock = 16;
constexpr int32_t kImageSize = 16384;
// What the address forms reach: two hex digits in the text and parameter
// areas, three in the fuel area. Beyond that an offset would wrap onto the
// start of the area.
constexpr int32_t kTextSpan = 256;
constexpr int32_t kFuelSpan = 4096;
constexpr int32_t kParamSize = 256;
constexpr int32_t kFuelStopLength = 500;

void Begin(TGlb& glb, int32_t maximum, PortHolder holder) {
  if (glb.Progress) glb.Progress->Prepare(maximum);
  glb.Port.SetHolder(holder);
  glb.OpenPort(9600, true);
}

void Step(TGlb& glb, int32_t position) {
  if (glb.Progress) glb.Progress->Step(position);
}

bool Finish(TGlb& glb, bool result, bool withCloseDelay) {
  glb.ClosePort(withCloseDelay);
  if (glb.Progress) glb.Progress->Close();
  return result;
}

// An echo of the command is not an answer: taken as one, every later answer
// would be read one line late and the data read would be wrong.
bool Ask(TGlb& glb, const Text& command, int32_t ticks) {
  return glb.Channel.Ask(command, Ticks{ticks}).Answered();
}

// Commands answered with two lines: both are awaited even when the first
// does not come.
bool AskTwo(TGlb& glb, const Text& command, int32_t ticks) {
  glb.SendCommand(command);
  const bool first = glb.Channel.ReadLine(Ticks{ticks}).Answered();
  const bool second = glb.Channel.ReadLine(Ticks{ticks}).Answered();
  return first && second;
}

// An answer that carries `bytes` bytes starts with twice as many hex
// digits. Anything else is a garbled line: taken as data it would be read
// as zeros and reported as a good read.
bool HoldsHexBytes(const Text& line, int32_t bytes) {
  if (line.size() < 2 * bytes) return false;
  for (int32_t i = 0; i < 2 * bytes; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
  return true;
}

// Byte `index` of an answer line; a missing or malformed pair gives 0 (or
// the value of its readable leading digit).
uint8_t DecodeByte(const Text& line, int32_t index) {
  return static_cast<uint8_t>(ParseInt("$" + line.mid(2 * index, 2)));
}

Text EncodeBytes(const QByteArray& bytes, int32_t from, int32_t count) {
  Text out;
  out.reserve(2 * count);
  for (int32_t i = 0; i < count; ++i) out += HexByte(static_cast<uint8_t>(bytes[from + i]));
  return out;
}

// The third character of the "R002" answer selects the text area.
Text TextArea(const Text& versionAnswer) {
  const int32_t generation = versionAnswer.size() >= 3 ? ParseInt(versionAnswer.mid(2, 1)) : 0;
  return generation >= 3 ? "FFa0" : "FF80";
}

Text TextOffset(int32_t position) { return HexByte(static_cast<uint8_t>(position & 0xFF)); }

Text FuelOffset(int32_t position) { return HexWord(position).right(3); }

Text ParamOffset(int32_t start, int32_t position) {
  const uint32_t address = static_cast<uint32_t>(start) + static_cast<uint32_t>(position);
  return HexByte(static_cast<uint8_t>(address & 0xFF));
}

// An image buffer that is at least as large as the memory images are made.
void FillBlank(QByteArray& image) {
  image.fill(' ', std::max<qsizetype>(image.size(), kImageSize));
}

// "W101" + data, "W102" + area + offset per block, from `image`. Every block
// is sent even after a time-out. Bytes the offsets cannot reach are not sent
// and make the result false.
bool WriteMemoryBlocks(TGlb& glb, QByteArray& image, int32_t& length, const Text& area,
                       int32_t span, Text (*offset)(int32_t)) {
  length = std::clamp<int32_t>(length, 0, static_cast<int32_t>(image.size()));
  if (length % 2 != 0 && length < image.size()) ++length;
  bool ok = length <= span;
  const int32_t end = std::min(length, span);
  for (int32_t pos = 0; pos < end; pos += kBlock) {
    Step(glb, pos / kBlock + 3);
    const int32_t n = std::min(kBlock, end - pos);
    if (!Ask(glb, kWriteDataCommand + EncodeBytes(image, pos, n), 10)) ok = false;
    if (!AskTwo(glb, kWriteMemoryCommand + area + offset(pos), 10)) ok = false;
  }
  return ok;
}

// ---- the preambles: the conversation before the first data block ----

enum class Preamble { ReadText, WriteText, ReadFuel, WriteFuel, ReadParameters, WriteParameters };

// One step of a preamble: the command, sent and answered. The preamble stops
// at the first step that fails.
struct PreambleStep {
  Preamble preamble;
  enum Kind { AskOne, AskTwo, SendOnly } kind;
  const char* command;
  // The memory area and this suffix follow the command (W103: area + offset).
  const char* areaSuffix;
  int32_t ticks;
  bool readsArea;    // the answer (R002) selects the text area
  int32_t progress;  // progress position after the step; 0 for none
  bool discard;      // DiscardInput after the step
};

using P = Preamble;
using S = PreambleStep;
// The six preambles, each in the order its steps run.
constexpr PreambleStep kPreambles[] = {
    {P::ReadText, S::AskOne, kServiceCommand, nullptr, 20, false, 0, true},
    {P::ReadText, S::AskOne, kIdentityCR, nullptr, 10, false, 0, true},
    {P::ReadText, S::AskOne, kVersionCR, nullptr, 10, true, 0, true},

    {P::WriteText, S::AskOne, kServiceCommand, nullptr, 20, false, 0, true},
    {P::WriteText, S::AskOne, kIdentityCR, nullptr, 10, false, 1, true},
    {P::WriteText, S::AskOne, kVersionCommand, nullptr, 10, true, 0, true},
    {P::WriteText, S::AskTwo, kUnlockCR, nullptr, 20, false, 2, false},
    {P::WriteText, S::AskTwo, kEraseMemoryCommand, "00", 20, false, 3, false},

    {P::ReadFuel, S::AskOne, kServiceCommand, nullptr, 20, false, 0, true},
    {P::ReadFuel, S::SendOnly, kServiceCR, nullptr, 0, false, 0, false},
    {P::ReadFuel, S::AskOne, kIdentityCR, nullptr, 10, false, 0, true},
    {P::ReadFuel, S::AskOne, kVersionCR, nullptr, 10, false, 0, true},

    {P::WriteFuel, S::AskOne, kServiceCommand, nullptr, 20, false, 0, true},
    {P::WriteFuel, S::AskOne, kIdentityCR, nullptr, 10, false, 1, true},
    {P::WriteFuel, S::AskOne, kVersionCommand, nullptr, 10, false, 0, true},
    {P::WriteFuel, S::AskTwo, kUnlockCR, nullptr, 20, false, 2, false},
    {P::WriteFuel, S::AskTwo, kEraseMemoryCommand, "000", 20, false, 3, false},

    {P::ReadParameters, S::AskOne, kServiceCommand, nullptr, 30, false, 0, true},
    {P::ReadParameters, S::AskOne, kVersionCommand, nullptr, 10, false, 0, false},

    {P::WriteParameters, S::AskOne, kServiceCommand, nullptr, 20, false, 0, false},
    {P::WriteParameters, S::AskOne, kVersionCommand, nullptr, 10, false, 0, true},
};

constexpr char kFuelArea[] = "FF8";

// Runs a preamble; `area` is the memory area (set by a step that reads it).
bool RunPreamble(TGlb& glb, Preamble preamble, Text& area) {
  for (const PreambleStep& step : kPreambles) {
    if (step.preamble != preamble) continue;
    Text command = step.command;
    if (step.areaSuffix) command += area + step.areaSuffix;
    switch (step.kind) {
      case S::AskOne: {
        const LineResult answer = glb.Channel.Ask(command, Ticks{step.ticks});
        if (!answer.Answered()) return false;
        if (step.readsArea) area = TextArea(answer.line);
        break;
      }
      case S::AskTwo:
        if (!AskTwo(glb, command, step.ticks)) return false;
        break;
      case S::SendOnly:
        glb.SendCommand(command);
        break;
    }
    if (step.progress) Step(glb, step.progress);
    if (step.discard) glb.DiscardInput();
  }
  return true;
}

}  // namespace

bool TGlb::ReadTextMemory() {
  const PortLease lease = Port.TryAcquire(PortUse::Transfer);
  if (!lease) return false;
  Begin(*this, 10, PortHolder::Memory);
  Text area;
  if (!RunPreamble(*this, Preamble::ReadText, area)) return Finish(*this, false, true);

  bool ok = true;
  TextMemoryLength = 0;
  FillBlank(TextMemory);
  for (int32_t block = 0; block < 10; ++block) {
    Step(*this, block + 1);
    const LineResult answer = Channel.Ask(
        kReadMemoryCommand + area + HexByte(static_cast<uint8_t>(block * kBlock)), Ticks{10});
    if (!answer.Answered() || !HoldsHexBytes(answer.line, kBlock)) {
      ok = false;
      break;
    }
    for (int32_t j = 0; j < kBlock; ++j)
      TextMemory[TextMemoryLength + j] = static_cast<char>(DecodeByte(answer.line, j));
    TextMemoryLength += kBlock;
  }
  return Finish(*this, ok, true);
}

bool TGlb::WriteTextMemory() {
  const PortLease lease = Port.TryAcquire(PortUse::Transfer);
  if (!lease) return false;
  Begin(*this, 14, PortHolder::Memory);
  Text area;
  if (!RunPreamble(*this, Preamble::WriteText, area)) return Finish(*this, false, true);
  const bool ok = WriteMemoryBlocks(*this, TextMemory, TextMemoryLength, area, kTextSpan, TextOffset);
  return Finish(*this, ok, true);
}

bool TGlb::ReadFuelMemory(int32_t length) {
  const PortLease lease = Port.TryAcquire(PortUse::Transfer);
  if (!lease) return false;
  Begin(*this, 100, PortHolder::Memory);
  Text area = kFuelArea;
  const bool preamble = RunPreamble(*this, Preamble::ReadFuel, area);
  bool ok = preamble;
  if (preamble) {
    FuelMemoryLength = 0;
    FillBlank(FuelMemory);
    // One block more than the length asks for; never past what the
    // three-digit offsets reach.
    const int32_t wanted = std::max<int32_t>(length, 0);
    const int32_t blocks = std::min(wanted / kBlock + 1, kFuelSpan / kBlock);
    bool stoppedEarly = false;
    for (int32_t k = 0; k < blocks; ++k) {
      Step(*this, k + 1);
      const LineResult answer =
          Channel.Ask(kReadMemoryCommand + area + FuelOffset(k * kBlock), Ticks{10});
      if (!answer.Answered() || !HoldsHexBytes(answer.line, kBlock)) {
        ok = false;
        break;
      }
      bool erased = true;
      for (int32_t j = 0; j < kBlock; ++j) {
        const uint8_t byte = DecodeByte(answer.line, j);
        FuelMemory[FuelMemoryLength + j] = static_cast<char>(byte);
        erased = erased && byte == 0xFF;
      }
      FuelMemoryLength += kBlock;
      if (erased && FuelMemoryLength > kFuelStopLength) {
        stoppedEarly = true;
        break;
      }
    }
    if (ok && !stoppedEarly && wanted > kFuelSpan) ok = false;
  }
  Finish(*this, ok, false);
  FuelMemoryValid = ok;
  return ok;
}

bool TGlb::WriteFuelMemory() {
  const PortLease lease = Port.TryAcquire(PortUse::Transfer);
  if (!lease) return false;
  Begin(*this, 14, PortHolder::Memory);
  Text area = kFuelArea;
  if (!RunPreamble(*this, Preamble::WriteFuel, area)) return Finish(*this, false, false);
  const bool ok = WriteMemoryBlocks(*this, FuelMemory, FuelMemoryLength, area, kFuelSpan, FuelOffset);
  return Finish(*this, ok, false);
}

bool TGlb::ReadParameterBlock(int32_t start, int32_t count, QByteArray& buffer) {
  // More than the whole memory would only read it again from the start.
  if (count > kParamSize) return false;
  const PortLease lease = Port.TryAcquire(PortUse::Transfer);
  if (!lease) return false;
  if (buffer.size() < count) buffer.append(QByteArray(count - buffer.size(), '\0'));
  Begin(*this, count, PortHolder::Parameters);
  Text area;
  if (!RunPreamble(*this, Preamble::ReadParameters, area)) return Finish(*this, false, true);

  bool ok = true;
  for (int32_t i = 0; i < count; i += kBlock) {
    Step(*this, i);
    const LineResult answer =
        Channel.Ask(kReadParametersCommand + ParamOffset(start, i), Ticks{10});
    const int32_t n = std::min(kBlock, count - i);
    if (!answer.Answered() || !HoldsHexBytes(answer.line, n)) {
      ok = false;
      break;
    }
    for (int32_t j = 0; j < n; ++j) buffer[i + j] = static_cast<char>(DecodeByte(answer.line, j));
  }
  return Finish(*this, ok, true);
}

bool TGlb::WriteParameterBlock(int32_t start, int32_t count, const QByteArray& data) {
  // Bytes the caller did not supply are not invented, and a second pass over
  // the memory would overwrite what this call wrote first.
  if (count > kParamSize || count > data.size()) return false;
  const PortLease lease = Port.TryAcquire(PortUse::Transfer);
  if (!lease) return false;
  Begin(*this, count, PortHolder::Parameters);
  Text area;
  if (!RunPreamble(*this, Preamble::WriteParameters, area)) return Finish(*this, false, true);

  bool ok = true;
  for (int32_t i = 0; i < count; i += kBlock) {
    Step(*this, i);
    const int32_t n = std::min(kBlock, count - i);
    if (!Ask(*this, kWriteParamDataCommand + EncodeBytes(data, i, n), 10)) ok = false;
    if (!AskTwo(*this, kWriteParametersCommand + ParamOffset(start, i), 10)) ok = false;
    if (!Ask(*this, kStoreParametersCommand, 10)) ok = false;
  }
  return Finish(*this, ok, true);
}
