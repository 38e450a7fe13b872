/*
 * Shows the instrument's fuel table in a read-only protocol, where it can be read from the
 * instrument, loaded from or stored to a file, and written back. Each toolbar button calls one
 * slot. Every slot returns at once while an exchange runs. Every instrument transfer is framed by
 * SetExchanging(true) and SetExchanging(false), which turn the buttons off and hold a port lease
 * for that time. sendEnabled_ keeps Send off after a failed read until a read succeeds.
 * OpenFormBrennstoffe keeps a single window in g_form, and the two dialog file names are saved
 * with the window placement.
 */
#include "fuel_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/fuel_table.h"
#include "lang/translate.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/files.h"
#include "util/msgbox.h"
#include "util/msgtable.h"
#include "util/placement.h"

namespace {

// The one open window; QPointer turns null when that window is deleted, so the opener can tell
// whether one still exists.
QPointer<TFormBrennstoffe> g_form;


// Protocol and error texts by index from the global StrBRNmsg table; this window uses indices 6 to
// 12.
Text Msg(int index) { return Glb->StrBRNmsg->Item(index); }

}  // namespace

TFormBrennstoffe::TFormBrennstoffe(QWidget* parent)
    : TChildForm("FormBrennstoffe", config::kFuelPlacement.key,
                 config::kFuelPlacement.subkey, parent),
      OpenDialog(FileDialogKind::Open, "TXT", "Textdatei (*.BIN)|*.BIN|Alle Dateien (*.*)|*.*"),
      SaveDialog(FileDialogKind::Save, "TXT", "Textdatei (*.bin)|*.bin|Alle Dateien (*.*)|*.*") {
  setWindowTitle(QStringLiteral("Brennstofftabelle"));

  BtClose = ToolbarButton(this, "BtClose", "", "BtClose|", QStyle::SP_DialogCloseButton);
  BtClear = ToolbarButton(this, "BtClear", "Protokoll\rleeren", "Eingaben l\xF6schen", QStyle::SP_TrashIcon);
  BtLoad = ToolbarButton(this, "BtLoad", "Aus Datei\rladen", "Aus Datei laden", QStyle::SP_DialogOpenButton);
  BtStore = ToolbarButton(this, "BtStore", "In Datei\rspeichern", "In Datei Speichern", QStyle::SP_DialogSaveButton);
  BtSend = ToolbarButton(this, "BtSend", "Zum Ger\xE4t\rsenden", "Zum Ger\xE4t senden", QStyle::SP_ArrowUp);
  BtReceive = ToolbarButton(this, "BtReceive", "Aus Ger\xE4t \rholen", "Aus Ger\xE4t holen", QStyle::SP_ArrowDown);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  // The order of this list is the left-to-right order of the buttons in the bar.
  for (QToolButton* b : {BtClose, BtClear, BtLoad, BtStore, BtSend, BtReceive}) bar->addWidget(b);
  bar->addStretch();

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  QFont bold = Memo->font();
  bold.setBold(true);
  Memo->setFont(bold);
  // The tooltip colour by role: a palette of its own would make the style
  // cache new pictures of the scroll bars for every window.
  Memo->viewport()->setBackgroundRole(QPalette::ToolTipBase);
  Memo->viewport()->setForegroundRole(QPalette::ToolTipText);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(bar);
  layout->addWidget(Memo, 1);
  resize(420, 300);

  // Registers the last file names as placement properties so that they are restored next time; the
  // pointers refer to members of this object, which is why the destructor saves first.
  AddPlacementProperty(TextProperty("OpenDialog", "FileName", &OpenDialog.FileName));
  AddPlacementProperty(TextProperty("SaveDialog", "FileName", &SaveDialog.FileName));

  connect(BtClose, &QToolButton::clicked, this, &QWidget::close);
  connect(BtClear, &QToolButton::clicked, this, &TFormBrennstoffe::BtClearClick);
  connect(BtLoad, &QToolButton::clicked, this, &TFormBrennstoffe::BtLoadClick);
  connect(BtStore, &QToolButton::clicked, this, &TFormBrennstoffe::BtStoreClick);
  connect(BtSend, &QToolButton::clicked, this, &TFormBrennstoffe::BtSendClick);
  connect(BtReceive, &QToolButton::clicked, this, &TFormBrennstoffe::BtReceiveClick);
}

// The stored file names point into this object; they are saved before it goes.
TFormBrennstoffe::~TFormBrennstoffe() { SavePlacementNow(); }

void TFormBrennstoffe::AddLine(const Text& line) { Memo->appendPlainText(ToQt(line)); }

