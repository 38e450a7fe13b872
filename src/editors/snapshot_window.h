#pragma once
// TFormSicherung: backs up everything of the instrument into a snapshot file,
// and restores one: the differences against the connected instrument shown
// as a table before anything is written. The logic is editors/snapshot.h.
#include <optional>

#include "editors/snapshot.h"
#include "link/child_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class MessageTable;

class TFormSicherung : public TChildForm {
  Q_OBJECT
 public:
  explicit TFormSicherung(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* EditDatei;
  QCheckBox* CheckSerial;  // keep the connected instrument's serial number
  QTableWidget* TableDiff;
  QLabel* LabelStatus;
  QPushButton* BtSchreiben;
  QPushButton* BtClose;
  MessageTable* StrSicherung;

  // Reads the instrument into a file chosen in a save dialog.
  void Backup();
  // Loads a file chosen in an open dialog and shows what would change.
  void ChooseRestore();
  // Writes the differences shown, reads back and shows what still differs.
  void BtSchreibenClick();

 protected:
  bool CanClose() override;

 private:
  void ShowDifferences();
  void SetExchanging(bool on);

  std::optional<Snapshot> file_;
  std::optional<Snapshot> connected_;
  bool exchanging_ = false;
};

// "Gerät sichern …" and "Gerät wiederherstellen …": the window opened (or
// brought to the front) and the action started; nothing while the port is
// in use.
TFormSicherung* OpenFormSicherungBackup();
TFormSicherung* OpenFormSicherungRestore();
