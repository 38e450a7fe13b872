// The options editor's type-list editing without a window.
#include "editors/type_list_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "util/files.h"
#include "util/helpers.h"

namespace {

using Decision = TypeListEditor::SaveDecision;

// Builds one type-list line: the name brought to 30 characters by FixLength, followed by
// MakeOptionString of the content. Each listed bit is set and display1Row1 goes into
// Display[0][0]; for example, TypeLine("02 Komfort", {0, 5, 9}, 3) sets bits 0, 5 and 9 and
// Display[0][0] = 3.
Text TypeLine(const Text& name, std::initializer_list<int> bits, int display1Row1 = 0) {
  OptionContent content;
  for (int bit : bits) content.Bits[static_cast<std::size_t>(bit)] = true;
  content.Display[0][0] = display1Row1;
  return FixLength(name, 30) + MakeOptionString(content);
}

// Returns an OptionBits with only the listed indexes set, for comparison with editor.Bits() and
// with stored content.
OptionBits Bits(std::initializer_list<int> set) {
  OptionBits bits{};
  for (int b : set) bits[static_cast<std::size_t>(b)] = true;
  return bits;
}

// The editor reads the user level through a lambda on each call, so a test changes levels by
// assigning the field level between steps.
class TypeListEditorTest : public ::testing::Test {
 protected:
  TypeListEditorTest() {
    strMain.SetItem(20, "n.b.");
    // Bits 2 and 13 are unassigned; bits 14 and 15 too, but their labels
    // carry blanks around the text.
    for (int bit = 0; bit < kOptionBitCount; ++bit) {
      Text label = "Bit " + Text::number(bit);
      if (bit == 2 || bit == 13) label = "n.b.";
      // Only bits 14 and 15 carry the padded label, which separates the cases in
      // WhichBitsTheLevelMayToggle: level 2 locks clear bits with either label, while level 3
      // locks only a set bit whose label is exactly "n.b.".
      if (bit == 14 || bit == 15) label = " n.b. ";
      editor.SetBitLabel(bit, label);
    }
  }

  // Writes the lines to Typlist.txt and loads them. A failing ASSERT here only leaves this helper,
  // so the test itself keeps running.
  void LoadTypes(const QList<Text>& lines) {
    ASSERT_TRUE(WriteWholeFile(Path(), JoinTypeLines(lines)));
    ASSERT_EQ(editor.Load(Path()), TTypeList::LoadStatus::Loaded);
  }
  QString Path() const { return dir.File("Typlist.txt"); }

