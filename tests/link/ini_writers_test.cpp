// Every writer of Setup720.INI below the windows leaves a file it could not
// read as it was: it would otherwise replace the other sections with the few
// keys it writes.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "lang/language_file.h"
#include "link/comports.h"
#include "link/configuration.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/files.h"
#include "util/placement.h"
#include "util/settings_store.h"

namespace {

TEST(IniWriters, LeaveAFileTheyCouldNotReadAsItWas) {
  SimRig rig;
  TempDir dir;
  const auto store = InstallGlb(rig, dir);
  const ScopedGlb installed(rig);
  TGlb& g = *rig.glb;
  const QString ini = g.IniPath();
  g.HexFilePath = g.DataDir + "orx720nt.h20";
  QWidget window;
  const struct {
    const char* name;
    std::function<bool()> write;
  } writers[] = {
      {"SaveBaseSettings", [&] { return g.SaveBaseSettings(); }},
      {"SaveConfiguration", [&] { return SaveConfiguration(); }},
      {"RepairConfiguration", [&] { return RepairConfiguration(true); }},
      {"WritePortEntry", [&] { return WritePortEntry(ini, 3, "/dev/ttyS9"); }},
      {"RemovePortEntry", [&] { return RemovePortEntry(ini, 5); }},
      {"WriteLanguageFileSetting", [&] { return WriteLanguageFileSetting(ini, "ENG.LNG"); }},
      {"WriteLanguageSettings", [&] { return WriteLanguageSettings(ini, "ENG.LNG", "ENGLISH"); }},
      {"SavePlacement", [&] { return SavePlacement(&window, ini, "TFormRegion"); }},
  };
  const QByteArray original = "; eigene Notiz\r\n[KONFIG]\r\nComport=2\r\n[PORTS]\r\nCOM5=/dev/ttyUSB0\r\n";
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    // A read that fails although the file is there (an I/O error; for root
    // permissions would not stop the read).
    ASSERT_TRUE(WriteWholeFile(ini, original));
    const ReadFaultHook previous = SetReadFaultHook([&](const QString& p) { return p == ini; });
    EXPECT_FALSE(w.write());
    SetReadFaultHook(previous);
    QByteArray data;
    ASSERT_TRUE(ReadWholeFile(ini, &data));
    EXPECT_EQ(data, original);
    // Once the file reads again, the writer changes it.
    EXPECT_TRUE(w.write());
    ASSERT_TRUE(ReadWholeFile(ini, &data));
    EXPECT_NE(data, original);
    EXPECT_TRUE(data.startsWith("; eigene Notiz\r\n"));
  }
  // A folder where the file should be stays a folder.
  ASSERT_TRUE(QFile::remove(ini));
  ASSERT_TRUE(QDir().mkpath(ini));
  for (const auto& w : writers) {
    EXPECT_FALSE(w.write()) << w.name;
    EXPECT_TRUE(QFileInfo(ini).isDir()) << w.name;
  }
}

}  // namespace
