/*
 * The printer texts window: six length-limited fields, three in a header group and three in a
 * footer group, under tool buttons that clear, load, store, send and receive. OpenFormDrucker
 * keeps one window in g_form and reads from the instrument each time it is opened.
 * ReadFromInstrument and WriteToInstrument hold a port lease and disable the controls with
 * SetTransferring around ReadPrinterMemory and WritePrinterMemory. Neither starts while another
 * transfer or this window's own read runs. Any text change enables BtSend, and the two file
 * dialogs pass the last file name to each other.
 */
#include "printer_window.h"

#include <algorithm>
#include <memory>

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include "link/configuration.h"
#include "link/glb.h"
#include "link/service_record.h"
#include "upload/image_files.h"
#include "util/config_keys.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/msgbox.h"
#include "util/msgtable.h"
#include "util/icons.h"

namespace {

// The QPointer becomes null when the window is destroyed; closeEvent clears it already when a
// close is accepted.
QPointer<TFormDrucker> g_form;

// Pairs of description and pattern separated by bars.
constexpr char kFileFilter[] = "Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
// 24 characters with a bar at every fifth column, the width of one line.
constexpr char kRuler[] = "''''|''''|''''|''''|''''";

// A field that limits what is typed, pasted or dropped to 24 characters
// without cutting a longer text put in by the program (from a file): such a
// text may shrink but not grow, as the classic edit limit behaves. Only the
// user's input is checked; setText() is not.
class PrinterEdit : public QLineEdit {
 public:
  PrinterEdit(QWidget* parent, int limit) : QLineEdit(parent) {
    setValidator(new Limit(this, limit));
  }

 protected:
  // Each user input path runs inside Typed so that the validator checks it against the length
  // before the input.
  void keyPressEvent(QKeyEvent* event) override { Typed([&] { QLineEdit::keyPressEvent(event); }); }
  void inputMethodEvent(QInputMethodEvent* event) override {
    Typed([&] { QLineEdit::inputMethodEvent(event); });
  }
  void dropEvent(QDropEvent* event) override { Typed([&] { QLineEdit::dropEvent(event); }); }
  void contextMenuEvent(QContextMenuEvent* event) override {
    // Run here rather than popped up, so its paste counts as typed.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // exec() runs the menu to its end, so a paste from it happens while typing_ is set; the
    // unique_ptr deletes the menu afterwards.
    if (menu) Typed([&] { menu->exec(event->globalPos()); });
  }

 private:
  class Limit : public QValidator {
   public:
    Limit(PrinterEdit* edit, int limit) : QValidator(edit), edit_(edit), limit_(limit) {}
    State validate(QString& input, int& /*pos*/) const override {
      // Text set by the program, such as lines loaded from a file, is never refused.
      if (!edit_->typing_) return Acceptable;
      // Example: a loaded line of 30 characters gives before_ = 30, so typing a 31st is refused;
      // after deleting to 29, the next check allows at most 29, so the text only shrinks back
      // toward 24.
      return input.size() <= std::max<qsizetype>(limit_, edit_->before_) ? Acceptable : Invalid;
    }

   private:
    PrinterEdit* edit_;
    int limit_;
  };

  template <typename F>
  void Typed(F&& run) {
    typing_ = true;
    // The length before this one user action is the ceiling beyond the limit.
    before_ = text().size();
    run();
    typing_ = false;
  }

  bool typing_ = false;
  qsizetype before_ = 0;
};

QToolButton* MakeToolButton(QWidget* parent, const char* name, const Text& caption,
                            const Text& hint, QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(ToQt(caption));
  button->setToolTip(ToQt(hint));
  button->setIcon(StandardIcon(icon));
  button->setIconSize(kChildToolbarIconSize);
  // With no caption only the icon is shown, as for BtClose.
  button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly
                                               : Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFixedSize(60, 60);
  // Two lines of caption under the icon have to fit the 60 pixels.
  QFont small = button->font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  button->setFont(small);
  return button;
}

}  // namespace

