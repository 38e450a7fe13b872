/*
 * Shows a memory report built from a map file in a read-only, fixed-pitch text box, with a path
 * field, a browse button and two report buttons above it. FirstShown loads the configuration and,
 * when a map file name is stored in Glb, fills the box with the condensed report. Choosing a file
 * through the browse button stores the path in Glb, saves the configuration and starts a
 * one-second timer. TimermapTimer counts Countdown down and then runs the condensed analysis once.
 * OpenFormListe keeps at most one window alive and reuses it.
 */
#include "map_window.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "link/configuration.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/dialogs.h"
#include "util/msgbox.h"
#include "util/icons.h"

namespace {

// The TypeWriter style hint together with setFixedPitch is what makes Qt pick a monospace
// substitute when the named family is not installed.
QFont FixedPitchFont(const char* family) {
  QFont font(QString::fromLatin1(family));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);  // where the family is missing, a fixed-pitch one stands in
  return font;
}

// Silent on success; an error box naming the ini path from Glb appears only when SaveConfiguration
// reports failure.
void ReportSaveFailure() {
  if (!SaveConfiguration())
    ShowError("Die Konfiguration konnte nicht in " + FromQt(Glb->IniPath()) +
              " gespeichert werden.");
}

}  // namespace

// Builds the widgets and wires them up. The placement key and subkey given to TChildForm come from
// config::kMapPlacement.
TFormListe::TFormListe(QWidget* parent) : TChildForm("FormListe", config::kMapPlacement.key,
                                                     config::kMapPlacement.subkey, parent) {
  SetTranslated(false);
  setWindowTitle("Prog Listen");
  // The system menu only: no minimise or maximise buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetOpenCentred(true);
  resize(488, 420);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  Label1 = new QLabel("Speicheranalyse", panel);
  Label1->setObjectName("Label1");
  QFont titleFont = Label1->font();
  titleFont.setBold(true);
  // The title is scaled relative to the label's default font, so a 10 pt default becomes 12 pt.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  Label1->setFont(titleFont);
  QPalette titlePalette = Label1->palette();
  titlePalette.setColor(QPalette::WindowText, QColor(128, 0, 0));
  Label1->setPalette(titlePalette);

  EditMapfile = new QLineEdit(panel);
  EditMapfile->setObjectName("EditMapfile");
  BtMapfile = new QToolButton(panel);
  BtMapfile->setObjectName("BtMapfile");
  BtMapfile->setIcon(StandardIcon(QStyle::SP_DirOpenIcon));
  BtGerafft = new QPushButton("Gerafft", panel);
  BtGerafft->setObjectName("BtGerafft");
  BtDetails = new QPushButton("Details", panel);
  BtDetails->setObjectName("BtDetails");

  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->addWidget(Label1, 0, 0, 1, 4);
  grid->addWidget(EditMapfile, 1, 0);
  grid->addWidget(BtMapfile, 1, 1);
  grid->addWidget(BtGerafft, 1, 2);
  grid->addWidget(BtDetails, 1, 3);
  // Only the path column stretches, so the three buttons keep their natural width when the window
  // is resized.
  grid->setColumnStretch(0, 1);

  Memomap = new QPlainTextEdit(this);
  Memomap->setObjectName("Memomap");
  Memomap->setReadOnly(true);
  // No wrapping keeps each report line on one row, so columns in the fixed-pitch font stay
  // aligned; long lines scroll horizontally instead.
  Memomap->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memomap->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memomap->setFont(FixedPitchFont("Fixedsys"));

  Timermap = new QTimer(this);
  Timermap->setObjectName("Timermap");
  // One tick per second. The file is analysed on the tick that finds Countdown at 0. With
  // Countdown set to 2, the ticks go 2→1, then 1→0, and the third tick analyses, about three
  // seconds after the file was chosen.
  Timermap->setInterval(1000);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panel);
  // Stretch factor 1 gives the report box all the height the panel does not need.
  layout->addWidget(Memomap, 1);

  connect(BtGerafft, &QPushButton::clicked, this, &TFormListe::BtGerafftClick);
  connect(BtDetails, &QPushButton::clicked, this, &TFormListe::BtDetailsClick);
  connect(BtMapfile, &QToolButton::clicked, this, &TFormListe::BrowseClick);
  connect(Timermap, &QTimer::timeout, this, &TFormListe::TimermapTimer);

  // Centred on the screen unless the workspace or a stored placement puts it elsewhere.
  if (!CurrentWindowHost())
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
}

// The configuration must be loaded before Glb->MapFileName is read, or the field would show a name
// that is not yet filled in.
void TFormListe::FirstShown() {
  LoadConfiguration();
  EditMapfile->setText(Glb->MapFileName);
  // Without a map file there is nothing to analyse yet (no error for that).
  if (!Glb->MapFileName.trimmed().isEmpty()) Analyse(MapReportMode::Condensed);
}

// The box is cleared first, so a load that fails leaves it empty rather than showing the previous
// file's report. The path comes from the edit field, not from Glb.
void TFormListe::Analyse(MapReportMode mode) {
  Memomap->clear();
  std::vector<Text> report;
  if (!LoadMapReport(EditMapfile->text(), mode, &report)) return;
  QStringList lines;
  // The list is reserved to the report's size, so appending each converted line needs no
  // reallocation.
  lines.reserve(static_cast<qsizetype>(report.size()));
  for (const Text& line : report) lines.append(ToQt(line));
  Memomap->setPlainText(lines.join(u'\n'));
}

// The dialog opens in the folder of the current path and preselects that path. An empty field
// gives an empty start folder, which leaves the choice to the dialog.
void TFormListe::BrowseClick() {
  const QString current = EditMapfile->text();
  const QString path = RunFileDialog({FileDialogKind::Open, {},
                                      current.isEmpty() ? QString() : QFileInfo(current).path(),
                                      current, "Map-Datei (*.map)|*.map|Alle Dateien (*.*)|*.*",
                                      {}});
  // A cancelled dialog returns an empty path; the stored name, the field and the timer are then
  // left as they were.
  if (path.isEmpty()) return;
  Glb->MapFileName = path;
  EditMapfile->setText(path);
  ReportSaveFailure();
  // QTimer::start restarts a running timer. A second file chosen during the delay therefore
  // restarts both the countdown and the one-second phase.
  Countdown = kCountdown;
  Timermap->start();
}

void TFormListe::TimermapTimer() {
  if (Countdown > 0) {
    --Countdown;
    return;
  }
  // Stopped first: an error box would otherwise let the timer run on inside it.
  Timermap->stop();
  // The check uses the name in Glb, but Analyse reads the edit field. After a browse, both hold
  // the same path.
  if (!Glb->MapFileName.isEmpty()) Analyse(MapReportMode::Condensed);
}

// The static QPointer becomes null once the window is deleted, so the next call creates a fresh
// window instead of using a dangling pointer.
TFormListe* OpenFormListe() {
  static QPointer<TFormListe> window;
  return OpenSingle<TFormListe>(window, [] { return new TFormListe; });
}
