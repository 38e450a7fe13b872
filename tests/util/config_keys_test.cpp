// The keys of Setup720.INI and the settings store: their spelling, section,
// default and round trip through the files.
#include <gtest/gtest.h>

#include <variant>

#include "test_support.h"
#include "util/config_keys.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

using AnyKey = std::variant<config::TextKey, config::IntKey, config::BoolKey>;

// Every kind of key read and written as the text the file holds.
Text LoadText(const IniFile& ini, const AnyKey& key) {
  // Ints come back as decimal text and bools as "1" or "0", so one table can compare all three
  // kinds of key.
  if (const auto* k = std::get_if<config::TextKey>(&key)) return config::Load(ini, *k);
  if (const auto* k = std::get_if<config::IntKey>(&key)) return Text::number(config::Load(ini, *k));
  return config::Load(ini, std::get<config::BoolKey>(key)) ? "1" : "0";
}

// The reverse of LoadText: int keys take toInt(), and a bool key is true only for "1".
void SaveText(IniFile& ini, const AnyKey& key, const Text& value) {
  if (const auto* k = std::get_if<config::TextKey>(&key)) config::Save(ini, *k, value);
  else if (const auto* k = std::get_if<config::IntKey>(&key)) config::Save(ini, *k, value.toInt());
  else config::Save(ini, std::get<config::BoolKey>(key), value == "1");
}

TEST(ConfigKeys, IniKeysKeepSpellingDefaultAndValue) {
  const struct {
    AnyKey key;
    const char* section;
    const char* name;
    Text def;
    Text value;
  } cases[] = {
      {config::kLanguage, "setup720", "language", "", "DEUTSCH"},
      {config::kComport, "KONFIG", "Comport", "1", "7"},
      {config::kAutoCom, "KONFIG", "AutoCom", "0", "1"},
      {config::kDisclaim, "Main", "Disclaim", "0", "1"},
      {config::kHexFileName, "KONFIG", "HexFileName", "orx720NT.h20", "orx720nt_1_05.h20"},
      {config::kHexFile, "KONFIG", "HexFile", "", "/fw/orx720nt.h20"},
      {config::kBinFile, "KONFIG", "BinFile", "", "/fw/orx720nt.bin"},
      {config::kUserFile, "KONFIG", "UserFile", "", "/fw/Userorx720nt.bin"},
      {config::kTypeList, "KONFIG", "Typliste", "Typlist.txt", "Kunde.txt"},
      {config::kInitDir, "KONFIG", "InitDir", "", "/daten/"},
      {config::kHexInitDir, "KONFIG", "HexInitDir", "", "/fw/"},
      {config::kMapFile, "KONFIG", "MAPFILE", "", "/map/a.map"},
      {config::kRecordTarget, "KONFIG", "RecordTarget", "", "postgresql://line@db:5432/records"},
      {config::kRegion, "KONFIG", "Region", "0", "3"},
      {config::kLanguageFile, "Main", "Languagefile", "", "ENG_SETUP720.LNG"},
      {config::kLanguageName, "Main", "Language", "", "ENGLISH"},
  };
  TempDir dir;
  // Each key gets its own file, so the byte check sees exactly one section and one line. Example:
  // kComport saved as 7 gives "[KONFIG]\r\nComport=7\r\n".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.File(QString::fromLatin1(c.name) + ".INI");
    EXPECT_EQ(LoadText(IniFile(path), c.key), c.def);
    IniFile ini(path);
    SaveText(ini, c.key, c.value);
    ASSERT_TRUE(ini.UpdateFile());
    QByteArray data;
    ASSERT_TRUE(ReadWholeFile(path, &data));
    EXPECT_EQ(data, QByteArray("[") + c.section + "]\r\n" + c.name + "=" + c.value + "\r\n");
    EXPECT_EQ(LoadText(IniFile(path), c.key), c.value);
  }
}

TEST(ConfigKeys, TypeListReadsTheOlderSpelling) {
  // The text is passed in directly. The lower-case "konfig" section and the older "TypListe" name
  // are still read as the type list.
  const IniFile ini("unused", "[konfig]\r\nTypListe=Alt.txt\r\n");
  EXPECT_EQ(config::Load(ini, config::kTypeList), "Alt.txt");
}