// ---- the window ----

TFormDrucker::TFormDrucker(QWidget* parent)
    : TChildForm("FormDrucker", config::kPrinterPlacement.key,
                 config::kPrinterPlacement.subkey, parent),
      OpenDialog(FileDialogKind::Open, "TXT", kFileFilter),
      SaveDialog(FileDialogKind::Save, "TXT", kFileFilter) {
  setWindowTitle(QStringLiteral("Druckertexte"));
  // Only a title and a close button are requested, no minimise or maximise buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  resize(404, 340);
  setMinimumSize(300, 300);
  // The background is painted (paintEvent), not set as a palette of the
  // window's own: the style caches its buttons' pictures under their
  // palette, and a new palette with every window would leave them behind.

  StrDrucker = new MessageTable(this, "StrDrucker", {"Empfangsfehler", "Sendefehler"});

  auto* toolBar = new QWidget(this);
  toolBar->setObjectName("ToolBar1");
  auto* tools = new QHBoxLayout(toolBar);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(2);
  BtClose = MakeToolButton(toolBar, "BtClose", "", "Fenster schliessen",
                           QStyle::SP_DialogCloseButton);
  BtClear = MakeToolButton(toolBar, "BtClear", "Eingaben\nleeren", "Eingaben l\xF6schen",
                           QStyle::SP_DialogResetButton);
  BtLoad = MakeToolButton(toolBar, "BtLoad", "Aus Datei\nladen", "Aus Datei laden",
                          QStyle::SP_DialogOpenButton);
  BtStore = MakeToolButton(toolBar, "BtStore", "In Datei\nspeichern", "In Datei Speichern",
                           QStyle::SP_DialogSaveButton);
  BtSend = MakeToolButton(toolBar, "BtSend", "Zum Ger\xE4t\nsenden", "Zum Ger\xE4t senden",
                          QStyle::SP_ArrowUp);
  BtReceive = MakeToolButton(toolBar, "BtReceive", "Aus Ger\xE4t \nholen", "Aus Ger\xE4t holen",
                             QStyle::SP_ArrowDown);
  for (QToolButton* b : {BtClose, BtClear, BtLoad, BtStore, BtSend, BtReceive}) tools->addWidget(b);
  tools->addStretch();

  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  // Slots 0..2 are the header lines and 3..5 the footer lines, the order of the text memory and
  // the file.
  const char* editNames[kPrinterLines] = {"EditK1", "EditK2", "EditK3", "EditF1", "EditF2", "EditF3"};
  // Shared by both groups, so the labels are named Label1..Label6 in slot order.
  int labelNumber = 1;
  const auto makeGroup = [&](const char* name, const Text& title, int firstSlot, const char* rulerName) {
    auto* group = new QGroupBox(ToQt(title), this);
    group->setObjectName(name);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setVerticalSpacing(3);
    auto* ruler = new QLabel(QString::fromLatin1(kRuler), group);
    ruler->setObjectName(rulerName);
    ruler->setFont(fixed);
    grid->addWidget(ruler, 0, 1);
    for (int i = 0; i < 3; ++i) {
      const int slot = firstSlot + i;
      auto* label = new QLabel(QStringLiteral("Zeile %1").arg(i + 1), group);
      label->setObjectName(QStringLiteral("Label%1").arg(labelNumber++));
      auto* edit = new PrinterEdit(group, kPrinterLineWidth);
      edit->setObjectName(editNames[slot]);
      edit->setFont(fixed);
      // Room for 26 wide characters plus 8 pixels, so all 24 characters of a line show.
      edit->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(kPrinterLineWidth + 2, u'M')) + 8);
      // The window's eventFilter turns Return and Enter in these fields into a move to the next
      // field.
      edit->installEventFilter(this);
      // Changes made by the program, such as SetLines or ClearFields, also enable sending.
      connect(edit, &QLineEdit::textChanged, this, [this] { BtSend->setEnabled(true); });
      label->setBuddy(edit);
      grid->addWidget(label, i + 1, 0);
      grid->addWidget(edit, i + 1, 1);
      edits_[slot] = edit;
    }
    // The ruler's marks stand over the columns of the text.
    const QMargins text = edits_[firstSlot]->textMargins();
    // The 4 extra pixels follow the field's own frame, so each mark stands over its character
    // column.
    ruler->setContentsMargins(text.left() + 4, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    return group;
  };
  GroupKopf = makeGroup("GroupBox1", "Kopfzeilen", 0, "LabelLineal1");
  GroupFuss = makeGroup("GroupBox2", "Fu\xDFzeilen", 3, "LabelLineal2");

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(6, 4, 6, 6);
  main->setSpacing(4);
  main->addWidget(toolBar);
  main->addWidget(GroupKopf);
  main->addWidget(GroupFuss);
  main->addStretch();

  connect(BtClose, &QToolButton::clicked, this, &QWidget::close);
  connect(BtClear, &QToolButton::clicked, this, &TFormDrucker::ClearFields);
  connect(BtLoad, &QToolButton::clicked, this, &TFormDrucker::LoadFromFile);
  connect(BtStore, &QToolButton::clicked, this, &TFormDrucker::StoreToFile);
  connect(BtSend, &QToolButton::clicked, this, &TFormDrucker::WriteToInstrument);
  connect(BtReceive, &QToolButton::clicked, this, &TFormDrucker::ReadFromInstrument);

  // A new window starts with no failed read recorded.
  if (Glb) Glb->PrinterReadFailed = false;
}

