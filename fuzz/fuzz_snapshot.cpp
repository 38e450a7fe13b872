// The instrument snapshot file (".s720"): JSON with hex areas, read back the
// same after it was written.
#include "editors/snapshot.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SnapshotParse parsed = ParseSnapshot(FuzzText(data, size));
  if (!parsed.snapshot) {
    FUZZ_CHECK(!parsed.error.isEmpty());
    return 0;
  }
  const Snapshot& s = *parsed.snapshot;
  FUZZ_CHECK(s.Params.size() == 256 && s.PrinterImage.size() == 256);
  FUZZ_CHECK(s.Language.Current >= -1 && s.Language.Current < static_cast<int32_t>(s.Language.Names.size()));
  // What is written reads back with its hash good and nothing different,
  // and writing that again gives the same file.
  const QByteArray file = SnapshotFileBytes(s);
  const SnapshotParse again = ParseSnapshot(file);
  FUZZ_CHECK(again.snapshot.has_value());
  FUZZ_CHECK(again.hashMatches);
  FUZZ_CHECK(DiffSnapshots(s, *again.snapshot).empty());
  FUZZ_CHECK(SnapshotFileBytes(*again.snapshot) == file);
  return 0;
}
