// The language region choice: the header of the region files and the dialog,
// run through the modal hook.
#include "upload/region_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "link/glb.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/placement.h"

namespace {

// A region file with a language table of the given format; names are put
// after the table, each ended by a zero byte.
QByteArray RegionFile(int format, const QList<Text>& names, int size = 1024) {
  // RegionFile builds the layout that RegionLanguages reads: byte 2 holds the format, byte 64 the
  // count, and each table entry starts with a low-then-high 16-bit offset to a zero-ended name.
  // Names are packed from byte 400. Example: format 3 with {"Deutsch", "English"} writes 400
  // (0x90, 0x01) at 67, "Deutsch\0" at 400..407, and 408 at 71.
  QByteArray data(size, '\0');
  data[2] = static_cast<char>(format);
  data[64] = static_cast<char>(names.size());
  // Only format 4 gets the table at 70 with 6-byte entries. Every other format, 5 included, gets
  // the 4-byte layout at 67.
  const int start = format == 4 ? 70 : 67;
  const int entry = format == 4 ? 6 : 4;
  int pos = 400;
  for (int i = 0; i < names.size(); ++i) {
    data[start + i * entry] = static_cast<char>(pos & 0xFF);
    data[start + i * entry + 1] = static_cast<char>(pos >> 8);
    // The replacement is the same length as the bytes it covers, so the array keeps `size` bytes
    // as long as the name fits before the end.
    data.replace(pos, names[i].size() + 1, names[i] + '\0');
    pos += static_cast<int>(names[i].size()) + 1;
  }
  return data;
}

// Collects the row texts of a list widget in display order, so whole lists can be compared in one
// step.
QStringList Items(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

TEST(RegionHeader, LanguageNames) {
  // A hand-built format 4 header that checks the RegionFile layout independently. The first entry
  // at 70 points to 200, and the second at 76 (70 + 6) points to 0x0110.
  QByteArray format4(300, '\0');
  format4[2] = 4;
  format4[64] = 2;
  format4[70] = char(200);  // first name at 200
  format4[76] = char(0x10);  // second at 0x110 = 272
  format4[77] = char(0x01);
  // The "x" after the zero byte checks that reading stops at the terminator.
  format4.replace(200, 9, "Deutsch\0x", 9);
  format4.replace(272, 8, "English\0", 8);

  // The expected names show that a leading empty name stays empty, while a later empty name takes
  // the name before it.
  QByteArray emptyNames = RegionFile(3, {"", "Dansk", ""});
  QByteArray unterminated = RegionFile(3, {"Suomi"});
  // Truncating to 403 keeps only bytes 400..402 of "Suomi", so the read must stop at the end of
  // the data and yield "Suo".
  unterminated.truncate(403);  // the name runs to the end of the data
  QByteArray pastEnd = RegionFile(3, {"Norsk", "x"});
  // The second offset becomes 0xFFF0, far past the 1024 bytes, and the expectation shows it falls
  // back to the name before it.
  pastEnd[67 + 4] = char(0xF0);  // the second name lies beyond the data
  pastEnd[67 + 5] = char(0xFF);
  // With only 66 bytes, the whole table at 67 lies past the end. All 255 entries come back empty,
  // because the first has nothing to repeat.
  QByteArray tableOffData(66, '\0');
  tableOffData[2] = 3;
  tableOffData[64] = char(255);  // every entry beyond the data

  struct Case {
    const char* what;
    QByteArray header;
    bool ok;
    QList<Text> names;
  };
  const std::vector<Case> cases = {
      {"format 3", RegionFile(3, {"Deutsch", "Fran\xE7" "ais", "Italiano"}), true,
       {"Deutsch", "Fran\xE7" "ais", "Italiano"}},
      {"format 4, offsets at 70 and 76", format4, true, {"Deutsch", "English"}},
      {"format 4 written by the builder", RegionFile(4, {"Svenska"}), true, {"Svenska"}},
      {"no languages", RegionFile(3, {}), true, {}},
      {"empty names repeat the one before", emptyNames, true, {"", "Dansk", "Dansk"}},
      {"name ends with the data", unterminated, true, {"Suo"}},
      {"name beyond the data", pastEnd, true, {"Norsk", "Norsk"}},
      {"table beyond the data", tableOffData, true, QList<Text>(255, Text())},
      {"format 5", RegionFile(5, {"Deutsch"}), false, {}},
      {"format 0", QByteArray(100, '\0'), false, {}},
      {"empty file", QByteArray(), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Seeding the list shows two things: a false result leaves it untouched, and a true result
    // replaces it rather than appending.
    QList<Text> names = {"unchanged"};
    EXPECT_EQ(RegionLanguages(c.header, &names), c.ok);
    EXPECT_EQ(names, c.ok ? c.names : QList<Text>{"unchanged"});
  }
}

class RegionWindow : public ::testing::Test {
 protected:
  // Both directories point at the temp folder, where the candidates sit beside other.bin. The
  // "/vorher/" bin path tells whether a choice overwrote it.
  void SetUp() override {
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->HexFileDir = dir.Path() + "/";
    rig.glb->HexFileName = "orx720nt.h20";
    rig.glb->BinFilePath = "/vorher/orx720nt.bin";
    ASSERT_TRUE(WriteWholeFile(dir.File("orx720nt_de.bin"), RegionFile(3, {"Deutsch", "English"})));
    ASSERT_TRUE(WriteWholeFile(dir.File("ORX720NT_GB.BIN"), RegionFile(4, {"English", "Espa\xF1ol", "Polski"})));
    ASSERT_TRUE(WriteWholeFile(dir.File("other.bin"), RegionFile(3, {"Nein"})));
    Boxes::Clear();
    // Clearing the recorders means each test sees only the boxes and modals it caused itself.
    Modals::Clear();
  }
  void TearDown() override {
    // FormRegion() hands out one shared dialog, which is deleted after each test.
    delete FormRegion();
  }
  // Writes KONFIG/Region into the file at Glb->IniPath(), the same value the dialog uses to
  // preselect a row.
  void StoreRegion(int32_t value) {
    IniFile ini(Glb->IniPath());
    ini.WriteInteger("KONFIG", "Region", value);
    ASSERT_TRUE(ini.UpdateFile());
  }
  // Returns -1 when the value is missing, so an unwritten Region cannot look like row 0.
  int32_t StoredRegion() const { return IniFile(Glb->IniPath()).ReadInteger("KONFIG", "Region", -1); }

  TempDir dir;
  SimRig rig;
  // Declared after rig, so it is built once rig exists and torn down before it.
  ScopedGlb installed{rig};
};

TEST_F(RegionWindow, StoredRegionIsPreselectedAndOkChoosesIt) {
  // Region 1 names row 1, ORX720NT_GB.BIN. The script reads both lists while the modal is up, then
  // accepts.
  StoreRegion(1);
  QStringList files;
  QStringList languages;
  Modals::OnNext([&](QDialog*) {
    files = Items(FormRegion()->ListBoxRegionMain);
    languages = Items(FormRegion()->ListBoxRegion);
    Click(FormRegion()->BitBtnOK);
  });
  EXPECT_TRUE(FormRegion()->ChooseRegion());
  EXPECT_EQ(Modals::Shown(), std::vector<QString>{"FormRegion"});
  // The prefix test ignores case; other.bin is no candidate.
  EXPECT_EQ(files, (QStringList{"orx720nt_de.bin", "ORX720NT_GB.BIN"}));
  EXPECT_EQ(languages, (QStringList{"English", QString::fromUtf8("Español"), "Polski"}));
  EXPECT_EQ(Glb->BinFilePath, dir.File("ORX720NT_GB.BIN"));
  EXPECT_EQ(StoredRegion(), 1);
  EXPECT_TRUE(Boxes::Shown().empty());
  // The placement is kept in the program-named INI file.
  EXPECT_TRUE(IniFile(ProgramUserIniPath()).ValueExists("TFormRegion", "NormPos"));
}

TEST_F(RegionWindow, StoredRegionBeyondTheListSelectsNothingUntilClicked) {
  // Row 5 does not exist among the two candidates, so nothing is selected and the language list
  // starts empty. Each click loads that file's languages, and OK on row 1 stores 1.
  StoreRegion(5);
  QStringList before;
  QStringList after;
  QStringList afterSecond;
  Modals::OnNext([&](QDialog*) {
    TFormRegion* form = FormRegion();
    EXPECT_TRUE(form->ListBoxRegionMain->selectedItems().isEmpty());
    before = Items(form->ListBoxRegion);
    ClickRow(form->ListBoxRegionMain, 0);
    after = Items(form->ListBoxRegion);
    ClickRow(form->ListBoxRegionMain, 1);
    afterSecond = Items(form->ListBoxRegion);
    Click(form->BitBtnOK);
  });
  EXPECT_TRUE(FormRegion()->ChooseRegion());
  EXPECT_TRUE(before.isEmpty());
  EXPECT_EQ(after, (QStringList{"Deutsch", "English"}));
  EXPECT_EQ(afterSecond, (QStringList{"English", QString::fromUtf8("Español"), "Polski"}));
  EXPECT_EQ(StoredRegion(), 1);
  EXPECT_EQ(Glb->BinFilePath, dir.File("ORX720NT_GB.BIN"));
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST_F(RegionWindow, CancelAbortAndCloseBoxStopTheUpload) {
  struct Case {
    const char* what;
    Modals::Script script;
  };
  const std::vector<Case> cases = {
      {"abort button", [](QDialog*) { Click(FormRegion()->BitBtn2); }},
      {"close box", [](QDialog* d) { d->close(); }},
      {"left open", [](QDialog*) {}},
  };
  // The three scripts share one dialog and one stored Region. None of them presses OK, so each
  // must return false and leave both the path and Region 0 as they were.
  StoreRegion(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Modals::OnNext(c.script);
    EXPECT_FALSE(FormRegion()->ChooseRegion());
    EXPECT_EQ(Glb->BinFilePath, "/vorher/orx720nt.bin");
    EXPECT_EQ(StoredRegion(), 0);
  }
}

TEST_F(RegionWindow, OkWithNothingSelectedChangesNothing) {
  // Region 7 selects no row, so OK still counts as success but has nothing to apply.
  StoreRegion(7);
  Modals::OnNext([](QDialog*) { Click(FormRegion()->BitBtnOK); });
  EXPECT_TRUE(FormRegion()->ChooseRegion());
  EXPECT_EQ(Glb->BinFilePath, "/vorher/orx720nt.bin");
  EXPECT_EQ(StoredRegion(), 7);
}

TEST_F(RegionWindow, FewerThanTwoCandidatesAskNothing) {
  for (int remaining : {1, 0}) {
    SCOPED_TRACE(remaining);
    // The first pass leaves one candidate and the second leaves none. Because the removals add up,
    // the second pass runs with no candidates left.
    QFile::remove(dir.File(remaining == 1 ? "ORX720NT_GB.BIN" : "orx720nt_de.bin"));
    EXPECT_TRUE(FormRegion()->ChooseRegion());
    EXPECT_TRUE(Modals::Shown().empty());
    EXPECT_EQ(Glb->BinFilePath, "/vorher/orx720nt.bin");
  }
}

TEST_F(RegionWindow, UnreadableAndForeignFilesKeepTheLanguageList) {
  // A folder that matches the pattern is listed but cannot be read.
  ASSERT_TRUE(QDir(dir.Path()).mkdir("orx720nt_fo.bin"));
  // Format 7 is refused by RegionLanguages, yet the file is still listed as a candidate.
  ASSERT_TRUE(WriteWholeFile(dir.File("orx720nt_xx.bin"), RegionFile(7, {"Nein"})));
  StoreRegion(0);
  QStringList files;
  QStringList afterFolder;
  QStringList afterForeign;
  Modals::OnNext([&](QDialog*) {
    TFormRegion* form = FormRegion();
    files = Items(form->ListBoxRegionMain);
    ClickRow(form->ListBoxRegionMain, 1);  // the folder
    afterFolder = Items(form->ListBoxRegion);
    ClickRow(form->ListBoxRegionMain, 2);  // ORX720NT_GB.BIN
    // Only one error box is expected overall: the foreign file shows none and leaves GB's
    // languages in the list.
    ClickRow(form->ListBoxRegionMain, 3);  // format 7
    afterForeign = Items(form->ListBoxRegion);
    Click(form->BitBtn2);
  });
  EXPECT_FALSE(FormRegion()->ChooseRegion());
  EXPECT_EQ(files, (QStringList{"orx720nt_de.bin", "orx720nt_fo.bin", "ORX720NT_GB.BIN", "orx720nt_xx.bin"}));
  // row 1 is the folder: an error box, the list as it was.
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_FALSE(Boxes::Shown()[0].message.isEmpty());  // the system's text
  EXPECT_EQ(afterFolder, (QStringList{"Deutsch", "English"}));
  EXPECT_EQ(afterForeign, (QStringList{"English", QString::fromUtf8("Español"), "Polski"}));
}

TEST_F(RegionWindow, ComponentsAndTexts) {
  // FormRegion() returns the same object on each call, which the last check confirms.
  TFormRegion* form = FormRegion();
  EXPECT_EQ(form->objectName(), "FormRegion");
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Sprachregion wählen"));
  EXPECT_EQ(form->Label1->text(), "Einen Eintrag markieren");
  EXPECT_EQ(form->Label2->text(), "Sprachen der Region");
  EXPECT_EQ(form->BitBtnOK->text(), "OK");
  EXPECT_TRUE(form->BitBtnOK->isDefault());
  EXPECT_EQ(form->ListBoxRegion->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(form->ListBoxRegion->font().bold());
  EXPECT_EQ(form->size(), QSize(342, 225));
  EXPECT_EQ(FormRegion(), form);  // one instance
}

}  // namespace