TFormDrucker::~TFormDrucker() = default;

QLineEdit* TFormDrucker::Edit(int32_t slot) const {
  // Out-of-range slots give null instead of reading past edits_.
  return slot >= 0 && slot < kPrinterLines ? edits_[slot] : nullptr;
}

QList<Text> TFormDrucker::Lines() const {
  QList<Text> lines;
  for (QLineEdit* edit : edits_) lines.append(FromQt(edit->text()));
  return lines;
}

void TFormDrucker::SetLines(const QList<Text>& lines) {
  // Missing lines are set empty, so a short list clears the remaining fields.
  for (int32_t s = 0; s < kPrinterLines; ++s) edits_[s]->setText(ToQt(lines.value(s)));
}

void TFormDrucker::ClearFields() {
  for (QLineEdit* edit : edits_) edit->clear();
}

void TFormDrucker::SetTransferring(bool on) {
  // BtSend is left to the caller: its state says whether there is anything to send.
  for (QToolButton* b : {BtClose, BtClear, BtLoad, BtStore, BtReceive}) b->setEnabled(!on);
  for (QLineEdit* edit : edits_) edit->setEnabled(!on);
  if (on) BtSend->setEnabled(false);
}

bool TFormDrucker::ReadFromInstrument() {
  if (!Glb) return false;
  // A read from inside the wait of a transfer would take the port from it.
  if (reading_ || Glb->TransferBusy() || Glb->TransferRunning()) {
    Glb->PrinterReadFailed = true;
    return false;
  }
  if (!Glb->CheckConnection(Glb->ComPort)) {
    // Nothing was read, so the user data image is not this instrument's.
    Glb->PrinterReadFailed = true;
    ShowInfo(Glb->NoInstrumentText());
    return false;
  }
  // The fields are emptied first, so a failed read leaves nothing of an earlier instrument to
  // send; the textChanged this fires is overridden below.
  ClearFields();
  Glb->PrinterReadFailed = false;
  PortLease busy = Glb->Port.TryAcquire(PortUse::Window);
  reading_ = true;
  FocusKeeper focus(this);
  SetTransferring(true);
  const bool ok = ReadPrinterMemory();
  SetTransferring(false);
  if (ok) {
    SetLines(PrinterTextsFromMemory(Glb->TextMemory));
    BtSend->setEnabled(true);
    Glb->PrinterReadFailed = false;
  } else {
    BtSend->setEnabled(false);
    Glb->PrinterReadFailed = true;
    // Item 0 of StrDrucker is the receive error text.
    ShowError(StrDrucker->Item(0));
  }
  reading_ = false;
  busy.Release();
  // After the lease is released, a failed read closes the window for user levels below 2;
  // OpenFormDrucker checks Closing() for this.
  if (!ok && Glb->UserLevel < 2) close();
  return ok;
}

