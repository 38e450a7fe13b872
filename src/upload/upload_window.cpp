/*
 * Runs the upload window: a toolbar of start buttons, a read-only log and two one-second timers
 * around a TUploadSequence. Each start button calls Run with one variant of the sequence. Run
 * disables the buttons, lends the sequence the region window as chooser when none is set, writes a
 * service record of the files used and the outcome, and reports a busy port. The extra buttons
 * appear by Glb's emergency mode and user level, and shown code never hides them again. One timer
 * keeps the caption on the current program image name; the other, when watching is on, starts an
 * automatic upload after the program image changes on disk.
 */
#include "upload_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "lang/translate.h"
#include "link/configuration.h"
#include "link/diagnose_window.h"
#include "link/glb.h"
#include "link/service_record.h"
#include "upload/region_window.h"
#include "util/config_keys.h"
#include "util/msgbox.h"
#include "util/msgtable.h"
#include "util/icons.h"

namespace {

QToolButton* MakeButton(QWidget* parent, const char* name, const Text& caption, const Text& hint,
                        QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFixedSize(60, 60);
  button->setAutoRaise(true);
  button->setIcon(StandardIcon(icon));
  button->setIconSize(kChildToolbarIconSize);
  // Two caption lines must fit the 60 pixels.
  QFont font = button->font();
  font.setPixelSize(10);
  button->setFont(font);
  // Buttons without a caption, BtClose and Btwatch, show only the icon.
  if (caption.isEmpty()) {
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  } else {
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setText(ToWidgetText(caption));
  }
  if (!hint.isEmpty()) button->setToolTip(ToWidgetText(hint));
  return button;
}

}  // namespace

// stamp_ starts at the time the window is made, so the watch reacts only to a program image
// written after that.
TFormloadProg::TFormloadProg(QWidget* parent)
    : TChildForm("FormloadProg", config::kUploadPlacement.key,
                 config::kUploadPlacement.subkey, parent),
      sequence_(this),
      stamp_(QDateTime::currentDateTime()) {
  StrLaden = CreateStrLaden(this);
  setWindowTitle(ToQt(StrLaden->Item(1)));
  SetOpenCentred(true);
  setMinimumSize(300, 300);
  resize(415, 268);  // raised to the minimum height

  ToolBar1 = new QWidget(this);
  ToolBar1->setObjectName("ToolBar1");
  BtClose = MakeButton(ToolBar1, "BtClose", {}, "Fenster schliessen", QStyle::SP_DialogCloseButton);
  BtAuto = MakeButton(ToolBar1, "BtAuto", "Programm \nladen",
                      "Programm + Programmdatensatz\r\nzum Ger\xE4t senden.\r\n"
                      "Start automatisch aus Programmlauf",
                      QStyle::SP_ArrowUp);
  BtDefault = MakeButton(ToolBar1, "BtDefault", "Laden \nStandard ", {}, QStyle::SP_DialogApplyButton);
  BtDefaultNot =
      MakeButton(ToolBar1, "BtDefaultNot", "Not Laden\nStandard", {}, QStyle::SP_MessageBoxWarning);
  BtSend = MakeButton(ToolBar1, "BtSend", "Programm\nNot laden",
                      "Programm + Programmdatensatz\r\nzum Ger\xE4t senden\r\n"
                      "Start nach 20 Sek. F und !",
                      QStyle::SP_MessageBoxCritical);
  Btwatch = MakeButton(ToolBar1, "Btwatch", {}, "Dateiversion \xFC" "berwachen",
                       QStyle::SP_FileDialogContentsView);
  Btwatch->setCheckable(true);
  // Only the close and automatic buttons show from the start; ApplyVisibility shows the others.
  for (QToolButton* b : {BtDefault, BtDefaultNot, BtSend, Btwatch}) b->setVisible(false);

  auto* bar = new QHBoxLayout(ToolBar1);
  bar->setContentsMargins(2, 2, 2, 2);
  bar->setSpacing(1);
  bar->addWidget(BtClose);
  bar->addWidget(BtAuto);
  bar->addWidget(BtDefault);
  bar->addWidget(BtDefaultNot);
  bar->addSpacing(16);
  bar->addWidget(BtSend);
  bar->addWidget(Btwatch);
  bar->addStretch(1);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font = Memo1->font();
  font.setPixelSize(13);
  Memo1->setFont(font);
  // The tooltip colour by role, not by a palette of the window's own: the
  // style caches the scroll bars' pictures under their palette, and a new
  // palette with every window would leave new pictures behind each time.
  Memo1->viewport()->setBackgroundRole(QPalette::ToolTipBase);
  Memo1->viewport()->setForegroundRole(QPalette::ToolTipText);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(Memo1, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Timer1 refreshes the caption and Timer2 polls the program image, both once a second from
  // construction on.
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TFormloadProg::Timer1Timer);
  connect(Timer2, &QTimer::timeout, this, &TFormloadProg::Timer2Timer);
  Timer1->start();
  Timer2->start();

  connect(BtClose, &QToolButton::clicked, this, &TFormloadProg::BtCloseClick);
  connect(BtAuto, &QToolButton::clicked, this, &TFormloadProg::BtAutoClick);
  connect(BtDefault, &QToolButton::clicked, this, &TFormloadProg::BtDefaultClick);
  connect(BtDefaultNot, &QToolButton::clicked, this, &TFormloadProg::BtDefaultNotClick);
  connect(BtSend, &QToolButton::clicked, this, &TFormloadProg::BtSendClick);

  sequence_.StrLaden = StrLaden;
  // The sequence reaches the window only through these hooks, to bring it forward and to repaint
  // it.
  sequence_.ShowWindow = [this] { BringToFront(); };
  sequence_.Repaint = [this] { update(); };

  // Without a window host the window is centred on the primary screen's free area.
  if (!CurrentWindowHost()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect box = frameGeometry();
      box.moveCenter(screen->availableGeometry().center());
      move(box.topLeft());
    }
  }
}

