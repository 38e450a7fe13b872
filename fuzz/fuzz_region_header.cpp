// The language table at the start of a region file (header formats 3 and 4).
#include "fuzz_support.h"
#include "upload/region_choice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray header = FuzzText(data, size);
  // Bytes past the end read as 0xFF, so a header too short for byte 2 counts as neither format 3
  // nor format 4.
  const auto byteAt = [&](qsizetype i) -> uint8_t {
    return i < header.size() ? static_cast<uint8_t>(header[i]) : 0xFF;
  };
  // A marker entry lets the check below confirm that a failed read leaves the list as it was.
  QList<Text> names{"untouched"};
  const bool ok = RegionLanguages(header, &names);
  const uint8_t format = byteAt(2);
  FUZZ_CHECK(ok == (format == 3 || format == 4));
  if (!ok) {
    FUZZ_CHECK(names == QList<Text>{"untouched"});
    return 0;
  }
  // On success, byte 64 gives the number of names; each name is free of NUL and, if not empty,
  // appears within the first kRegionHeaderSize bytes.
  FUZZ_CHECK(names.size() == byteAt(64));
  for (const Text& name : names) {
    FUZZ_CHECK(!name.contains('\0'));
    FUZZ_CHECK(name.isEmpty() || header.left(kRegionHeaderSize).contains(name));
  }
  return 0;
}
