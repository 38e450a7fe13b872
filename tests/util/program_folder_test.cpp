// Where the program keeps its folder, and how an installed program's own
// folder is filled from the shipped files.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "test_support.h"
#include "util/files.h"
#include "util/program_folder.h"

namespace {

// Writes a file, creating its folders, then dates it so tests can set up shipped and user copies
// of a known age. QFile must be open for setFileTime to work.
void Put(const QString& path, const QByteArray& data, const QDateTime& time) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  ASSERT_TRUE(WriteWholeFile(path, data));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// An unreadable file reads as "<missing>", so an absent copy shows plainly in a failed comparison.
QByteArray Read(const QString& path) {
  QByteArray data;
  return ReadWholeFile(path, &data) ? data : QByteArray("<missing>");
}

TEST(ProgramFolder, Choice) {
  TempDir dir;
  const QString build = dir.File("build");           // a build tree: writable, nothing shipped
  const QString prefix = dir.File("usr");            // an installed program
  ASSERT_TRUE(QDir().mkpath(build));
  ASSERT_TRUE(QDir().mkpath(prefix + "/bin"));
  ASSERT_TRUE(QDir().mkpath(prefix + "/share/setup720"));
  const QString user = dir.File("data");

  struct Case {
    const char* what;
    ProgramFolderPlace place;
    QString folder;
    QString shipped;
  };
  // Going by the cases: a set home folder wins, with '/' added. A writable program folder with
  // nothing shipped beside it is kept. A program folder with share/setup720 next to its parent
  // points to a Setup720 folder in the user's data folder, with share as the copy source. A
  // program folder that does not exist falls back to the user's folder with nothing to copy.
  const Case cases[] = {
      {"SETUP720_HOME wins", {dir.File("home"), prefix + "/bin", user}, dir.File("home") + "/", {}},
      {"a build tree keeps its folder", {{}, build, user}, build + "/", {}},
      {"installed: the user's own folder, filled from share",
       {{}, prefix + "/bin", user}, user + "/Setup720/", prefix + "/share/setup720"},
      {"a folder that does not exist cannot be written",
       {{}, dir.File("gone"), user}, user + "/Setup720/", {}},
  };
  for (const Case& c : cases) {
    const ProgramFolderChoice choice = ChooseProgramFolder(c.place);
    EXPECT_EQ(choice.folder, c.folder) << c.what;
    EXPECT_EQ(choice.shipped, c.shipped) << c.what;
  }
}

TEST(ProgramFolder, FillCopiesWhatIsMissingOrOlderAndKeepsNewerCopies) {
  TempDir dir;
  const QString shipped = dir.File("share");
  const QString folder = dir.File("user/Setup720/");
  // Ten days back, so user copies can be dated before or after the release and still be older than
  // now.
  const QDateTime release = QDateTime::currentDateTime().addDays(-10);
  Put(shipped + "/DEU_SETUP720.LNG", "shipped de", release);
  Put(shipped + "/ENG_SETUP720.LNG", "shipped en", release);
  Put(shipped + "/Hilfe/Setup720.htm", "help", release);
  Put(shipped + "/Hilfe/bilder/main.png", "png", release);
  Put(shipped + "/Readme.txt", "readme 1.4", release);
  // The user's folder from an earlier release: an edited language file
  // (newer than this release) and an old readme.
  Put(folder + "ENG_SETUP720.LNG", "edited en", release.addDays(3));
  Put(folder + "Readme.txt", "readme 1.3", release.addDays(-100));

  // Missing files are copied, subfolders included; the older readme is replaced, and the language
  // file edited after the release is kept.
  EXPECT_TRUE(FillProgramFolder(folder, shipped));
  EXPECT_EQ(Read(folder + "DEU_SETUP720.LNG"), "shipped de");
  EXPECT_EQ(Read(folder + "ENG_SETUP720.LNG"), "edited en");
  EXPECT_EQ(Read(folder + "Hilfe/Setup720.htm"), "help");
  EXPECT_EQ(Read(folder + "Hilfe/bilder/main.png"), "png");
  EXPECT_EQ(Read(folder + "Readme.txt"), "readme 1.4");

  // A second start copies nothing again: the user's later edit stays.
  Put(folder + "DEU_SETUP720.LNG", "edited de", QDateTime::currentDateTime());
  EXPECT_TRUE(FillProgramFolder(folder, shipped));
  EXPECT_EQ(Read(folder + "DEU_SETUP720.LNG"), "edited de");
}

}  // namespace
