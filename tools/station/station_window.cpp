/*
 * Shows a production station's slots as tiles and keeps them in step with a StationEngine, and
 * holds the two dialogs the window opens: the job editor and an instrument's record history.
 * Engine signals drive the display: SlotChanged reaches ShowSlot, which draws a tile at once or,
 * when only progress moved, queues it for a 250 ms single-shot flush. Key presses anywhere in the
 * window pass through an application-wide event filter into typed_, and Enter hands the text to
 * the engine as a scan. No text is written before showEvent has translated the window and set
 * translated_, because every word comes from StrStation. LoadSettings reads the job, record
 * target, access level and slots from the INI file and rebuilds the tiles.
 */
#include "station_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "lang/translate.h"
#include "production/record_store.h"
#include "util/config_keys.h"
#include "util/dialogs.h"
#include "util/inifile.h"
#include "util/modal.h"
#include "util/msgbox.h"
#include "util/msgtable.h"
#include "util/program_folder.h"
#include "util/program_icon.h"
#include "util/settings_store.h"

namespace {

// The window's table, by what each entry says.
enum Word {
  // Each value indexes StrStation's list in the constructor, so both must keep the same order: an
  // entry added to one goes at the same place in the other, or every later word shifts by one.
  kReady = 0,
  kOk,
  kFailed,
  kSlot,
  kScanSerial,
  kRefused,
  kNoSlotWaits,
  kProcessEnded,
  kLeft,
  kDone,
  kFailedCount,
  kPerHour,
  kJob,
  kStepUpload,
  kStepType,
  kStepPrinter,
  kStepCompare,
  kStepSerial,
  kNoStep,
  kConfigured,
  kAskClose,
  kLevelNeeded,
  kNotStarted,
  kScanner,
  kSerialFor,
  kNoRecords,
  kRecordsUnreadable,
  kStopping,
  kRunning,
  kStopped,
  kSerialNumber,
};

// Minutes and zero-padded seconds, with minutes not wrapped into hours: 125 gives "2:05", 3700
// gives "61:40". The only caller passes values of 0 or more.
QString Seconds(int64_t seconds) {
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// An empty path means the step uses the configured file, so the configured word stands in;
// otherwise only the file name shows, e.g. "C:/fw/a.h20" gives "a.h20".
QString FileWord(const QString& path, const QString& configured) {
  return path.isEmpty() ? configured : QFileInfo(path).fileName();
}

// The floor of 8 pixels keeps text readable on very small tiles, whatever size the callers
// compute.
void SetPixelSize(QWidget* widget, int pixels, bool bold = false) {
  QFont font = widget->font();
  font.setPixelSize(std::max(8, pixels));
  font.setBold(bold);
  widget->setFont(font);
}

}  // namespace

// ---- a tile ----

TTileBar::TTileBar(QWidget* parent) : QWidget(parent) {
  // The width is ignored so the bar takes what the progress row gives it; ScaleFonts sets the
  // fixed height.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The check compares against the last value set, not the last value drawn, and the new value is
// stored either way. Example at width 400: 500 to 502 moves 2*400/1000 = 0 pixels, so no repaint;
// 500 to 503 moves 1 pixel and repaints. Changes to or from -1 always repaint, since hatch and bar
// differ, and so does reaching 1000, so a finished bar is drawn full.
void TTileBar::SetShare(int permille) {
  if (permille == permille_) return;
  // Redrawn when the bar would move by a pixel at least.
  const bool visible = permille_ < 0 || permille < 0 || (permille - permille_) * width() / 1000 != 0 ||
                       permille == 1000;
  permille_ = permille;
  if (visible) update();
}

// Fills the inside, one pixel within the frame, in proportion to the share, or hatches it while
// the share is -1.
void TTileBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(rect(), Qt::white);
  if (permille_ >= 0) {
    // Width 302 at 500 per mille gives a bar (302-2)*500/1000 = 150 pixels wide.
    painter.fillRect(QRect(1, 1, (width() - 2) * permille_ / 1000, height() - 2), QColor(0x1e, 0x6f, 0xd9));
  } else {
    // Total not known yet: a still hatch, no animation.
    painter.fillRect(rect().adjusted(1, 1, -1, -1), QBrush(QColor(0x9e, 0xbc, 0xe6), Qt::BDiagPattern));
  }
  // The frame is drawn last so no fill covers it. The rectangle is one pixel smaller because a
  // one-pixel pen's drawRect reaches one pixel past the right and bottom edges.
  painter.setPen(QColor(0x70, 0x70, 0x70));
  painter.drawRect(frame);
}

// Builds the labels and bar, then fits the fonts. Until a resize arrives, the fit uses the frame's
// initial size.
TStationTile::TStationTile(int slot, TFormStation* form, QWidget* parent) : QFrame(parent), slot_(slot), form_(form) {
  setObjectName(QStringLiteral("Tile%1").arg(slot));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  // The tile never takes focus; the window's event filter reads the scanner's keys anyway.
  setFocusPolicy(Qt::NoFocus);
  LabelSlot = new QLabel(this);
  LabelSlot->setObjectName("LabelSlot");
  LabelSerial = new QLabel(this);
  LabelSerial->setObjectName("LabelSerial");
  LabelSerial->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LabelStep = new QLabel(this);
  LabelStep->setObjectName("LabelStep");
  ProgressBar = new TTileBar(this);
  ProgressBar->setObjectName("ProgressBar");
  LabelLeft = new QLabel(this);
  LabelLeft->setObjectName("LabelLeft");
  LabelResult = new QLabel(this);
  LabelResult->setObjectName("LabelResult");
  LabelResult->setAlignment(Qt::AlignCenter);
  LabelReason = new QLabel(this);
  LabelReason->setObjectName("LabelReason");
  LabelReason->setAlignment(Qt::AlignCenter);

  // Long texts neither widen a tile nor the window.
  for (QWidget* widget : {static_cast<QWidget*>(LabelSlot), static_cast<QWidget*>(LabelSerial),
                          static_cast<QWidget*>(LabelStep), static_cast<QWidget*>(LabelResult),
                          static_cast<QWidget*>(LabelReason), static_cast<QWidget*>(ProgressBar)})
    widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
  // Ignored in both directions, so the result row takes the stretch of 1 given below and its large
  // font never raises the tile's minimum height.
  LabelResult->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* head = new QHBoxLayout;
  head->addWidget(LabelSlot, 1);
  head->addWidget(LabelSerial, 1);
  auto* progress = new QHBoxLayout;
  progress->addWidget(ProgressBar, 1);
  progress->addWidget(LabelLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  layout->addLayout(head);
  layout->addWidget(LabelStep);
  layout->addLayout(progress);
  layout->addWidget(LabelResult, 1);
  layout->addWidget(LabelReason);
  ScaleFonts();
}

// Writes every text and colour from one status and then refits the fonts. Slots above 1000 show as
// serial ports, e.g. 1003 as "COM3"; the others as the slot word and number.
void TStationTile::Show(const SlotStatus& s) {
  LabelSlot->setText(slot_ > 1000 ? QStringLiteral("COM%1").arg(slot_ - 1000) : form_->Word(kSlot) + QString::number(slot_));
  LabelSlot->setToolTip(s.device);
  // The instrument's own number; while it is not known, the one scanned for it.
  LabelSerial->setText(!s.serial.isEmpty() ? s.serial : s.scanned);

  // First match wins: a refused scan, then a wait for a scan, then the scanned serial, followed by
  // the running step if there is one. Example: scanned "A123", running step "Upload" gives
  // "Seriennummer A123 - Upload".
  QString step = s.step;
  if (!s.refused.isEmpty())
    step = form_->Word(kRefused) + s.refused;
  else if (s.needsSerial && s.scanned.isEmpty())
    step = form_->Word(kScanSerial);
  else if (!s.scanned.isEmpty())
    step = form_->Word(kSerialNumber) + s.scanned + (s.step.isEmpty() || s.state != TileState::Running ? QString() : " - " + s.step);
  // A Ready tile shows no step line.
  LabelStep->setText(s.state == TileState::Ready ? QString() : step);

  const bool running = s.state == TileState::Running;
  ProgressBar->setVisible(running);
  LabelLeft->setVisible(running);
  if (running) {
    // Example: done 350 of total 1400 gives 250 per mille, clamped to 0..1000. A total of 0 or
    // less gives -1, the hatch. A negative left means no estimate, so the remaining-time text is
    // cleared.
    ProgressBar->SetShare(s.total > 0 ? static_cast<int>(std::clamp<int64_t>(s.done * 1000 / s.total, 0, 1000)) : -1);
    LabelLeft->setText(s.left >= 0 ? form_->Word(kLeft) + Seconds(s.left) : QString());
  }

  QString result;
  // The grey pair is the Ready colouring; the other states overwrite it.
  QColor back(0xc8, 0xc8, 0xc8);
  QColor fore(0x30, 0x30, 0x30);
  switch (s.state) {
    case TileState::Ready:
      result = form_->Word(kReady);
      break;
    case TileState::Running:
      // Integer percent: 350 of 1400 gives "25 %". With no total the line stays empty.
      result = s.total > 0 ? QStringLiteral("%1 %").arg(s.done * 100 / s.total) : QString();
      back = QColor(0xe3, 0xea, 0xf4);
      fore = Qt::black;
      break;
    case TileState::Ok:
      result = form_->Word(kOk);
      back = QColor(0x2e, 0x8b, 0x3e);
      fore = Qt::white;
      break;
    case TileState::Failed:
      result = form_->Word(kFailed);
      back = QColor(0xc6, 0x28, 0x28);
      fore = Qt::white;
      break;
  }
  LabelResult->setText(result);
  // The reason is kept only for a failed tile; ScaleFonts shortens it to the tile's width.
  reason_ = s.state == TileState::Failed ? s.error : QString();
  LabelReason->setToolTip(reason_);
  // A new palette repaints the whole tile and its labels: only on a change.
  if (back != back_) {
    back_ = back;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, back);
    palette.setColor(QPalette::WindowText, fore);
    setPalette(palette);
  }
  // Returns at once unless the size, the result text or the reason changed.
  ScaleFonts();
}

// Sizes the result text to the tile and the small rows to a share of the height, then shortens the
// reason to one line. The three scaled* fields make repeated calls with nothing new cost nothing.
void TStationTile::ScaleFonts() {
  if (size() == scaledSize_ && LabelResult->text() == scaledResult_ && reason_ == scaledReason_) return;
  scaledSize_ = size();
  scaledResult_ = LabelResult->text();
  scaledReason_ = reason_;
  // Readable from two metres: the result's letters near a third of the
  // tile, its row what the small rows leave (more than that).
  const int h = height();
  // As large as the width allows, never below a quarter of the height.
  int pixels = h * 30 / 100;
  QFont font = LabelResult->font();
  font.setBold(true);
  for (; pixels > h / 4 + 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(LabelResult->text()) <= width() * 92 / 100) break;
  }
  SetPixelSize(LabelResult, pixels, true);
  // 8% of the height, kept between 10 and 40: h = 200 gives 16, h = 100 gives 10, h = 600 gives
  // 40.
  const int small = std::clamp(h * 8 / 100, 10, 40);
  // All small rows are set plain first, then the slot and serial are made bold.
  for (QLabel* label : {LabelSlot, LabelSerial, LabelStep, LabelLeft, LabelReason}) SetPixelSize(label, small);
  SetPixelSize(LabelSlot, small, true);
  SetPixelSize(LabelSerial, small, true);
  // The bar is at least 6 pixels high. It is set only when the height differs, since every
  // setFixedHeight makes the layout run again.
  if (ProgressBar->height() != std::max(6, small)) ProgressBar->setFixedHeight(std::max(6, small));
  // The reason in one line: what does not fit ends in "...".
  LabelReason->setText(QFontMetrics(LabelReason->font()).elidedText(reason_, Qt::ElideRight, width() - 20));
}

