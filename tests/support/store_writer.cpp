// The other process of the settings store's parallel-writers test: writes
// COUNT values PREFIX0..PREFIXn into the store at PATH, one write each.
//
//   test_store_writer PATH PREFIX COUNT
#include <cstdio>
#include <cstdlib>

#include "util/settings_store.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: test_store_writer PATH PREFIX COUNT\n");
    return 2;
  }
  SettingsStore store(QString::fromLocal8Bit(argv[1]));
  const Text prefix = argv[2];
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    if (!store.WriteString("Software\\ORX\\Setup720\\Parallel", prefix + Text::number(i), Text::number(i))) {
      std::fprintf(stderr, "write %d: %s\n", i, store.LastError().toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