bool TFormDrucker::WriteToInstrument() {
  if (!Glb || reading_ || Glb->TransferBusy() || Glb->TransferRunning()) return false;
  const QList<Text> lines = Lines();
  // Closing the window in the middle of the write would take the port from it.
  const bool sendEnabled = BtSend->isEnabled();
  FocusKeeper focus(this);
  PortLease busy = Glb->Port.TryAcquire(PortUse::Window);
  // The record is finished with the outcome and, on failure, the send error text.
  ServiceRecord record(QStringLiteral("printer write"));
  SetTransferring(true);
  const bool ok = WritePrinterMemory(lines);
  SetTransferring(false);
  record.Finish(ok, ok ? QString() : ToQt(StrDrucker->Item(1)));
  BtSend->setEnabled(sendEnabled);
  busy.Release();
  if (!ok) ShowError(StrDrucker->Item(1));
  return ok;
}

void TFormDrucker::LoadFromFile() {
  // Before any file was chosen, the open dialog starts in the program folder.
  if (OpenDialog.FileName.isEmpty() && Glb) OpenDialog.InitialDir = Glb->ProgramDir;
  if (!OpenDialog.Execute()) return;
  QByteArray content;
  QString error;
  if (!ReadWholeFile(OpenDialog.FileName, &content, &error)) {
    ShowError(FromQt(error));
    return;
  }
  SetLines(PrinterTextsFromFile(content));
  // The next store proposes the file just loaded.
  SaveDialog.FileName = OpenDialog.FileName;
}

void TFormDrucker::StoreToFile() {
  if (SaveDialog.FileName.isEmpty()) {
    // A first store starts where loading started, or else in the program folder.
    SaveDialog.InitialDir = OpenDialog.InitialDir;
    if (SaveDialog.InitialDir.isEmpty() && Glb) SaveDialog.InitialDir = Glb->ProgramDir;
  }
  if (!SaveDialog.Execute()) return;
  QString error;
  if (!WriteWholeFile(SaveDialog.FileName, PrinterTextFile(Lines()), &error)) {
    ShowError(FromQt(error));
    return;
  }
  // The next load proposes the file just stored.
  OpenDialog.FileName = SaveDialog.FileName;
}

void TFormDrucker::closeEvent(QCloseEvent* event) {
  TChildForm::closeEvent(event);
  // A close refused by the base class leaves the window registered and the instrument held.
  if (!event->isAccepted()) return;
  closing_ = true;
  // Cleared here so that OpenFormDrucker creates a new window instead of returning this closing
  // one.
  if (g_form == this) g_form = nullptr;
  if (Glb) Glb->ReleaseInstrument();
}

void TFormDrucker::paintEvent(QPaintEvent* event) {
  // Filled before the base class paints, so child widgets draw over the background.
  QPainter(this).fillRect(rect(), QColor(250, 250, 244));
  TChildForm::paintEvent(event);
}

bool TFormDrucker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and Enter are consumed here and only move the focus, in either of the six fields.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextPrevChild(true);
      return true;
    }
  }
  return TChildForm::eventFilter(watched, event);
}

TFormDrucker* OpenFormDrucker() {
  TFormDrucker* form = OpenSingle<TFormDrucker>(g_form, [] { return new TFormDrucker(); });
  // Every open reads at once; a failed read may have closed the window, which is then not handed
  // back.
  form->ReadFromInstrument();
  if (form->Closing()) return nullptr;
  if (WindowHost* host = CurrentWindowHost()) host->Activate(form);
  else form->raise();
  // The fields were just filled anew: typing starts a new first line.
  form->FocusFirstInput();
  return form;
}

TFormDrucker* FormDrucker() { return g_form; }