// A new size is one of the cases ScaleFonts refits for.
void TStationTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  ScaleFonts();
}

void TStationTile::mousePressEvent(QMouseEvent* event) {
  // Taken here, so that the release comes here too.
  event->accept();
}

// Emits only when the button is released inside the tile, so pressing and dragging off cancels the
// click. The window answers a click by opening the slot's history.
void TStationTile::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (rect().contains(event->position().toPoint())) emit Clicked(slot_);
}

// ---- the job ----

TFormStationJob::TFormStationJob(QWidget* parent) : QDialog(parent) {
  setObjectName("FormStationJob");
  setWindowTitle(QStringLiteral("Auftrag der Station"));
  setWindowIcon(ProgramIcon());
  // Makes an edit and its "…" button, named "Edit" and "Bt" plus the given name.
  auto file = [this](const char* name, QLineEdit** edit, QPushButton** button) {
    *edit = new QLineEdit(this);
    (*edit)->setObjectName(QString::fromLatin1("Edit") + name);
    *button = new QPushButton(QStringLiteral("\u2026"), this);
    (*button)->setObjectName(QString::fromLatin1("Bt") + name);
  };
  CheckUpload = new QCheckBox(QStringLiteral("Upload: Programmdatei"), this);
  CheckUpload->setObjectName("CheckUpload");
  file("Image", &EditImage, &BtImage);
  LabelRegion = new QLabel(QStringLiteral("Sprachregion"), this);
  LabelRegion->setObjectName("LabelRegion");
  file("Region", &EditRegion, &BtRegion);
  CheckType = new QCheckBox(ToQt("Ger\xE4tetyp aus der Typliste"), this);
  CheckType->setObjectName("CheckType");
  file("TypeList", &EditTypeList, &BtTypeList);
  LabelTypeNumber = new QLabel(QStringLiteral("Typ"), this);
  LabelTypeNumber->setObjectName("LabelTypeNumber");
  EditTypeNumber = new QSpinBox(this);
  EditTypeNumber->setObjectName("EditTypeNumber");
  // The type number is limited to 0..255.
  EditTypeNumber->setRange(0, 255);
  CheckPrinter = new QCheckBox(QStringLiteral("Druckertexte aus der Datei"), this);
  CheckPrinter->setObjectName("CheckPrinter");
  file("PrinterFile", &EditPrinterFile, &BtPrinterFile);
  CheckCompare = new QCheckBox(ToQt("EEPROM mit der Referenz vergleichen"), this);
  CheckCompare->setObjectName("CheckCompare");
  file("Reference", &EditReference, &BtReference);
  CheckSerial = new QCheckBox(QStringLiteral("Seriennummer vom Scanner schreiben"), this);
  CheckSerial->setObjectName("CheckSerial");
  LabelHint = new QLabel(QStringLiteral("Ohne Datei gilt die konfigurierte."), this);
  LabelHint->setObjectName("LabelHint");
  BtOk = new QPushButton(QStringLiteral("OK"), this);
  BtOk->setObjectName("BtOk");
  BtOk->setDefault(true);
  BtCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  BtCancel->setObjectName("BtCancel");

  auto* grid = new QGridLayout;
  int row = 0;
  // Puts the head, edit and button of one row in columns 0, 1 and 2 and moves to the next row.
  // Column 1 alone stretches.
  auto fileRow = [&](QWidget* head, QLineEdit* edit, QPushButton* button) {
    grid->addWidget(head, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(button, row, 2);
    ++row;
  };
  fileRow(CheckUpload, EditImage, BtImage);
  fileRow(LabelRegion, EditRegion, BtRegion);
  fileRow(CheckType, EditTypeList, BtTypeList);
  grid->addWidget(LabelTypeNumber, row, 0);
  grid->addWidget(EditTypeNumber, row++, 1, Qt::AlignLeft);
  fileRow(CheckPrinter, EditPrinterFile, BtPrinterFile);
  fileRow(CheckCompare, EditReference, BtReference);
  grid->addWidget(CheckSerial, row++, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LabelHint, 1);
  buttons->addWidget(BtOk);
  buttons->addWidget(BtCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  resize(640, height());

  // Each filter pairs a description and a pattern separated by "|", in the form RunFileDialog is
  // given.
  connect(BtImage, &QPushButton::clicked, this, [this] { Browse(EditImage, "Programmdatei (*.h20)|*.h20"); });
  connect(BtRegion, &QPushButton::clicked, this, [this] { Browse(EditRegion, "Datensatz (*.bin)|*.bin"); });
  connect(BtTypeList, &QPushButton::clicked, this, [this] { Browse(EditTypeList, "Typliste (*.txt)|*.txt"); });
  connect(BtPrinterFile, &QPushButton::clicked, this, [this] { Browse(EditPrinterFile, "Druckertexte (*.txt)|*.txt"); });
  connect(BtReference, &QPushButton::clicked, this, [this] { Browse(EditReference, "EEPROM (*.dat)|*.dat"); });
  connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Opens in the folder of the current path with its file name preset. A cancelled dialog returns an
// empty path, and the edit keeps its text.
void TFormStationJob::Browse(QLineEdit* edit, const char* filter) {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.filter = filter;
  if (!edit->text().isEmpty()) {
    request.folder = QFileInfo(edit->text()).absolutePath();
    request.fileName = QFileInfo(edit->text()).fileName();
  }
  const QString path = RunFileDialog(request);
  if (!path.isEmpty()) edit->setText(path);
}

// Fills every control from the job, including the files of steps that are switched off.
void TFormStationJob::SetJob(const StationJob& job) {
  CheckUpload->setChecked(job.upload);
  EditImage->setText(job.image);
  EditRegion->setText(job.region);
  CheckType->setChecked(job.type);
  EditTypeList->setText(job.typeList);
  EditTypeNumber->setValue(job.typeNumber);
  CheckPrinter->setChecked(job.printer);
  EditPrinterFile->setText(job.printerFile);
  CheckCompare->setChecked(job.compare);
  EditReference->setText(job.reference);
  CheckSerial->setChecked(job.serial);
}

// Reads every field whatever the checkboxes say, so a step's file is kept while the step is off.
// Paths are trimmed; an empty path means the configured file.
StationJob TFormStationJob::Job() const {
  StationJob job;
  job.upload = CheckUpload->isChecked();
  job.image = EditImage->text().trimmed();
  job.region = EditRegion->text().trimmed();
  job.type = CheckType->isChecked();
  job.typeList = EditTypeList->text().trimmed();
  job.typeNumber = EditTypeNumber->value();
  job.printer = CheckPrinter->isChecked();
  job.printerFile = EditPrinterFile->text().trimmed();
  job.compare = CheckCompare->isChecked();
  job.reference = EditReference->text().trimmed();
  job.serial = CheckSerial->isChecked();
  return job;
}

// ---- an instrument's history ----

TFormStationHistory::TFormStationHistory(QWidget* parent) : QDialog(parent) {
  setObjectName("FormStationHistory");
  setWindowTitle(ToQt("Ger\xE4teverlauf"));
  setWindowIcon(ProgramIcon());
  LabelSerial = new QLabel(this);
  LabelSerial->setObjectName("LabelSerial");
  TableRecords = new QTableWidget(0, 4, this);
  TableRecords->setObjectName("TableRecords");
  TableRecords->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableRecords->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableRecords->verticalHeader()->setVisible(false);
  TableRecords->horizontalHeader()->setStretchLastSection(true);
  BtClose = new QPushButton(ToQt("Schlie\xDF" "en"), this);
  BtClose->setObjectName("BtClose");
  StrHistory = new MessageTable(this, "StrHistory", {"Beginn (UTC)", "Platz", "Befehl", "Ergebnis"});
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelSerial);
  layout->addWidget(TableRecords, 1);
  layout->addLayout(buttons);
  resize(700, 360);
  connect(BtClose, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- the window ----

TFormStation::TFormStation(QWidget* parent) : QWidget(parent), engine_(new StationEngine(this)) {
  setObjectName("FormStation");
  setWindowTitle(QStringLiteral("Setup720 Station"));
  setWindowIcon(ProgramIcon());
  setFocusPolicy(Qt::StrongFocus);

  LabelJob = new QLabel(this);
  LabelJob->setObjectName("LabelJob");
  LabelJob->setTextFormat(Qt::PlainText);
  BtJob = new QPushButton(ToQt("Auftrag \xE4ndern"), this);
  BtJob->setObjectName("BtJob");
  PanelTiles = new QWidget(this);
  PanelTiles->setObjectName("PanelTiles");
  grid_ = new QGridLayout(PanelTiles);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(6);
  BtStart = new QPushButton(QStringLiteral("Start"), this);
  BtStart->setObjectName("BtStart");
  BtStop = new QPushButton(QStringLiteral("Stop"), this);
  BtStop->setObjectName("BtStop");
  LabelScan = new QLabel(this);
  LabelScan->setObjectName("LabelScan");
  LabelDone = new QLabel(this);
  LabelDone->setObjectName("LabelDone");
  LabelFailed = new QLabel(this);
  LabelFailed->setObjectName("LabelFailed");
  LabelRate = new QLabel(this);
  LabelRate->setObjectName("LabelRate");
  // The scanner types into the window whatever has the focus: no button
  // takes the keys away.
  for (QPushButton* button : {BtJob, BtStart, BtStop}) button->setFocusPolicy(Qt::NoFocus);
  // Read standing at the line, clicked with a glove.
  for (QWidget* widget : std::initializer_list<QWidget*>{LabelJob, BtJob, BtStart, BtStop, LabelScan, LabelDone,
                                                         LabelFailed, LabelRate})
    SetPixelSize(widget, 18, widget == LabelJob || widget == LabelScan);
  // Start and Stop get a large minimum size.
  for (QPushButton* button : {BtStart, BtStop}) button->setMinimumSize(140, 44);

  // Positions in this list are the Word values above; the window reads them only through Word().
  StrStation = new MessageTable(
      this, "StrStation",
      {"bereit", "OK", "FEHLER", "Platz ", "Seriennummer scannen", "abgelehnt: ",
       "Kein Platz wartet auf eine Seriennummer: ", "Der Stationsprozess hat sich beendet", "noch ",
       "Fertig: ", "Fehler: ", "pro Stunde: ", "Auftrag: ", "Upload", "Ger\xE4tetyp", "Druckertexte",
       "EEPROM-Vergleich", "Seriennummer vom Scanner", "kein Schritt", "konfiguriert",
       "Auftr\xE4ge laufen noch. Abbrechen und beenden?",
       "Den Auftrag \xE4ndert nur die Zugangsstufe Fertigung.", "Die Station startet nicht: ", "Scanner: ",
       " f\xFCr ", "Keine Aufzeichnungen f\xFCr ", "Aufzeichnungen nicht lesbar: ",
       "Station h\xE4lt an: laufende Auftr\xE4ge werden fertig", "Station l\xE4uft", "Station steht",
       "Seriennummer "});

  auto* top = new QHBoxLayout;
  top->addWidget(LabelJob, 1);
  top->addWidget(BtJob);
  auto* controls = new QHBoxLayout;
  controls->addWidget(BtStart);
  controls->addWidget(BtStop);
  controls->addWidget(LabelScan, 1);
  auto* counters = new QHBoxLayout;
  counters->addWidget(LabelDone);
  counters->addSpacing(24);
  counters->addWidget(LabelFailed);
  counters->addSpacing(24);
  counters->addWidget(LabelRate);
  counters->addStretch();
  auto* layout = new QVBoxLayout(this);
  // The tiles scale with the window, not the window with the tiles' fonts.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addLayout(top);
  layout->addWidget(PanelTiles, 1);
  layout->addLayout(controls);
  layout->addLayout(counters);
  resize(1024, 768);

  connect(BtStart, &QPushButton::clicked, this, &TFormStation::BtStartClick);
  connect(BtStop, &QPushButton::clicked, this, &TFormStation::BtStopClick);
  connect(BtJob, &QPushButton::clicked, this, &TFormStation::BtJobClick);
  // Single shot and started only when idle, so a steady flow of progress delays no tile by more
  // than 250 ms and redraws all queued tiles together.
  pendingTimer_ = new QTimer(this);
  pendingTimer_->setObjectName("TimerTiles");
  pendingTimer_->setSingleShot(true);
  pendingTimer_->setInterval(250);
  connect(pendingTimer_, &QTimer::timeout, this, &TFormStation::ShowPending);
  connect(engine_, &StationEngine::SlotChanged, this, &TFormStation::ShowSlot);
  connect(engine_, &StationEngine::SlotsChanged, this, &TFormStation::Rebuild);
  connect(engine_, &StationEngine::CountersChanged, this, &TFormStation::ShowCounters);
  connect(engine_, &StationEngine::RunChanged, this, &TFormStation::ShowRun);
  // The rate per hour moves with the clock.
  auto* clock = new QTimer(this);
  clock->setObjectName("TimerRate");
  connect(clock, &QTimer::timeout, this, &TFormStation::ShowCounters);
  // Every 10 s the counters are rewritten, so the hourly rate follows the clock when nothing
  // finishes.
  clock->start(10000);
  // Installed on the application, since key presses go to whichever child has focus, not to this
  // widget. The destructor removes it.
  qApp->installEventFilter(this);

  // Settings first: ShowRun reads the job and access level they load.
  LoadSettings();
  ShowRun();
}

// Removes the filter first, so no key press reaches a window being torn down. The engine gets 3000
// here, where closeEvent gives it 10000.
TFormStation::~TFormStation() {
  qApp->removeEventFilter(this);
  engine_->Shutdown(3000);
}

// Text of one Word entry from StrStation.
QString TFormStation::Word(int index) const { return ToQt(StrStation->Item(index)); }

// A missing or unreadable value counts as level 0: " 2" gives 2, "x" gives 0. Changing the job
// needs a level above 1.
int TFormStation::StoredUserLevel() {
  SettingsStore store(SettingsStore::DefaultPath());
  bool ok = false;
  const int level = config::Load(store, config::kStoredLevel).trimmed().toInt(&ok, 10);
  return ok ? level : 0;
}

// The job, record target and access level come from stores read anew on each call. Slots are set
// before Rebuild, so new slots get tiles, and ShowRun then shows the new job line and button
// states.
void TFormStation::LoadSettings() {
  iniPath_ = QDir(ProgramFolderPath()).filePath(QStringLiteral("Setup720.INI"));
  const IniFile ini(iniPath_);
  engine_->SetJob(LoadStationJob(ini));
  recordTarget_ = config::LoadPath(ini, config::kRecordTarget).trimmed();
  userLevel_ = StoredUserLevel();
  engine_->SetSlots(StoredSlotNumbers(ini));
  Rebuild();
  ShowRun();
}

// Lists the enabled steps in a fixed order: upload, type, serial, printer texts, compare. Example:
// upload with no image and region "de.bin" gives "Upload (konfiguriert, de.bin)". With no step
// enabled the line reads "Auftrag: kein Schritt".
QString TFormStation::JobLine() const {
  const StationJob& job = engine_->Job();
  const QString configured = Word(kConfigured);
  QStringList steps;
  if (job.upload)
    steps << Word(kStepUpload) + " (" + FileWord(job.image, configured) +
                 (job.region.isEmpty() ? QString() : ", " + FileWord(job.region, configured)) + ")";
  if (job.type)
    steps << Word(kStepType) + " " + QString::number(job.typeNumber) + " (" + FileWord(job.typeList, configured) + ")";
  if (job.serial) steps << Word(kStepSerial);
  if (job.printer) steps << Word(kStepPrinter) + " (" + FileWord(job.printerFile, configured) + ")";
  if (job.compare) steps << Word(kStepCompare) + " (" + FileWord(job.reference, configured) + ")";
  return Word(kJob) + (steps.isEmpty() ? Word(kNoStep) : steps.join(QStringLiteral(" \u2192 ")));
}

// Only adds tiles for slots that lack one; tiles of slots no longer in the engine's list stay.
void TFormStation::Rebuild() {
  for (const auto& [slot, status] : engine_->Slots()) {
    if (tiles_.contains(slot)) continue;
    auto* tile = new TStationTile(slot, this, PanelTiles);
    connect(tile, &TStationTile::Clicked, this, &TFormStation::ShowHistory);
    tiles_.insert(slot, tile);
  }
  LayOut();
  shown_.clear();  // every tile anew, at once
  for (const auto& [slot, status] : engine_->Slots()) ShowSlot(slot);
}

// Does nothing while there are no tiles.
void TFormStation::LayOut() {
  const int n = static_cast<int>(tiles_.size());
  if (n == 0) return;
  // The column count that gives the largest tiles of about 3:2: wide
  // enough that "FEHLER" at a quarter of the height fits across.
  const double w = std::max(1, PanelTiles->width());
  const double h = std::max(1, PanelTiles->height());
  int best = 1;
  double bestSize = 0;
  for (int columns = 1; columns <= n; ++columns) {
    const int rows = (n + columns - 1) / columns;
    const double size = std::min(w / columns / 3.0, h / rows / 2.0);
    if (size > bestSize + 1e-9) {
      bestSize = size;
      best = columns;
    }
  }
  while (grid_->count() > 0) grid_->takeAt(0);
  int i = 0;
  for (TStationTile* tile : tiles_) {
    grid_->addWidget(tile, i / best, i % best);
    ++i;
  }
  // Rows and columns of an earlier layout take no room.
  const int rows = (n + best - 1) / best;
  // The loops run past the current row and column counts, so a larger earlier layout's extra rows
  // and columns get stretch 0.
  for (int r = 0; r < std::max(n, grid_->rowCount()); ++r) grid_->setRowStretch(r, r < rows ? 1 : 0);
  for (int c = 0; c < std::max(n, grid_->columnCount()); ++c) grid_->setColumnStretch(c, c < best ? 1 : 0);
}

namespace {

// Leaves out done, total and left, so a change in these alone counts as progress and may wait for
// the timer.
bool SameButProgress(const SlotStatus& a, const SlotStatus& b) {
  return a.state == b.state && a.serial == b.serial && a.step == b.step && a.error == b.error &&
         a.needsSerial == b.needsSerial && a.scanned == b.scanned && a.scannedTaken == b.scannedTaken &&
         a.refused == b.refused && a.device == b.device;
}

}  // namespace

// Ignored before translation and for a slot without a status or a tile. A tile never shown yet, or
// any change beyond progress, is drawn at once and drops the slot's queued redraw.
void TFormStation::ShowSlot(int slot) {
  if (!translated_) return;
  const SlotStatus* status = engine_->Find(slot);
  TStationTile* tile = tiles_.value(slot);
  if (!status || !tile) return;
  // Progress shows at most four times a second, everything else at once.
  const auto shown = shown_.constFind(slot);
  if (shown == shown_.cend() || !SameButProgress(*shown, *status)) {
    shown_[slot] = *status;
    pending_.remove(slot);
    tile->Show(*status);
    return;
  }
  pending_.insert(slot);
  if (!pendingTimer_->isActive()) pendingTimer_->start();
}

// Empties the queue before drawing and reads each status from the engine at that moment, so
// progress values between two flushes are never drawn.
void TFormStation::ShowPending() {
  const QSet<int> due = std::exchange(pending_, {});
  for (const int slot : due) {
    const SlotStatus* status = engine_->Find(slot);
    if (TStationTile* tile = tiles_.value(slot); status && tile) {
      shown_[slot] = *status;
      tile->Show(*status);
    }
  }
}

// Sets the buttons for the engine's state, then the texts once translated. shownRun_ holds the
// last state written, so state changes can be detected.
void TFormStation::ShowRun() {
  const StationEngine::Run run = engine_->State();
  BtStart->setEnabled(run == StationEngine::Run::Stopped);
  BtStop->setEnabled(run == StationEngine::Run::Running);
  // The job is read by the station when it starts: changed only while it stands.
  BtJob->setEnabled(run == StationEngine::Run::Stopped && userLevel_ > 1);
  // The texts are the language's: written once the window is translated.
  if (!translated_) return;
  BtJob->setToolTip(userLevel_ > 1 ? QString() : Word(kLevelNeeded));
  LabelJob->setText(JobLine());
  // The end error shows only on the change into Stopped. The plain state text is written only when
  // no scan is being typed and the label is empty or the state changed, so a scan's result stays
  // until then.
  if (run == StationEngine::Run::Stopped && run != shownRun_ && !engine_->EndError().isEmpty())
    LabelScan->setText(Word(kProcessEnded) + ": " + engine_->EndError());
  else if (typed_.isEmpty() && (LabelScan->text().isEmpty() || run != shownRun_))
    LabelScan->setText(Word(run == StationEngine::Run::Running    ? kRunning
                            : run == StationEngine::Run::Stopping ? kStopping
                                                                  : kStopped));
  shownRun_ = run;
  ShowCounters();
}

// The hourly rate is rounded to a whole number.
void TFormStation::ShowCounters() {
  if (!translated_) return;
  LabelDone->setText(Word(kDone) + QString::number(engine_->DoneCount()));
  LabelFailed->setText(Word(kFailedCount) + QString::number(engine_->FailedCount()));
  LabelRate->setText(Word(kPerHour) + QString::number(std::lround(engine_->PerHour())));
}

// Reloads the settings first, so the engine starts with the job as now stored. If the start fails,
// the reason stays in the scan line and the buttons keep their state.
void TFormStation::BtStartClick() {
  LoadSettings();
  engine_->SetProcessEndedText(Word(kProcessEnded));
  LabelScan->clear();
  if (!engine_->Start()) {
    LabelScan->setText(Word(kNotStarted) + engine_->StartError());
    return;
  }
  ShowRun();
}

// The scan line is cleared so ShowRun writes the new state's text.
void TFormStation::BtStopClick() {
  LabelScan->clear();
  engine_->Stop();
  ShowRun();
}

// After the dialog is accepted, the job is saved into the INI file. LoadSettings then reads it
// back from disk, so if writing fails, the engine keeps the job the file still holds.
void TFormStation::BtJobClick() {
  // The button is off below the level; the store may have changed since.
  userLevel_ = StoredUserLevel();
  if (userLevel_ <= 1) {
    ShowError(FromQt(Word(kLevelNeeded)));
    ShowRun();
    return;
  }
  TFormStationJob dialog(this);
  dialog.SetJob(engine_->Job());
  TranslateWindow(static_cast<QWidget*>(&dialog));
  if (RunModal(&dialog) != QDialog::Accepted) return;
  IniFile ini(iniPath_);
  SaveStationJob(ini, dialog.Job());
  QString error;
  if (!ini.UpdateFile(&error)) ShowError(FromQt(iniPath_ + ": " + error));
  LoadSettings();
}

// Opens only with a record target and a serial the instrument itself reported, not just a scanned
// one. A failure to parse the target, open the store or query it leaves records empty, and the
// error text is shown next to the serial.
void TFormStation::ShowHistory(int slot) {
  const SlotStatus* status = engine_->Find(slot);
  if (recordTarget_.isEmpty() || !status || status->serial.isEmpty()) return;
  TFormStationHistory dialog(this);
  TranslateWindow(static_cast<QWidget*>(&dialog));
  dialog.LabelSerial->setText(status->serial);
  QStringList heads;
  // The heads are read after TranslateWindow, so they are in the window's language.
  for (int i = 0; i < 4; ++i) heads << ToQt(dialog.StrHistory->Item(i));
  dialog.TableRecords->setHorizontalHeaderLabels(heads);
  QString error;
  std::optional<QList<ProductionRecord>> records;
  if (const std::optional<RecordTarget> target = ParseRecordTarget(recordTarget_, &error)) {
    if (std::unique_ptr<RecordStore> store = RecordStore::Open(*target, &error)) {
      RecordQuery query;
      query.serial = status->serial;
      records = store->Find(query, &error);
    }
  }
  if (!records) {
    dialog.LabelSerial->setText(status->serial + " - " + Word(kRecordsUnreadable) + error);
  } else if (records->isEmpty()) {
    dialog.LabelSerial->setText(Word(kNoRecords) + status->serial);
  }
  // One row per record: start time, slot or "-" when none is known, command, and result with the
  // error after a colon.
  for (const ProductionRecord& record : records.value_or(QList<ProductionRecord>{})) {
    const int row = dialog.TableRecords->rowCount();
    dialog.TableRecords->insertRow(row);
    const QStringList cells = {record.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               record.slot ? QString::number(*record.slot) : QStringLiteral("-"), record.command,
                               record.result + (record.error.isEmpty() ? QString() : ": " + record.error)};
    for (int c = 0; c < cells.size(); ++c) dialog.TableRecords->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
  dialog.TableRecords->resizeColumnsToContents();
  RunModal(&dialog);
}

// TranslateWindow runs before translated_ is set, so no text is written in the untranslated words.
// LayOut waits for the event loop, by which time PanelTiles has its final size.
void TFormStation::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TranslateWindow(static_cast<QWidget*>(this));
  translated_ = true;
  engine_->SetProcessEndedText(Word(kProcessEnded));
  ShowRun();
  shown_.clear();  // every tile anew, at once
  for (const auto& [slot, status] : engine_->Slots()) ShowSlot(slot);
  QTimer::singleShot(0, this, &TFormStation::LayOut);
}

void TFormStation::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The column count depends on the panel's size, so each resize lays the tiles out again.
  LayOut();
}

// Asks only while jobs are running; answering No keeps the window open and the engine untouched.
void TFormStation::closeEvent(QCloseEvent* event) {
  if (engine_->JobsRunning() && !AskYesNo(FromQt(Word(kAskClose)))) {
    event->ignore();
    return;
  }
  // Stop, and stop the running jobs too (they were asked about).
  engine_->Shutdown(10000);
  event->accept();
}

// Keys for a dialog above, which is a different window, pass on unchanged. Returning true keeps
// every other key press from its target widget.
bool TFormStation::eventFilter(QObject* watched, QEvent* event) {
  // Keys anywhere in this window (not in a dialog above it) are the scanner's.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    ScanKey(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Enter hands over the scan; Escape clears it; Backspace drops the last character. Printable text
// is appended. A key with no text, such as Shift alone, changes nothing and leaves the label
// alone.
void TFormStation::ScanKey(QKeyEvent* key) {
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    Scanned();
    return;
  }
  if (key->key() == Qt::Key_Escape) {
    typed_.clear();
  } else if (key->key() == Qt::Key_Backspace) {
    typed_.chop(1);
  } else {
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint()) return;
    typed_ += text;
  }
  LabelScan->setText(Word(kScanner) + typed_);
}

// Blank scans are dropped. The engine picks the slot and reports it through slot, where 0 means
// none. On Sent the label shows the serial ScannedSerial reads from the scan and the slot it went
// to, e.g. "Platz 3".
void TFormStation::Scanned() {
  const QString typed = typed_.trimmed();
  typed_.clear();
  if (typed.isEmpty()) return;
  int slot = 0;
  const StationEngine::ScanOutcome outcome = engine_->Scan(typed, &slot);
  const QString where = slot > 0 ? Word(kSlot) + QString::number(slot) : QString();
  switch (outcome) {
    case StationEngine::ScanOutcome::Sent:
      LabelScan->setText(Word(kSerialNumber) + *ScannedSerial(typed) + Word(kSerialFor) + where);
      break;
    case StationEngine::ScanOutcome::Invalid:
      LabelScan->setText(Word(kRefused) + typed + (where.isEmpty() ? QString() : " (" + where + ")"));
      break;
    case StationEngine::ScanOutcome::NoSlot:
      LabelScan->setText(Word(kNoSlotWaits) + typed);
      break;
  }
}
