#pragma once
// TFormRegion ("Sprachregion wählen"): before an upload the user picks which
// regional variant of the binary firmware to load. The window lists the
// candidate files next to the program image, shows the display languages of
// the one selected (from the language table at the start of the file) and
// makes the chosen file the binary firmware file. It exists from the start
// of the program to its end and is shown modally for each choice.
#include <cstdint>

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include "upload/region_choice.h"
#include "util/text.h"

class QLabel;
class QListWidget;
class QPushButton;

// ---- the window ----

class TFormRegion : public QDialog {
  Q_OBJECT
 public:
  explicit TFormRegion(QWidget* parent = nullptr);

  // The region choice: true when the upload may go on (a file was chosen, or
  // there were fewer than two to choose from), false when the user cancelled.
  // A chosen file becomes Glb->BinFilePath and its position is stored as
  // "KONFIG"/"Region" in the program's INI file.
  bool ChooseRegion();

  // Shows the languages of the entry selected in ListBoxRegionMain.
  void ShowSelectedLanguages();

  QLabel* Label1;
  QLabel* Label2;
  QListWidget* ListBoxRegionMain;
  QListWidget* ListBoxRegion;
  QPushButton* BitBtnOK;
  QPushButton* BitBtn2;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  bool shownOnce_ = false;
};

// The one region window, created on first use.
TFormRegion* FormRegion();