TFormloadProg::~TFormloadProg() = default;

void TFormloadProg::Clear() { Memo1->clear(); }

void TFormloadProg::AddLine(const Text& line) { Memo1->appendPlainText(ToQt(line)); }

Text TFormloadProg::CaptionText() const {
  const QString name = Glb ? Glb->HexFileName : QString();
  // Without Glb the brackets stay empty.
  return StrLaden->Item(1) + " [ " + FromQt(name) + " ]";
}

void TFormloadProg::ApplyVisibility() {
  if (!Glb) return;
  // Buttons are only ever shown here, so a button once shown stays shown even after the mode or
  // level changes.
  if (Glb->EmergencyMode) BtSend->setVisible(true);
  if (Glb->UserLevel == 2) {
    BtDefault->setVisible(true);
    BtDefaultNot->setVisible(true);
  }
  if (Glb->UserLevel == 3) Btwatch->setVisible(true);
}

void TFormloadProg::showEvent(QShowEvent* event) {
  TChildForm::showEvent(event);  // translation and placement
  ApplyVisibility();
  setWindowTitle(ToQt(CaptionText()));
}

// Closing is refused while an upload runs, whatever the base class allows.
bool TFormloadProg::CanClose() { return !UploadRunning() && TChildForm::CanClose(); }

void TFormloadProg::closeEvent(QCloseEvent* event) {
  TChildForm::closeEvent(event);
  // Emergency mode ends only when the close actually went through.
  if (event->isAccepted() && Glb) Glb->EmergencyMode = false;
}

void TFormloadProg::BringToFront() {
  if (WindowHost* host = CurrentWindowHost()) {
    host->Activate(this);
    return;
  }
  show();
  raise();
  activateWindow();
}

