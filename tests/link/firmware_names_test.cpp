// The firmware file names as the port configuration finds them on disk: the
// same any-case rule the upload's data file lookup follows.
#include <gtest/gtest.h>

#include <QDir>

#include "link/firmware_names.h"
#include "test_support.h"
#include "util/files.h"

namespace {

TEST(FirmwareNames, NameOnDiskInAnyCase) {
  TempDir dir;
  for (const char* name : {"orx720NT.h20", "ORX720NT.BIN", "c.bin", "C.BIN", ".Hidden.bin"})
    ASSERT_TRUE(WriteWholeFile(dir.File(name), "x"));
  ASSERT_TRUE(QDir(dir.Path()).mkdir("userorx720nt.bin"));  // a folder is no firmware file
  const QString base = dir.Path() + "/";
  const struct {
    QString wanted;
    QString onDisk;  // empty: none
    QStringList anyCase;
  } cases[] = {
      {"orx720nt.h20", "orx720NT.h20", {"orx720NT.h20"}},
      {"orx720NT.h20", "orx720NT.h20", {"orx720NT.h20"}},
      {"orx720nt.bin", "ORX720NT.BIN", {"ORX720NT.BIN"}},
      {"c.bin", "c.bin", {"C.BIN", "c.bin"}},  // the exact name first
      {"C.bin", "C.BIN", {"C.BIN", "c.bin"}},  // else the first by name
      {".hidden.BIN", ".Hidden.bin", {".Hidden.bin"}},
      {"USERorx720nt.bin", "", {}},
      {"fehlt.h20", "", {}},
      {"sub/orx720nt.h20", "", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted.toStdString());
    EXPECT_EQ(NameOnDisk(base, c.wanted), c.onDisk);
    EXPECT_EQ(PathOnDisk(base, c.wanted), base + (c.onDisk.isEmpty() ? c.wanted : c.onDisk));
    if (!c.wanted.contains(u'/')) EXPECT_EQ(FilesNamedAnyCase(base, c.wanted), c.anyCase);
  }
}

}  // namespace