TEST(ConfigKeys, FileSettingsDefaultToTheDataFolderAndRoundTrip) {
  // With nothing stored, both folders fall back to the data folder passed in, and the port to 1.
  const config::FileSettings empty = config::LoadFileSettings(IniFile("unused", {}), "/daten/");
  EXPECT_EQ(empty.comPort, 1);
  EXPECT_EQ(empty.hexFileName, "orx720NT.h20");
  EXPECT_EQ(empty.typeList, "Typlist.txt");
  EXPECT_EQ(empty.initDir, "/daten/");
  EXPECT_EQ(empty.hexInitDir, "/daten/");
  EXPECT_TRUE(empty.hexFile.isEmpty() && empty.binFile.isEmpty() && empty.mapFile.isEmpty());
  EXPECT_FALSE(empty.autoCom);

  config::FileSettings s;
  s.comPort = 4;
  s.hexFile = QString::fromUtf8("/fw/Müller/orx720nt.h20");
  s.binFile = "/fw/orx720nt.bin";
  s.userFile = "/fw/userorx720nt.bin";
  s.typeList = "Kunde.txt";
  s.initDir = "/typen/";
  s.hexFileName = "orx720nt.h20";
  s.hexInitDir = "/fw/";
  s.mapFile = "/map/a.map";
  s.autoCom = true;
  TempDir dir;
  IniFile ini(dir.File("Setup720.INI"));
  config::SaveFileSettings(ini, s);
  ASSERT_TRUE(ini.UpdateFile());
  // The "/x/" fallback must not appear, since every value was stored; the non-ASCII folder name
  // must survive the round trip.
  const config::FileSettings back = config::LoadFileSettings(IniFile(dir.File("Setup720.INI")), "/x/");
  EXPECT_EQ(back.comPort, 4);
  EXPECT_EQ(back.hexFile, s.hexFile);
  EXPECT_EQ(back.binFile, s.binFile);
  EXPECT_EQ(back.userFile, s.userFile);
  EXPECT_EQ(back.typeList, s.typeList);
  EXPECT_EQ(back.initDir, s.initDir);
  EXPECT_EQ(back.hexFileName, s.hexFileName);
  EXPECT_EQ(back.hexInitDir, s.hexInitDir);
  EXPECT_EQ(back.mapFile, s.mapFile);
  EXPECT_TRUE(back.autoCom);
}

TEST(ConfigKeys, StoreValuesAndTheReset) {
  const struct {
    config::StoreValue value;
    const char* key;
    const char* name;
  } cases[] = {
      {config::kStoredLevel, "Software\\ORX\\Setup720\\keyf", "FID"},
      {config::kLoadProgId, "Software\\ORX\\Setup720\\loadprog", "ID"},
      {config::kLanguageItem, "Software\\ORX\\Setup720\\lang", "Set"},
  };
  TempDir dir;
  SettingsStore store(dir.File("registry.ini"));
  for (const auto& c : cases) {
    // A missing store value reads back empty.
    EXPECT_EQ(config::Load(store, c.value), "") << c.name;
    ASSERT_TRUE(config::Save(store, c.value, Text(c.name) + "-wert"));
    EXPECT_EQ(store.ReadString(c.key, c.name), Text(c.name) + "-wert");
  }
  // The reset drops the placements below the root and keeps the three values;
  // a missing one comes back empty.
  ASSERT_TRUE(store.WriteString(config::kMainPlacement.key + Text("\\") + config::kMainPlacement.subkey,
                                config::kPlacementNormPos, "1,2,3,4"));
  // Deleting the loadprog ID first shows that the reset recreates a missing value, empty, while
  // keeping the other two values.
  ASSERT_TRUE(store.DeleteValue(config::kLoadProgId.key, config::kLoadProgId.name));
  ASSERT_TRUE(config::ResetStore(store));
  EXPECT_FALSE(store.KeyExists("Software\\ORX\\Setup720\\Main"));
  EXPECT_EQ(config::Load(store, config::kStoredLevel), "FID-wert");
  EXPECT_EQ(config::Load(store, config::kLanguageItem), "Set-wert");
  EXPECT_TRUE(store.ValueExists(config::kLoadProgId.key, config::kLoadProgId.name));
  EXPECT_EQ(config::Load(store, config::kLoadProgId), "");
}

}  // namespace