void TFormloadProg::Run(bool (TUploadSequence::*variant)()) {
  // Btwatch is not among these, so it stays usable during a run.
  const QList<QToolButton*> starts = {BtClose, BtAuto, BtDefault, BtDefaultNot, BtSend};
  for (QToolButton* b : starts) b->setEnabled(false);
  // The region is chosen in the region window unless a chooser is set.
  const bool ownRegionChoice = !ChooseRegionHook;
  if (ownRegionChoice) ChooseRegionHook = [] { return FormRegion()->ChooseRegion(); };
  // The window cannot close while the upload runs (CanClose), so it still
  // exists when the variant returns.
  const bool emergency = variant == &TUploadSequence::RunEmergency;
  const bool standard = variant == &TUploadSequence::RunStandard || variant == &TUploadSequence::RunEmergencyStandard;
  // The command text names the variant: "upload" for RunAuto, "--emergency", "--standard", and
  // "--emergency-standard" for any other variant.
  ServiceRecord record(variant == &TUploadSequence::RunAuto ? QStringLiteral("upload")
                       : emergency                           ? QStringLiteral("upload --emergency")
                       : variant == &TUploadSequence::RunStandard ? QStringLiteral("upload --standard")
                                                                  : QStringLiteral("upload --emergency-standard"));
  const bool ran = (sequence_.*variant)();
  // Only a chooser lent here is removed, so one set by a caller stays in place.
  if (ownRegionChoice) ChooseRegionHook = nullptr;
  // The files as the upload took them (the region choice sets the data set).
  record.AddFile(QStringLiteral("program image"), Glb->HexFilePath);
  // The emergency variant records only the program image, and the two standard variants add the
  // data set. Only RunAuto adds the user data image as well.
  if (!emergency) record.AddFile(QStringLiteral("data set"), Glb->BinFilePath);
  if (!emergency && !standard) record.AddFile(QStringLiteral("user data image"), Glb->UserBinPath);
  // The last non-empty log line becomes the record's message; when the port could not be taken,
  // kPortBusyText is used instead.
  const QStringList log = Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
  // The upload counts as completed only when the sequence ran, reached its end and left no upload
  // error.
  const bool completed = ran && sequence_.Completed && !sequence_.UploadError;
  record.Finish(completed, !ran ? ToQt(kPortBusyText) : log.isEmpty() ? QString() : log.last());
  for (QToolButton* b : starts) b->setEnabled(true);
  if (!ran) ShowError(kPortBusyText);
  // The emergency standard variant sets EmergencyMode.
  if (Glb && Glb->EmergencyMode) BtSend->setVisible(true);
}

void TFormloadProg::BtCloseClick() {
  sequence_.UploadError = false;
  close();
}

void TFormloadProg::BtAutoClick() { Run(&TUploadSequence::RunAuto); }
void TFormloadProg::BtDefaultClick() { Run(&TUploadSequence::RunStandard); }
void TFormloadProg::BtDefaultNotClick() { Run(&TUploadSequence::RunEmergencyStandard); }
void TFormloadProg::BtSendClick() { Run(&TUploadSequence::RunEmergency); }

void TFormloadProg::Timer1Timer() { setWindowTitle(ToQt(CaptionText())); }

void TFormloadProg::Timer2Timer() {
  if (!Btwatch->isChecked() || !Glb) return;
  // The timer is stopped for the length of the tick, so no further tick runs until this one, and
  // any upload it starts, has returned. It is restarted below on every path past the first check.
  Timer2->stop();
  // A change seen while another upload or transfer runs is left for a later
  // tick: the stamp is taken only when the upload can start.
  QFile file(Glb->HexFilePath);
  if (!Glb->HexFilePath.isEmpty() && UploadMayStart() && file.open(QIODevice::ReadOnly)) {
    const QDateTime modified = QFileInfo(file).lastModified();
    file.close();
    // With stamp_ at T and the file written at T plus 5 s, the upload starts and stamp_ takes the
    // file time, so the next tick sees no newer time. An invalid file time starts nothing.
    if (modified.isValid() && modified > stamp_) {
      stamp_ = modified;
      BringToFront();
      Run(&TUploadSequence::RunAuto);
    }
  }
  Timer2->start();
}

TFormloadProg* OpenFormloadProg() {
  static QPointer<TFormloadProg> slot;
  TFormloadProg* window = OpenSingle<TFormloadProg>(slot, [] { return new TFormloadProg; });
  // The button is shown here as well as in ApplyVisibility, so a window that is already open also
  // gets it in emergency mode.
  if (Glb && Glb->EmergencyMode) window->BtSend->setVisible(true);
  // The "Diagnose" window is translated now, so that the lines the upload
  // writes there while it is visible appear in the current language.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* diagnose = qobject_cast<TFormDiagnose*>(top)) TranslateWindow(diagnose);
  return window;
}

TFormloadProg* OpenFormloadProgEmergency() {
  if (Glb) {
    // Emergency mode is set before the window is opened, so OpenFormloadProg shows BtSend at once.
    Glb->EmergencyMode = true;
    Glb->OpenPort(9600, false);
  }
  return OpenFormloadProg();
}