void TFormBrennstoffe::SetExchanging(bool on) {
  // The transfers process window messages while they wait and do not refuse
  // a second call; the buttons stay off until the transfer is over.
  exchanging_ = on;
  // Takes the lease when the exchange starts; when it ends, an empty lease takes its place.
  busyLease_ = on ? Glb->Port.TryAcquire(PortUse::Window) : PortLease();
  // Send is left out here because it also depends on sendEnabled_.
  for (QToolButton* b : {BtClose, BtClear, BtLoad, BtStore, BtReceive}) b->setEnabled(!on);
  BtSend->setEnabled(!on && sendEnabled_);
}

// A running exchange blocks closing before the base class rules are even asked.
bool TFormBrennstoffe::CanClose() { return !exchanging_ && TChildForm::CanClose(); }

void TFormBrennstoffe::closeEvent(QCloseEvent* event) {
  // The base class decides whether the close is accepted; the serial port is closed and its handle
  // released only after an accepted close.
  TChildForm::closeEvent(event);
  // The port is left alone while the terminal (or anyone else) holds it.
  if (event->isAccepted() && Glb->ChannelMode() == PortHolder::Nobody) {
    Glb->Serial.Close();
    Glb->Serial.ReleaseHandle();
  }
}

// Send stays off for the whole read and comes back only when ReceiveSequence reports an installed
// table. sendEnabled_ starts true, so Send works before any read, for example after loading a
// file.
void TFormBrennstoffe::BtReceiveClick() {
  if (exchanging_) return;
  sendEnabled_ = false;
  BtSend->setEnabled(false);
  if (ReceiveSequence()) sendEnabled_ = true;
  BtSend->setEnabled(sendEnabled_);
}

// Without a connection the user is told and no exchange state is set. Otherwise ReadFuelTable
// writes each of its protocol lines into the memo through the callback.
bool TFormBrennstoffe::ReceiveSequence() {
  if (!Glb->CheckConnection(Glb->ComPort)) {
    ShowInfo(Glb->NoInstrumentText());
    return false;
  }
  SetExchanging(true);
  const bool ok = ReadFuelTable([this](const Text& line) { AddLine(line); });
  SetExchanging(false);
  return ok;
}

void TFormBrennstoffe::BtSendClick() {
  if (exchanging_) return;
  // Only a valid fuel image in global memory is sent; message 6 explains the refusal.
  if (!Glb->FuelMemoryValid) {
    ShowError(Msg(6));
    return;
  }
  AddLine(Msg(7));
  // The repaint and the pending events make message 7 visible before the blocking write starts.
  repaint();
  Glb->Pump().ProcessPending();
  SetExchanging(true);
  const bool written = Glb->WriteFuelMemory();
  SetExchanging(false);
  if (written) {
    AddLine(Msg(9));
    Glb->Pump().ProcessPending();
  } else {
    ShowError(Msg(8));
    AddLine(Msg(8));
  }
}

void TFormBrennstoffe::BtLoadClick() {
  if (exchanging_) return;
  // The program directory is offered only until a first file has been chosen.
  if (OpenDialog.FileName.isEmpty()) OpenDialog.InitialDir = Glb->ProgramDir;
  if (!OpenDialog.Execute()) return;
  const QString path = OpenDialog.FileName;
  // A loaded file also becomes the default target for the next store.
  SaveDialog.FileName = path;
  AddLine(Msg(10) + " " + FromQt(QFileInfo(path).fileName()));
  // When the image cannot be loaded, the byte count line is left out.
  if (!LoadFuelImage(path)) return;
  AddLine(Text::number(Glb->FuelMemoryLength) + " " + Msg(11));
}

void TFormBrennstoffe::BtStoreClick() {
  if (exchanging_) return;
  // With no earlier store, the folder falls back first to the open dialog's folder, then to the
  // program directory.
  if (SaveDialog.FileName.isEmpty()) {
    SaveDialog.InitialDir = OpenDialog.InitialDir;
    if (SaveDialog.InitialDir.isEmpty()) SaveDialog.InitialDir = Glb->ProgramDir;
  }
  if (!SaveDialog.Execute()) return;
  const QString path = SaveDialog.FileName;
  // The stored path also becomes the default for the next load.
  OpenDialog.FileName = path;
  // Written whole or not at all: a short file never replaces a good one.
  if (!WriteWholeFile(path, FuelImageFileBytes())) ShowError(Msg(12) + " " + FromQt(path));
}

void TFormBrennstoffe::BtClearClick() { Memo->clear(); }

TFormBrennstoffe* OpenFormBrennstoffe() {
  return OpenSingle<TFormBrennstoffe>(g_form, [] { return new TFormBrennstoffe; });
}
