// The region choice is kept for the run even where Setup720.INI cannot be
// read; the file itself is then left as it was.
#include <gtest/gtest.h>

#include "sim_rig.h"
#include "test_support.h"
#include "upload/region_window.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

TEST(RegionChoice, AnUnreadableIniFileStaysAsItWas) {
  SimRig rig;
  TempDir dir;
  const auto store = InstallGlb(rig, dir);
  const ScopedGlb installed(rig);
  TGlb& g = *rig.glb;
  g.HexFileDir = g.DataDir;
  const QString ini = g.IniPath();
  const QByteArray original = "[KONFIG]\r\nRegion=1\r\nHexFile=/fw/a.h20\r\n";
  ASSERT_TRUE(WriteWholeFile(ini, original));
  const QStringList candidates{"ORX720NT_DE.bin", "ORX720NT_GB.bin", "ORX720NT_PL.bin"};

  const ReadFaultHook previous = SetReadFaultHook([&](const QString& p) { return p == ini; });
  EXPECT_TRUE(ApplyRegionChoice(candidates, 2));
  SetReadFaultHook(previous);
  EXPECT_EQ(g.BinFilePath, g.DataDir + "ORX720NT_PL.bin");
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(ini, &data));
  EXPECT_EQ(data, original);

  EXPECT_TRUE(ApplyRegionChoice(candidates, 2));
  EXPECT_EQ(IniFile(ini).ReadInteger("KONFIG", "Region", -1), 2);
  EXPECT_EQ(IniFile(ini).ReadString("KONFIG", "HexFile", ""), "/fw/a.h20");
}

}  // namespace