  TempDir dir;
  // Starts at 3, the level at which an edit leads BeforeSwitch to ask before leaving the type.
  int32_t level = 3;
  MessageTable strMain{nullptr, "StrMain", {}};
  TypeListEditor editor{[this] { return level; }, &strMain};
};

TEST_F(TypeListEditorTest, SwitchingAppliesTheTypeAndTheQuestionFollowsLevelAndEdits) {
  LoadTypes({TypeLine("01 Basis", {0}, 1), TypeLine("02 Komfort", {0, 5, 9}, 3)});
  const OptionContent content = editor.SwitchTo(2);
  EXPECT_EQ(editor.CurrentType(), 2);
  EXPECT_EQ(editor.Bits(), Bits({0, 5, 9}));
  EXPECT_EQ(content.Display[0][0], 3);
  EXPECT_FALSE(editor.Changed());

  struct Case {
    int32_t level;
    bool edited;
    Decision expected;
  };
  // At level 3 an unedited type stays and an edited one asks; at every lower level the edits are
  // discarded without a question.
  const std::vector<Case> cases = {
      {3, false, Decision::Stay},    {3, true, Decision::Ask},
      {2, false, Decision::Discard}, {2, true, Decision::Discard},
      {1, true, Decision::Discard},  {0, true, Decision::Discard},
  };
  for (const Case& c : cases) {
    level = c.level;
    editor.SwitchTo(2);
    if (c.edited) editor.MarkChanged();
    EXPECT_EQ(editor.BeforeSwitch(), c.expected) << c.level << " " << c.edited;
  }
  EXPECT_EQ(TypeListEditor::Answer(true), Decision::Save);
  EXPECT_EQ(TypeListEditor::Answer(false), Decision::Stay);
}

// The edit is stored into type 1, the type shown, and only that line changes. After writing and
// reloading, a new editor starts at type 0 and unchanged, and type 1 returns bits {0, 30} and
// Display[1][0] = 7.
TEST_F(TypeListEditorTest, SaveStoresIntoTheTypeShownAndSurvivesTheFile) {
  LoadTypes({TypeLine("01 Basis", {0}, 1), TypeLine("02 Komfort", {0, 5, 9}, 3)});
  editor.SwitchTo(1);
  ASSERT_TRUE(editor.SetBit(30, true));
  EXPECT_TRUE(editor.Changed());
  ASSERT_EQ(editor.BeforeSwitch(), Decision::Ask);

  OptionContent shown;
  shown.Bits = editor.Bits();
  shown.Display[1][0] = 7;
  Text message;
  EXPECT_TRUE(editor.Save(shown, &message));
  EXPECT_FALSE(editor.Changed());
  EXPECT_EQ(editor.BeforeSwitch(), Decision::Stay);
  EXPECT_EQ(editor.List().Line(2), TypeLine("02 Komfort", {0, 5, 9}, 3)) << "other types stay";
  ASSERT_TRUE(editor.Write(Path()));

  TypeListEditor reloaded([] { return 3; }, &strMain);
  ASSERT_EQ(reloaded.Load(Path()), TTypeList::LoadStatus::Loaded);
  EXPECT_FALSE(reloaded.Changed());
  EXPECT_EQ(reloaded.CurrentType(), 0);
  const OptionContent stored = reloaded.SwitchTo(1);
  EXPECT_EQ(stored.Bits, Bits({0, 30}));
  EXPECT_EQ(stored.Display[1][0], 7);
}

// Type 0 stands for the instrument itself: Save refuses it and reports a message starting with
// "Typliste!!" and a CR, yet it still clears the changed flag and the list lines stay as loaded.
TEST_F(TypeListEditorTest, SavingTheInstrumentEntryStoresNothingButClearsTheFlag) {
  LoadTypes({TypeLine("01 Basis", {0})});
  editor.SwitchTo(0);
  editor.SetBit(4, true);
  Text message;
  EXPECT_FALSE(editor.Save({Bits({4}), {}, {}}, &message));
  EXPECT_TRUE(message.startsWith("Typliste!!\r")) << message.constData();
  EXPECT_FALSE(editor.Changed());
  EXPECT_EQ(editor.List().Lines(), QList<Text>{TypeLine("01 Basis", {0})});
}

TEST_F(TypeListEditorTest, DiscardDropsTheEditsOnly) {
  LoadTypes({TypeLine("01 Basis", {0})});
  editor.SwitchTo(1);
  editor.SetBit(4, true);
  // Discard clears only the flag: Bits() still holds {0, 4}, and switching to type 1 again brings
  // back its stored {0}.
  editor.Discard();
  EXPECT_FALSE(editor.Changed());
  EXPECT_EQ(editor.Bits(), Bits({0, 4})) << "the window keeps showing the ticks";
  EXPECT_EQ(editor.SwitchTo(1).Bits, Bits({0})) << "the list is as it was";
}

TEST_F(TypeListEditorTest, WhichBitsTheLevelMayToggle) {
  // Set: 0 (assigned), 13 ("n.b."), 15 (" n.b. "); clear: 1, 2 ("n.b."), 14 (" n.b. ").
  LoadTypes({TypeLine("01 Test", {0, 13, 15})});
  struct Case {
    int32_t level;
    std::vector<int> locked;
  };
  const std::vector<Case> cases = {
      {1, {}},                  // the service level locks nothing here
      {2, {0, 2, 13, 14, 15}},  // every set bit; clear ones labelled "n.b." around blanks too
      {3, {13}},                // a set bit labelled exactly "n.b."
  };
  // Locks found at one level stay until ResetBits, as shown in
  // LocksFollowEachTypeInProductionAndStayForDevelopers, so each level starts from a reset.
  for (const Case& c : cases) {
    level = c.level;
    editor.ResetBits();
    editor.SwitchTo(1);
    std::vector<int> locked;
    for (int bit = 0; bit < kOptionBitCount; ++bit)
      if (!editor.MayToggle(bit)) locked.push_back(bit);
    EXPECT_EQ(locked, c.locked) << "level " << c.level;
  }
  // Indexes outside 0 to kOptionBitCount - 1 are never toggleable.
  EXPECT_FALSE(editor.MayToggle(-1));
  EXPECT_FALSE(editor.MayToggle(kOptionBitCount));
}

TEST_F(TypeListEditorTest, ALockedBitRefusesTheTickAndLeavesTheFlag) {
  level = 2;
  LoadTypes({TypeLine("01 Test", {0})});
  editor.SwitchTo(1);
  EXPECT_FALSE(editor.SetBit(0, false)) << "production may not clear a set bit";
  EXPECT_FALSE(editor.SetBit(2, true)) << "nor tick an unassigned one";
  EXPECT_FALSE(editor.SetBit(31, true));
  // SetBit returns true only when it really changes an allowed bit; a refused or idle call leaves
  // Changed() false.
  EXPECT_FALSE(editor.SetBit(1, false)) << "already clear";
  EXPECT_FALSE(editor.Changed());
  EXPECT_EQ(editor.Bits(), Bits({0}));
  EXPECT_TRUE(editor.SetBit(1, true));
  EXPECT_TRUE(editor.Changed());
  EXPECT_EQ(editor.Bits(), Bits({0, 1}));
}

// At level 2 the locks are recomputed for each type, because bit 0 is set in type 1 but clear in
// type 2. At level 3 the lock on bit 13 from type 1 is still in force on type 2 until ResetBits is
// called.
TEST_F(TypeListEditorTest, LocksFollowEachTypeInProductionAndStayForDevelopers) {
  LoadTypes({TypeLine("01 Voll", {0, 13}), TypeLine("02 Leer", {})});
  level = 2;
  editor.SwitchTo(1);
  ASSERT_FALSE(editor.MayToggle(0));
  editor.SwitchTo(2);
  EXPECT_TRUE(editor.MayToggle(0)) << "a clear assigned bit is free again";

  level = 3;
  editor.ResetBits();
  editor.SwitchTo(1);
  ASSERT_FALSE(editor.MayToggle(13));
  editor.SwitchTo(2);
  EXPECT_FALSE(editor.MayToggle(13)) << "nothing unlocks a bit while the window is open";
  editor.ResetBits();
  EXPECT_TRUE(editor.MayToggle(13));
}

TEST_F(TypeListEditorTest, TheChangedFlagThroughTheSteps) {
  LoadTypes({TypeLine("01 Basis", {0}), TypeLine("02 Komfort", {0, 5, 9})});
  editor.SwitchTo(1);
  editor.SetBit(3, true);
  // ShowBits replaces the ticks but keeps the pending edit's flag. KeepInstrumentType then clears
  // the flag and moves the current type to 12.
  editor.ShowBits(Bits({7}));  // the instrument's bits replace the ticks, not the edit
  EXPECT_TRUE(editor.Changed());
  EXPECT_EQ(editor.Bits(), Bits({7}));

  editor.KeepInstrumentType(12);
  EXPECT_FALSE(editor.Changed());
  EXPECT_EQ(editor.CurrentType(), 12);

  // A new type and its copy wait to be stored.
  const int32_t added = editor.AddType("03 Neu");
  // The list held two types, so the new type is numbered 3.
  EXPECT_EQ(added, 3);
  editor.SwitchTo(added);
  editor.MarkChanged();
  EXPECT_EQ(editor.CopyFrom(2).Bits, Bits({0, 5, 9}));
  EXPECT_EQ(editor.Bits(), Bits({0, 5, 9}));
  EXPECT_TRUE(editor.Changed());
  EXPECT_EQ(editor.CurrentType(), 3) << "the copy goes into the new type";

  EXPECT_TRUE(editor.DeleteType(1));
  EXPECT_FALSE(editor.Changed());
  Text message;
  editor.MarkChanged();
  EXPECT_FALSE(editor.DeleteType(0, &message));
  EXPECT_TRUE(editor.Changed()) << "a failed delete changes nothing";
  EXPECT_FALSE(message.isEmpty());

  ASSERT_TRUE(WriteWholeFile(dir.File("Andere.txt"), TypeLine("01 Anders", {1}) + "\r\n"));
  EXPECT_FALSE(editor.LoadOther(dir.File("fehlt.txt")));
  EXPECT_TRUE(editor.Changed()) << "a failed load changes nothing";
  EXPECT_TRUE(editor.LoadOther(dir.File("Andere.txt")));
  EXPECT_FALSE(editor.Changed());
  // After loading the other file, the list reports 48 entries although that file holds a single
  // line.
  EXPECT_EQ(editor.List().Count(), 48);
}

// BoxTypes lists 0 for the instrument, followed by each line that has a name, numbered by its
// position. With no list at all it is empty, and with an empty file it holds only 0.
TEST_F(TypeListEditorTest, TheBoxListsTheInstrumentThenTheNamedLines) {
  EXPECT_EQ(editor.Load(dir.File("fehlt.txt")), TTypeList::LoadStatus::Missing);
  EXPECT_TRUE(editor.BoxTypes().isEmpty()) << "without a list the box is empty";
  editor.AddType("01 Erst");
  EXPECT_EQ(editor.BoxTypes(), (QList<int32_t>{0, 1}));

  LoadTypes({TypeLine("01 Basis", {0}), "   ", TypeLine("03 Profi", {0})});
  EXPECT_EQ(editor.BoxTypes(), (QList<int32_t>{0, 1, 3})) << "a line without a name keeps its number";
  ASSERT_TRUE(WriteWholeFile(Path(), ""));
  ASSERT_EQ(editor.Load(Path()), TTypeList::LoadStatus::Loaded);
  EXPECT_EQ(editor.BoxTypes(), QList<int32_t>{0}) << "an empty file lists the instrument";
}

}  // namespace
