/*
 * Builds and runs the region window. ChooseRegion fills the left list with the candidates and
 * shows the window modally only when there are two or more. It then hands the selected row to
 * ApplyRegionChoice. While the window is shown, each change of selection reads the start of the
 * selected file and lists its languages on the right. showEvent preselects the row stored in the
 * INI file; the placement is restored on the first showing and saved on each close. FormRegion
 * keeps one window, made on first use.
 */
#include "region_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "image_files.h"
#include "region_choice.h"
#include "lang/translate.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/dialogs.h"
#include "util/modal.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/msgbox.h"
#include "util/placement.h"

// ---- the window ----

TFormRegion::TFormRegion(QWidget* parent) : QDialog(parent) {
  setObjectName("FormRegion");
  setWindowTitle(ToQt("Sprachregion w\xE4hlen"));
  setFixedSize(342, 225);

  Label1 = new QLabel(QStringLiteral("Einen Eintrag markieren"), this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(QStringLiteral("Sprachen der Region"), this);
  Label2->setObjectName("Label2");

  ListBoxRegionMain = new QListWidget(this);
  ListBoxRegionMain->setObjectName("ListBoxRegionMain");
  Label1->setBuddy(ListBoxRegionMain);

  ListBoxRegion = new QListWidget(this);
  ListBoxRegion->setObjectName("ListBoxRegion");
  // The language list is for reading only: no frame, no focus, nothing selectable, and a
  // transparent background, so it reads as part of the window.
  ListBoxRegion->setFrameShape(QFrame::NoFrame);
  ListBoxRegion->setFocusPolicy(Qt::NoFocus);
  ListBoxRegion->setSelectionMode(QAbstractItemView::NoSelection);
  QFont bold = ListBoxRegion->font();
  bold.setBold(true);
  ListBoxRegion->setFont(bold);
  ListBoxRegion->viewport()->setAutoFillBackground(false);
  ListBoxRegion->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));

  BitBtnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                             QStringLiteral("OK"), this);
  BitBtnOK->setObjectName("BitBtnOK");
  BitBtnOK->setDefault(true);
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                            QStringLiteral("&Abbrechen"), this);
  BitBtn2->setObjectName("BitBtn2");

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(4);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 1);
  grid->addWidget(ListBoxRegionMain, 1, 0);
  grid->addWidget(ListBoxRegion, 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtn2);
  grid->addLayout(buttons, 2, 0, 1, 2);
  // The candidate list gets three parts of the width to the language list's two.
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);

  // The current row changes before the selection follows a click: the
  // languages are those of the entry the click selected.
  connect(ListBoxRegionMain, &QListWidget::itemSelectionChanged, this,
          &TFormRegion::ShowSelectedLanguages);
  connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormRegion::showEvent(QShowEvent* event) {
  TranslateWindow(this);
  // Placed once per run; afterwards the window stays where the user left it.
  if (!shownOnce_) {
    shownOnce_ = true;
    RestorePlacement(this, ProgramUserIniPath(), config::kRegionPlacementSection);
  }
  // This is the row stored by the last choice; without Glb it is row 0.
  const int32_t stored =
      Glb ? config::Load(IniFile(Glb->IniPath()), config::kRegion) : 0;
  {
    // Signals stay blocked while the row is set, so the languages are read once, by the explicit
    // call after the block. This also happens when the selection is cleared.
    const QSignalBlocker quiet(ListBoxRegionMain);
    // An out-of-range row, such as 3 with two candidates, leaves nothing selected, so OK then
    // chooses nothing.
    if (stored >= 0 && stored < ListBoxRegionMain->count()) {
      ListBoxRegionMain->setCurrentRow(stored);
    } else {
      ListBoxRegionMain->setCurrentRow(-1);
      ListBoxRegionMain->clearSelection();
    }
  }
  ShowSelectedLanguages();
  QDialog::showEvent(event);
}

void TFormRegion::done(int result) {
  // Every close, whether by OK, cancel or the window's close button, goes through done, so the
  // placement is saved each time.
  SavePlacement(this, ProgramUserIniPath(), config::kRegionPlacementSection);
  QDialog::done(result);
}

void TFormRegion::ShowSelectedLanguages() {
  const QList<QListWidgetItem*> selected = ListBoxRegionMain->selectedItems();
  if (selected.isEmpty()) {
    // Nothing to read: an empty name would only name the folder.
    ListBoxRegion->clear();
    return;
  }
  QFile file(RegionFolder() + selected.first()->text());
  QByteArray header;
  bool read = file.open(QIODevice::ReadOnly);
  if (read) {
    header = file.read(kRegionHeaderSize);
    // A read that returns nothing still counts when the file reports no error, as for an empty
    // file. RegionLanguages then reads 0xFF at offset 2 and refuses the format.
    read = header.size() > 0 || file.error() == QFileDevice::NoError;
  }
  if (!read) {
    // The box shows the system's message, and the language list keeps what it showed before.
    ShowError(FromQt(file.errorString()));
    return;
  }
  QList<Text> names;
  if (!RegionLanguages(header, &names)) return;
  ListBoxRegion->clear();
  for (const Text& name : names) ListBoxRegion->addItem(ToQt(name));
}

bool TFormRegion::ChooseRegion() {
  ListBoxRegionMain->clear();
  ListBoxRegion->clear();
  if (!Glb) return true;
  const QStringList names = RegionChoiceCandidates();
  ListBoxRegionMain->addItems(names);
  // With one candidate or none the window is not shown, BinFilePath stays as it is and the upload
  // goes on.
  if (ListBoxRegionMain->count() < 2) return true;

  if (RunModal(this) != QDialog::Accepted) return false;

  const QList<QListWidgetItem*> selected = ListBoxRegionMain->selectedItems();
  // OK with nothing selected lets the upload go on with the data set unchanged.
  if (selected.isEmpty()) return true;
  // The list holds the names in candidate order, so the item's row indexes names directly.
  ApplyRegionChoice(names, ListBoxRegionMain->row(selected.first()));
  return true;
}

TFormRegion* FormRegion() {
  // QPointer turns null once the window is deleted at quit, so a call after that makes a new one.
  static QPointer<TFormRegion> form;
  if (!form) {
    form = new TFormRegion();
    // Gone before the application object, which it needs.
    if (QCoreApplication* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
  }
  return form;
}
