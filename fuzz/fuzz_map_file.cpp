// The firmware's linker map file (link map viewer).
#include "devtools/map_analysis.h"
#include "fuzz_support.h"

// Only the shared core application is set up, with message boxes answered "no".
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<Text> lines = MapFileLines(FuzzText(data, size));
  const MapAnalysis analysis = AnalyseMap(lines);
  // The analysis always holds one group for each entry of kSymbolGroups, and no more sections than
  // the input has lines.
  FUZZ_CHECK(analysis.Groups.size() == std::size(kSymbolGroups));
  FUZZ_CHECK(analysis.Sections.size() <= lines.size());
  for (const MapSection& section : analysis.Sections) {
    // Section names are at most seven characters; SectionOwner runs on each of them only to
    // exercise it.
    FUZZ_CHECK(section.Name.size() <= 7);
    SectionOwner(section.Name);
  }
  const std::vector<Text> condensed = MapReport(analysis, MapReportMode::Condensed);
  const std::vector<Text> details = MapReport(analysis, MapReportMode::Details);
  // The details report has exactly one more line per section than the condensed one.
  FUZZ_CHECK(details.size() == condensed.size() + analysis.Sections.size());
  return 0;
}
