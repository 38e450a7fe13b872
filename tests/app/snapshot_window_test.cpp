// "Gerät sichern …" and "Gerät wiederherstellen …" from the main window's
// Service menu, clicked through against the in-process instrument.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "editors/snapshot_window.h"
#include "shown_main_window.h"

namespace {

using SnapshotWindow = ShownMainWindow;

// Option bit 3 toggled, the option record's checksum made good again.
void ToggleBit3(QByteArray& params) {
  // The option record starts at offset 16. After the flip, its checksum is recomputed and stored
  // low byte first in bytes 30 and 31, so the record stays valid. For example, a sum of 0x1234
  // gives byte 30 = 0x34 and byte 31 = 0x12.
  params[21] = static_cast<char>(params[21] ^ 0x10);
  const uint16_t sum = SimInstrument::OptionChecksum(params.constData() + 16);
  params[30] = static_cast<char>(sum & 0xFF);
  params[31] = static_cast<char>(sum >> 8);
}

// Backs up to the answered file, changes the instrument, and checks that the restore first lists
// the two differences without sending any write. Only Schreiben writes them back, after which the
// table is empty and the button is off.
TEST_F(SnapshotWindow, BackUpThenRestoreShowingTheDifferencesFirst) {
  Show(1);
  const QString path = dir.File("werkstatt.s720");
  Dialogs::AnswerFile(path);
  Boxes::Clear();
  Choose(Item("MnSichern1"));
  ASSERT_TRUE(QFileInfo(path).isFile());
  ASSERT_FALSE(Boxes::Shown().empty());
  EXPECT_EQ(Boxes::Shown().back().message, "Ger\xE4t gesichert: " + FromQt(path));
  const QByteArray saved = rig.instrument.ParameterMemory();

  // The instrument changes: an option bit and an ALV value.
  ToggleBit3(rig.instrument.ParameterMemory());
  rig.instrument.SetAlv("0,2500 -0,00090  9 -5", rig.instrument.AlvSerial());

  Dialogs::AnswerFile(path);
  rig.instrument.ClearCommands();
  Choose(Item("MnWiederherstellen1"));
  auto* form = window->findChild<TFormSicherung*>("FormSicherung");
  ASSERT_TRUE(form);
  // The backup's window serves the restore: one window in one frame.
  int frames = 0;
  for (QMdiSubWindow* sub : window->MdiArea->subWindowList()) {
    // A frame left without a widget would mean the backup window's frame was not reused.
    EXPECT_NE(sub->widget(), nullptr) << "an empty frame is left behind";
    if (sub->widget() == form) ++frames;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(form->TableDiff->horizontalHeaderItem(0)->text(), "Feld");
  ASSERT_EQ(form->TableDiff->rowCount(), 2);
  EXPECT_TRUE(form->TableDiff->item(0, 0)->text().startsWith("option bit 3 ("));
  EXPECT_EQ(form->TableDiff->item(0, 1)->text(), "set");    // in the instrument
  EXPECT_EQ(form->TableDiff->item(0, 2)->text(), "clear");  // in the backup
  EXPECT_EQ(form->TableDiff->item(1, 0)->text(), "ALV K1");
  // Shown, not written.
  for (const Text& command : rig.instrument.Commands())
    EXPECT_FALSE(command.startsWith("W105") || command.startsWith("W18")) << command.constData();
  EXPECT_NE(rig.instrument.ParameterMemory(), saved);

  Boxes::Clear();
  Click(form->BtSchreiben);
  EXPECT_EQ(rig.instrument.ParameterMemory(), saved);
  // Only the third ALV field differed, and it returns to the backup's 3.
  EXPECT_EQ(rig.instrument.AlvLine(), "0,2500 -0,00090  3 -5");
  EXPECT_EQ(form->TableDiff->rowCount(), 0);
  ASSERT_FALSE(Boxes::Shown().empty());
  EXPECT_EQ(Boxes::Shown().back().kind, BoxKind::Info);
  EXPECT_FALSE(form->BtSchreiben->isEnabled());
}

// Byte 16 changes the serial. Toggling twice leaves the option bit as it was but recomputes the
// checksum over the new serial, so the serial is the one difference.
TEST_F(SnapshotWindow, KeepingTheSerialNumberTakesItOutOfTheChanges) {
  Show(2);
  const QString path = dir.File("proven.s720");
  Dialogs::AnswerFile(path);
  Choose(Item("MnSichern1"));
  ASSERT_TRUE(QFileInfo(path).isFile());
  // Another instrument: its own serial number.
  QByteArray& params = rig.instrument.ParameterMemory();
  params[16] = static_cast<char>(params[16] + 1);
  ToggleBit3(params);
  ToggleBit3(params);

  Dialogs::AnswerFile(path);
  Choose(Item("MnWiederherstellen1"));
  auto* form = window->findChild<TFormSicherung*>("FormSicherung");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->TableDiff->rowCount(), 1);
  EXPECT_EQ(form->TableDiff->item(0, 0)->text(), "serial");
  // Keeping the instrument's own serial removes the last difference, so there is nothing left to
  // write.
  Click(form->CheckSerial);
  EXPECT_EQ(form->TableDiff->rowCount(), 0);
  EXPECT_FALSE(form->BtSchreiben->isEnabled());
}

// The JSON is cut off after its first field. The error names the problem, and no command reaches
// the instrument.
TEST_F(SnapshotWindow, AMalformedFileIsNamedAndNothingIsAsked) {
  Show(1);
  const QString path = dir.File("bad.s720");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"format\": \"setup720-snapshot\"");
  file.close();
  Dialogs::AnswerFile(path);
  Boxes::Clear();
  rig.instrument.ClearCommands();
  Choose(Item("MnWiederherstellen1"));
  ASSERT_FALSE(Boxes::Shown().empty());
  EXPECT_EQ(Boxes::Shown().back().kind, BoxKind::Error);
  EXPECT_TRUE(Boxes::Shown().back().message.contains("no JSON"));
  EXPECT_TRUE(rig.instrument.Commands().empty());
}

}  // namespace
