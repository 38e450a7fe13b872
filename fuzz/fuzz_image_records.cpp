// Program image lines -> the bytes sent for each record, record checksums,
// and the check an image must pass before anything is sent.
#include <algorithm>

#include "fuzz_support.h"
#include "upload/image_files.h"
#include "util/helpers.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void CheckLine(const Text& line) {
  const QByteArray binary = RecordBinary(line);
  FUZZ_CHECK(binary.size() == 1 + line.size() / 2);
  FUZZ_CHECK(binary[0] == ':');

  const Text hex = line.mid(1);
  const Text sum = RecordChecksum(hex);
  FUZZ_CHECK(sum.size() == 2 && IsHexDigit(sum[0]) && IsHexDigit(sum[1]));
  // A well-formed record with its checksum appended sums to zero.
  if (hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), IsHexDigit)) {
    FUZZ_CHECK(RecordChecksum(hex + sum) == "00");
    uint8_t total = 0;
    for (qsizetype i = 1; i < binary.size(); ++i) total = static_cast<uint8_t>(total + binary[i]);
    FUZZ_CHECK(HexByte(static_cast<uint8_t>(-total)) == sum);
  }
}

// An image the check passes is what the bootloader can take: every line with
// text is a record whose bytes add up to zero, the last one the end record.
void CheckImage(const UploadList& lines) {
  const HexCheck check = CheckProgramImage(lines);
  FUZZ_CHECK(check.line >= (check.fault == HexFault::None ? 0 : 1));
  FUZZ_CHECK(check.line <= std::max<qsizetype>(lines.size(), 1));
  if (check.fault != HexFault::None) return;
  Text last;
  for (const Text& line : lines) {
    if (!HasText(line)) continue;
    FUZZ_CHECK(line.size() >= 11 && line[0] == ':' && line.size() % 2 == 1);
    FUZZ_CHECK(std::all_of(line.begin() + 1, line.end(), IsHexDigit));
    FUZZ_CHECK(RecordChecksum(line.mid(1)) == "00");
    const QByteArray binary = RecordBinary(line);
    FUZZ_CHECK(static_cast<uint8_t>(binary[1]) == binary.size() - 6);
    FUZZ_CHECK(static_cast<uint8_t>(binary[4]) <= 5);
    last = line;
  }
  FUZZ_CHECK(RecordBinary(last).at(4) == 1);
  // Blank lines after the end do not change the verdict.
  FUZZ_CHECK(CheckProgramImage(lines + UploadList{"", "  "}).fault == HexFault::None);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text input = FuzzText(data, size);
  const UploadList lines = SplitLines(input);
  for (const Text& line : lines) CheckLine(line);
  CheckLine(input);
  CheckImage(lines);
  return 0;
}
