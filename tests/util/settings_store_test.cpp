/*
 * Tests SettingsStore, a file-backed store of named values under backslash key paths, saved as
 * readable text with [key] lines and quoted "name"="value" lines. The tests check byte-exact round
 * trips through escapes, path matching, tree deletes, and refusal to touch a file it cannot read.
 * They also check rollback when a write fails, building from given bytes, and lenient reading of
 * hand-edited files. Writers take a lock file beside the store, reads see the file as it is now,
 * and separate stores or processes keep each other's values. The last test starts two writer
 * processes against one file at the same time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "test_support.h"
#include "util/files.h"
#include "util/settings_store.h"

namespace {

// EXPECT, since ASSERT cannot be used in a function that returns a value; a failed read gives
// empty bytes.
QByteArray ReadBytes(const QString& path) {
  QByteArray data;
  EXPECT_TRUE(ReadWholeFile(path, &data));
  return data;
}

TEST(SettingsStoreTest, ValuesSurviveAReadOfTheFileByteForByte) {
  TempDir dir;
  const QString path = dir.File("cfg/Setup720/registry.ini");  // folders are created
  const struct {
    Text key;
    Text name;
    Text value;
  } cases[] = {
      {"Software\\ORX\\Setup720\\keyf", "FID", "2"},
      {"Software\\ORX\\Setup720\\lang", "Set", "1 "},  // the blank counts
      {"Software\\ORX\\Setup720\\Main", "NormPos", "10,20,300,400"},
      {"Software\\ORX\\TQN\\Textedit", "Odd", "a\"b\\c\r\nd\te\x01"},
      {"Software\\ORX\\Setup720\\Brennstoffe", "OpenDialog_FileName", "/home/k\xE4the/BRN_1.bin"},
      {"Software\\ORX\\Setup720\\Brennstoffe", "C1", "\x81\x8D\x9D\x80"},
      {"SETUP720\\PROGLISTEN", "", "  leading"},
  };
  {
    // The block destroys this store before the next one is built, so every read below comes from
    // the file on disk.
    SettingsStore store(path);
    for (const auto& c : cases) ASSERT_TRUE(store.WriteString(c.key, c.name, c.value)) << c.name.constData();
  }
  SettingsStore again(path);
  ASSERT_TRUE(again.Readable());
  for (const auto& c : cases) {
    bool found = false;
    EXPECT_EQ(again.ReadString(c.key, c.name, &found), c.value) << c.name.constData();
    EXPECT_TRUE(found) << c.name.constData();
  }
  // Paths are the registry's: no case, outer and doubled separators do not count.
  EXPECT_EQ(again.ReadString("\\software\\orx\\\\SETUP720\\KEYF\\", "fid"), "2");
  bool found = true;
  // A missing value and a missing key both return an empty string, so only found tells them apart
  // from a value that is empty.
  EXPECT_EQ(again.ReadString("Software\\ORX\\Setup720\\keyf", "ID", &found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(again.ReadString("Software\\ORX\\Setup720\\loadprog", "ID", &found), "");
  EXPECT_FALSE(found);

  // Readable text, one line per value, the key paths as they are.
  const QString text = QString::fromUtf8(ReadBytes(path));
  // The text is read as UTF-8; each key line is followed by its values, escaped C-style (quote as
  // \", CR as \r, control byte as \x01). The high byte in the user's path appears as a readable
  // character.
  EXPECT_TRUE(text.contains("[Software\\ORX\\Setup720\\keyf]\n\"FID\"=\"2\"\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\"Set\"=\"1 \"\n"));
  EXPECT_TRUE(text.contains(QString::fromUtf8("k\u00e4the")));
  EXPECT_TRUE(text.contains("\"a\\\"b\\\\c\\r\\nd\\te\\x01\""));
}

TEST(SettingsStoreTest, DeleteKeyRemovesTheTreeBelowItOnly) {
  TempDir dir;
  const QString path = dir.File("registry.ini");
  SettingsStore store(path);
  ASSERT_TRUE(store.WriteString("Software\\ORX\\Setup720\\keyf", "FID", "3"));
  ASSERT_TRUE(store.WriteString("Software\\ORX\\Setup720\\Option", "NormPos", "1,2,3,4"));
  ASSERT_TRUE(store.WriteString("Software\\ORX\\Setup720", "Top", "x"));
  // Its name starts with the deleted key's name, so its survival shows that a delete matches whole
  // path parts only.
  ASSERT_TRUE(store.WriteString("Software\\ORX\\Setup7200", "Near", "kept"));
  ASSERT_TRUE(store.WriteString("Software\\ORX\\ORX720Tools\\ALV", "Flags", "0"));
  EXPECT_TRUE(store.KeyExists("Software\\ORX"));  // only keys below it hold values

  // The leading separator and the different case still hit the same key.
  ASSERT_TRUE(store.DeleteKey("\\Software\\ORX\\setup720"));
  // Both the store that deleted and a fresh one read from the file must agree, so the delete has
  // reached the disk.
  for (const SettingsStore* s : {static_cast<const SettingsStore*>(&store),
                                 static_cast<const SettingsStore*>(new SettingsStore(path))}) {
    EXPECT_FALSE(s->KeyExists("Software\\ORX\\Setup720"));
    EXPECT_FALSE(s->KeyExists("Software\\ORX\\Setup720\\keyf"));
    EXPECT_FALSE(s->ValueExists("Software\\ORX\\Setup720\\Option", "NormPos"));
    EXPECT_EQ(s->ReadString("Software\\ORX\\Setup7200", "Near"), "kept");
    EXPECT_EQ(s->ReadString("Software\\ORX\\ORX720Tools\\ALV", "Flags"), "0");
    if (s != &store) delete s;
  }

  // The reset writes its keys back; an empty key exists too.
  ASSERT_TRUE(store.CreateKey("Software\\ORX\\Setup720\\loadprog"));
  EXPECT_TRUE(SettingsStore(path).KeyExists("Software\\ORX\\Setup720\\loadprog"));
  // Value names also fold case, so "near" removes "Near".
  ASSERT_TRUE(store.DeleteValue("Software\\ORX\\Setup7200", "near"));
  EXPECT_FALSE(SettingsStore(path).ValueExists("Software\\ORX\\Setup7200", "Near"));
}

TEST(SettingsStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
  TempDir dir;
  // A folder where the file should be: there, but not readable as a file
  // (holds for root too, unlike permission bits).
  const QString path = dir.File("registry.ini");
  ASSERT_TRUE(QDir().mkpath(path));
  SettingsStore store(path);
  EXPECT_FALSE(store.Readable());
  EXPECT_FALSE(store.KeyExists("Software"));
  // Every change is refused, and the folder standing in the file's place is left as it is.
  EXPECT_FALSE(store.WriteString("Software\\ORX\\Setup720\\keyf", "FID", "2"));
  EXPECT_FALSE(store.DeleteKey("Software\\ORX\\Setup720"));
  EXPECT_TRUE(QFileInfo(path).isDir());

  // A missing file is an empty, readable store.
  SettingsStore fresh(dir.File("none.ini"));
  EXPECT_TRUE(fresh.Readable());
  EXPECT_FALSE(fresh.KeyExists("Software\\ORX\\Setup720"));
}

TEST(SettingsStoreTest, AFailedWriteLeavesTheStoreAsBefore) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir.File("plain"), "x"));
  SettingsStore store(dir.File("plain/registry.ini"));  // its folder is a file
  EXPECT_FALSE(store.WriteString("Software\\ORX\\Setup720\\keyf", "FID", "2"));
  // After the failed write, memory holds neither the value nor its key, and LastError says why.
  EXPECT_FALSE(store.ValueExists("Software\\ORX\\Setup720\\keyf", "FID"));
  EXPECT_FALSE(store.KeyExists("Software\\ORX\\Setup720"));
  EXPECT_FALSE(store.LastError().isEmpty());
}

TEST(SettingsStoreTest, AWriteThatFailsPartWayKeepsFileAndStore) {
  TempDir dir;
  const QString path = dir.File("registry.ini");
  const Text key = "Software\\ORX\\Setup720\\keyf";
  ASSERT_TRUE(SettingsStore(path).WriteString(key, "FID", "2"));
  const QByteArray old = ReadBytes(path);
  struct Case {
    const char* what;
    std::function<bool(SettingsStore&)> change;
  };
  const std::vector<Case> cases = {
      {"write", [&](SettingsStore& s) { return s.WriteString(key, "FID", "3"); }},
      {"several", [&](SettingsStore& s) { return s.WriteStrings(key, {{"FID", "4"}, {"X", "y"}}); }},
      {"new key", [&](SettingsStore& s) { return s.CreateKey("Software\\Neu"); }},
      {"delete value", [&](SettingsStore& s) { return s.DeleteValue(key, "FID"); }},
      {"delete key", [&](SettingsStore& s) { return s.DeleteKey("Software"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsStore store(path);
    // With the fault hook set, each kind of change fails once. Afterwards the file keeps its old
    // bytes and the store its old content.
    SetWriteFaultHook([](const QString&) { return qint64{6}; });
    EXPECT_FALSE(c.change(store));
    SetWriteFaultHook({});
    EXPECT_FALSE(store.LastError().isEmpty());
    EXPECT_EQ(ReadBytes(path), old);
    // The store still holds what the file holds, and the next write works.
    EXPECT_EQ(store.ReadString(key, "FID"), "2");
    EXPECT_EQ(store.ValueNames(key), QList<Text>{"FID"});
    EXPECT_FALSE(store.KeyExists("Software\\Neu"));
    // The same change then succeeds, and the old bytes are written back so the next case starts
    // from the same file.
    EXPECT_TRUE(c.change(store));
    EXPECT_NE(ReadBytes(path), old);
    ASSERT_TRUE(WriteWholeFile(path, old));
  }
}

TEST(SettingsStoreTest, FromBytesReadsAsTheFileWouldAndWritesToItsPath) {
  TempDir dir;
  const QByteArray data = "[Software\\ORX\\Setup720\\keyf]\r\n\"FID\"=\"2\"\nplain = x \r\n[]\n";
  const QString path = dir.File("registry.ini");
  ASSERT_TRUE(WriteWholeFile(path, "[Fremd]\n\"f\"=\"1\"\n"));  // not read
  // The given bytes are parsed instead of the file, and an unquoted "plain = x" line is accepted
  // with its blanks trimmed. The first write saves the parsed content plus the change, replacing
  // the file that was there.
  SettingsStore store(path, data);
  EXPECT_TRUE(store.Readable());
  EXPECT_FALSE(store.KeyExists("Fremd"));
  EXPECT_EQ(store.ValueNames("software\\orx\\setup720\\keyf"), (QList<Text>{"FID", "plain"}));
  EXPECT_EQ(store.ReadString("Software\\ORX\\Setup720\\keyf", "plain"), "x");
  ASSERT_TRUE(store.WriteString("Software\\ORX\\Setup720\\lang", "Set", "1"));
  SettingsStore again(path);
  EXPECT_FALSE(again.KeyExists("Fremd"));
  EXPECT_EQ(again.ReadString("Software\\ORX\\Setup720\\keyf", "FID"), "2");
  EXPECT_EQ(again.ReadString("Software\\ORX\\Setup720\\lang", "Set"), "1");
}

TEST(SettingsStoreTest, HandEditedFilesReadLeniently) {
  TempDir dir;
  const QString path = dir.File("registry.ini");
  // Lines before any section and lines without '=' are ignored, and an unclosed quote runs to the
  // line end. An unknown escape keeps its letter, and "\x" needs two hex digits or is kept as
  // plain text. Integers are trimmed before parsing, and a name repeated in any case keeps the
  // later value.
  ASSERT_TRUE(WriteWholeFile(path,
                             "orphan=1\r\n"
                             "; comment\r\n"
                             "[Software\\ORX\\Setup720\\keyf]\r\n"
                             "FID = 2\r\n"
                             "garbage line\r\n"
                             "\"Open\"=\"no end\r\n"
                             "\"Esc\"=\"\\q\\x4\\xZZ\\x41\"\r\n"
                             "\"Int\"=\" 17 \"\r\n"
                             "[Software\\ORX\\Setup720\\lang]\n"
                             "\"Set\"=\"1\"\n"
                             "\"set\"=\"0\"\n"
                             "[]\n"
                             "[unclosed\n"));
  SettingsStore store(path);
  EXPECT_EQ(store.ReadString("Software\\ORX\\Setup720\\keyf", "FID"), "2");
  EXPECT_EQ(store.ReadString("Software\\ORX\\Setup720\\keyf", "Open"), "no end");
  EXPECT_EQ(store.ReadString("Software\\ORX\\Setup720\\keyf", "Esc"), "qx4xZZA");
  EXPECT_EQ(store.ReadInteger("Software\\ORX\\Setup720\\keyf", "Int", -1), 17);
  EXPECT_EQ(store.ReadInteger("Software\\ORX\\Setup720\\keyf", "Open", -1), -1);
  EXPECT_EQ(store.ReadString("Software\\ORX\\Setup720\\lang", "Set"), "0");  // the later one
  // An orphan line before the first section is not filed under the empty key.
  EXPECT_FALSE(store.ValueExists("", "orphan"));
  EXPECT_EQ(store.ValueNames("Software\\ORX\\Setup720\\keyf"),
            (QList<Text>{"FID", "Open", "Esc", "Int"}));
}

TEST(SettingsStoreTest, WritersKeepEachOthersValues) {
  TempDir dir;
  const QString path = dir.File("registry.ini");
  const Text level = "Software\\ORX\\Setup720\\keyf";
  const Text language = "Software\\ORX\\Setup720\\lang";
  const Text main = "Software\\ORX\\Setup720\\Main";
  SettingsStore first(path);
  ASSERT_TRUE(first.WriteString(main, "NormPos", "0,0,10,10"));
  EXPECT_EQ(first.ReadString(main, "NormPos"), "0,0,10,10");  // the first one has read the file

  // A second writer (another process, or the technician's editor) between
  // the first one's read and its next write.
  SettingsStore second(path);
  ASSERT_TRUE(second.WriteString(level, "FID", "2"));
  // Appending to the file directly works like a hand edit that neither store knows of.
  ASSERT_TRUE(WriteWholeFile(path, ReadBytes(path) + "[" + language + "]\n\"Set\"=\"1\"\n"));
  EXPECT_EQ(first.ReadString(level, "FID"), "2") << "reads see the file as it is now";
  // This write must merge with the file as it is now, not with the first store's older content, so
  // FID and Set survive.
  ASSERT_TRUE(first.WriteString(main, "NormPos", "1,2,3,4"));

  for (const SettingsStore* s : {static_cast<const SettingsStore*>(&first),
                                 static_cast<const SettingsStore*>(&second)}) {
    EXPECT_EQ(s->ReadString(level, "FID"), "2");
    EXPECT_EQ(s->ReadString(language, "Set"), "1");
    EXPECT_EQ(s->ReadString(main, "NormPos"), "1,2,3,4");
  }

  // A delete takes its own tree only, as it is on disk when it runs.
  ASSERT_TRUE(second.WriteString("Software\\ORX\\ORX720Tools\\ALV", "Flags", "0"));
  ASSERT_TRUE(first.DeleteValue(language, "Set"));
  ASSERT_TRUE(first.DeleteKey(main));
  const SettingsStore after(path);
  EXPECT_EQ(after.ReadString("Software\\ORX\\ORX720Tools\\ALV", "Flags"), "0");
  EXPECT_EQ(after.ReadString(level, "FID"), "2");
  EXPECT_FALSE(after.ValueExists(language, "Set"));
  EXPECT_FALSE(after.KeyExists(main));
}

TEST(SettingsStoreTest, AWriterThatHoldsTheLockTooLongFailsTheWriteNotTheProgram) {
  TempDir dir;
  const QString path = dir.File("registry.ini");
  SettingsStore store(path);
  ASSERT_TRUE(store.WriteString("Software\\ORX\\Setup720\\keyf", "FID", "1"));
  const QByteArray before = ReadBytes(path);

  // A stopped writer: its own open of the lock file, locked and never let go.
  const int held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // Shortened so the refused write returns quickly; the normal wait is set back at the end.
  SettingsStore::SetLockWait(60);
  EXPECT_FALSE(store.WriteString("Software\\ORX\\Setup720\\keyf", "FID", "3"));
  EXPECT_TRUE(store.LastError().contains("another writer")) << store.LastError().toStdString();
  // When the lock cannot be had, neither the file nor memory changes.
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(store.ReadString("Software\\ORX\\Setup720\\keyf", "FID"), "1");

  ::close(held);
  // With the descriptor closed the lock is free again and the same write succeeds.
  EXPECT_TRUE(store.WriteString("Software\\ORX\\Setup720\\keyf", "FID", "3"));
  SettingsStore::SetLockWait(30000);
}

TEST(SettingsStoreTest, AnEditInPlaceRightAfterAReadIsSeen) {
  // Same size, and most likely the same file time as the read before it:
  // only a copy that is never trusted that soon sees it.
  TempDir dir;
  const QString path = dir.File("registry.ini");
  const Text level = "Software\\ORX\\Setup720\\keyf";
  SettingsStore store(path);
  ASSERT_TRUE(store.WriteString(level, "FID", "1"));
  ASSERT_EQ(store.ReadString(level, "FID"), "1");
  QByteArray data = ReadBytes(path);
  ASSERT_TRUE(data.contains("\"FID\"=\"1\""));
  data.replace("\"FID\"=\"1\"", "\"FID\"=\"3\"");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));  // the same file, not a new one
  ASSERT_EQ(file.write(data), data.size());
  file.close();
  // The store must notice the new content even though the file's size is unchanged.
  EXPECT_EQ(store.ReadString(level, "FID"), "3");
}

TEST(SettingsStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  // In memory where there is a memory file system: the writers wait for
  // each other, not for the disk.
  QTemporaryDir dir(QFileInfo("/dev/shm").isWritable() ? "/dev/shm/s720test-XXXXXX"
                                                        : QDir::tempPath() + "/s720test-XXXXXX");
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("registry.ini");
  // Judging by the checks below, each helper writes kCount values named by its prefix and number
  // into one key. With no lost update, the key ends with 2 * kCount names, each holding its
  // number.
  constexpr int kCount = 200;
  QProcess a;
  QProcess b;
  a.start(SETUP720_STORE_WRITER_PATH, {path, "a", QString::number(kCount)});
  b.start(SETUP720_STORE_WRITER_PATH, {path, "b", QString::number(kCount)});
  for (QProcess* p : {&a, &b}) {
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    // The helper's error output is printed on failure to show why it stopped.
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  }
  const SettingsStore store(path);
  const Text key = "Software\\ORX\\Setup720\\Parallel";
  EXPECT_EQ(store.ValueNames(key).size(), 2 * kCount);
  int missing = 0;
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kCount; ++i)
      if (store.ReadString(key, prefix + Text::number(i)) != Text::number(i)) ++missing;
  EXPECT_EQ(missing, 0);
}

}  // namespace
