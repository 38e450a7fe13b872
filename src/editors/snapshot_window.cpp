/*
 * Backs up the connected instrument into a snapshot file and restores one, as a single window.
 * OpenFormSicherungBackup and OpenFormSicherungRestore open the window and start Backup or
 * ChooseRestore. ChooseRestore checks the file, reads the instrument and keeps both states in
 * file_ and connected_. ShowDifferences then fills the table from them and enables "Schreiben".
 * BtSchreibenClick restores from those two states, reads the instrument again into connected_ and
 * redraws the table. While an exchange runs, exchanging_ blocks every action and closing.
 */
#include "snapshot_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editors/serial_number.h"
#include "link/glb.h"
#include "util/busy_cursor.h"
#include "util/dialogs.h"
#include "util/files.h"
#include "util/msgbox.h"
#include "util/msgtable.h"

namespace {

// A QPointer, so it turns null once the window is deleted and OpenSingle then builds a new one.
QPointer<TFormSicherung> g_form;

// The save dialog and the open dialog both use this filter.
constexpr char kFilter[] = "Ger\xE4tesicherung (*.s720)|*.s720|Alle Dateien (*.*)|*.*";

// The parts a restore from the window writes: all of them.
std::set<SnapshotPart> AllParts() { return {std::begin(kAllSnapshotParts), std::end(kAllSnapshotParts)}; }

// One window: opening it again brings it to the front.
TFormSicherung* OpenForm() {
  TFormSicherung* form = OpenSingle<TFormSicherung>(g_form, [] { return new TFormSicherung; });
  // The columns carry their names in the window's language before anything is shown.
  form->TableDiff->setHorizontalHeaderLabels({ToQt(form->StrSicherung->Item(0)),
                                              ToQt(form->StrSicherung->Item(1)),
                                              ToQt(form->StrSicherung->Item(2))});
  return form;
}

}  // namespace

// "Schreiben" and the serial check start disabled; they come alive only once ChooseRestore has
// stored both states.
TFormSicherung::TFormSicherung(QWidget* parent) : TChildForm("FormSicherung", "", "", parent) {
  setWindowTitle(ToQt("Ger\xE4tesicherung"));
  SetOpenCentred(true);

  Label1 = new QLabel(QStringLiteral("Datei"), this);
  Label1->setObjectName("Label1");
  EditDatei = new QLineEdit(this);
  EditDatei->setObjectName("EditDatei");
  EditDatei->setReadOnly(true);
  CheckSerial = new QCheckBox(ToQt("Seriennummer des Ger\xE4ts behalten"), this);
  CheckSerial->setObjectName("CheckSerial");
  CheckSerial->setEnabled(false);
  TableDiff = new QTableWidget(0, 3, this);
  TableDiff->setObjectName("TableDiff");
  TableDiff->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableDiff->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableDiff->verticalHeader()->setVisible(false);
  TableDiff->horizontalHeader()->setStretchLastSection(true);
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName("LabelStatus");
  LabelStatus->setWordWrap(true);
  LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  BtSchreiben = new QPushButton(ToQt("Schreiben"), this);
  BtSchreiben->setObjectName("BtSchreiben");
  BtSchreiben->setEnabled(false);
  BtClose = new QPushButton(ToQt("Schlie\xDF" "en"), this);
  BtClose->setObjectName("BtClose");

  // The window's texts that are no component's caption.
  StrSicherung = new MessageTable(this, "StrSicherung",
                                  {"Feld", "Im Ger\xE4t", "In der Sicherung",
                                   "Keine Unterschiede: das Ger\xE4t h\xE4lt die Sicherung.",
                                   "Geschrieben und zur\xFC" "ckgelesen: das Ger\xE4t h\xE4lt die Sicherung.",
                                   "Nicht alles geschrieben:", "Ger\xE4t gesichert:",
                                   "Sicherung fehlgeschlagen:",
                                   "Die Sicherung ist von einer anderen Ger\xE4tefamilie. Trotzdem schreiben?",
                                   "Die Datei wurde nach dem Sichern ge\xE4ndert (SHA-256).",
                                   "Unterschiede werden geschrieben, wenn Sie \"Schreiben\" klicken:"});

  auto* file = new QHBoxLayout;
  file->addWidget(Label1);
  file->addWidget(EditDatei, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckSerial);
  buttons->addStretch();
  buttons->addWidget(BtSchreiben);
  buttons->addWidget(BtClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(file);
  layout->addWidget(LabelStatus);
  layout->addWidget(TableDiff, 1);
  layout->addLayout(buttons);
  resize(620, 420);

  connect(BtSchreiben, &QPushButton::clicked, this, &TFormSicherung::BtSchreibenClick);
  connect(BtClose, &QPushButton::clicked, this, &QWidget::close);
  // Toggling changes only the wanted serial number, so the table is worked out again without
  // asking the instrument.
  connect(CheckSerial, &QCheckBox::toggled, this, [this] { ShowDifferences(); });
}

// Refused while ReadInstrumentSnapshot or RestoreSnapshot runs, because the methods that started
// them use the widgets again once they return.
bool TFormSicherung::CanClose() { return !exchanging_ && TChildForm::CanClose(); }

// Once on is false, "Schreiben" comes back only if the table has rows and the serial check only if
// a file is loaded. After a Backup the table is empty, so "Schreiben" stays off.
void TFormSicherung::SetExchanging(bool on) {
  exchanging_ = on;
  for (QWidget* w : {static_cast<QWidget*>(BtSchreiben), static_cast<QWidget*>(BtClose),
                     static_cast<QWidget*>(CheckSerial)})
    w->setEnabled(!on && (w != BtSchreiben || TableDiff->rowCount() > 0) && (w != CheckSerial || file_));
}

// Any loaded restore state is dropped before the dialog opens, so a later "Schreiben" cannot write
// an old comparison. A cancelled dialog still leaves the window emptied.
void TFormSicherung::Backup() {
  if (!Glb || exchanging_ || Glb->RefuseWhilePortInUse()) return;
  file_.reset();
  connected_.reset();
  TableDiff->setRowCount(0);
  BtSchreiben->setEnabled(false);
  CheckSerial->setEnabled(false);
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  request.caption = "Ger\xE4t sichern";
  request.folder = Glb->DataDir;
  // The serial number names the file, for example "12345.s720". A blank serial number gives
  // "Sicherung.s720".
  request.fileName = ToQt(Glb->SerialNumberText.trimmed().isEmpty() ? Text("Sicherung") : Glb->SerialNumberText) +
                     kSnapshotSuffix;
  request.filter = kFilter;
  request.defaultExt = "s720";
  const QString path = RunFileDialog(request);
  if (path.isEmpty()) return;
  EditDatei->setText(path);
  SetExchanging(true);
  Snapshot snapshot;
  QString error;
  bool ok = false;
  {
    const BusyCursor busy;
    // Because of the &&, the file is written only after a successful read, and error holds the
    // reason from whichever step failed.
    ok = ReadInstrumentSnapshot(&snapshot, &error) && WriteWholeFile(path, SnapshotFileBytes(snapshot), &error);
  }
  SetExchanging(false);
  const Text message = ok ? StrSicherung->Item(6) + " " + FromQt(path) : StrSicherung->Item(7) + " " + FromQt(error);
  LabelStatus->setText(ToQt(message));
  if (ok) ShowInfo(message);
  else ShowError(message);
}

// The old comparison is cleared only after a path is chosen, so cancelling the dialog keeps it.
void TFormSicherung::ChooseRestore() {
  if (!Glb || exchanging_ || Glb->RefuseWhilePortInUse()) return;
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.caption = "Ger\xE4t wiederherstellen";
  request.folder = Glb->DataDir;
  request.filter = kFilter;
  request.defaultExt = "s720";
  const QString path = RunFileDialog(request);
  if (path.isEmpty()) return;
  file_.reset();
  connected_.reset();
  TableDiff->setRowCount(0);
  BtSchreiben->setEnabled(false);
  EditDatei->setText(path);
  // Every field is checked before the instrument is asked.
  const SnapshotParse parsed = LoadSnapshotFile(path);
  if (!parsed.snapshot) {
    const Text message = StrSicherung->Item(7) + " " + FromQt(path + ": " + parsed.error);
    LabelStatus->setText(ToQt(message));
    ShowError(message);
    return;
  }
  // A hash mismatch is only reported, and the restore goes on.
  if (!parsed.hashMatches) ShowInfo(StrSicherung->Item(9));
  SetExchanging(true);
  Snapshot connected;
  QString error;
  bool read = false;
  {
    const BusyCursor busy;
    read = ReadInstrumentSnapshot(&connected, &error);
  }
  SetExchanging(false);
  if (!read) {
    const Text message = StrSicherung->Item(7) + " " + FromQt(error);
    LabelStatus->setText(ToQt(message));
    ShowError(message);
    return;
  }
  // Identities of a different family need a "yes". Answering no returns with file_ and connected_
  // still empty, so nothing can be written.
  if (IdentityFamily(parsed.snapshot->Identity) != IdentityFamily(connected.Identity) &&
      !AskYesNo(StrSicherung->Item(8) + "\r" + parsed.snapshot->Identity + " / " + connected.Identity))
    return;
  // The two states are stored only after every check has passed. ShowDifferences and
  // BtSchreibenClick do nothing without both.
  file_ = parsed.snapshot;
  connected_ = connected;
  CheckSerial->setEnabled(true);
  ShowDifferences();
}

// The instrument is the left side of the diff and the wanted state the right, which matches the
// headers "Im Gerät" and "In der Sicherung". A difference whose Part is no restorable part's name,
// such as "instrument" for identity or version, is left out of the table.
void TFormSicherung::ShowDifferences() {
  TableDiff->setRowCount(0);
  TableDiff->setHorizontalHeaderLabels(
      {ToQt(StrSicherung->Item(0)), ToQt(StrSicherung->Item(1)), ToQt(StrSicherung->Item(2))});
  if (!file_ || !connected_) return;
  const Snapshot wanted = WantedState(*file_, *connected_, CheckSerial->isChecked());
  std::vector<SnapshotDifference> shown;
  for (const SnapshotDifference& d : DiffSnapshots(*connected_, wanted))
    if (SnapshotPartFromName(d.Part)) shown.push_back(d);
  TableDiff->setRowCount(static_cast<int>(shown.size()));
  for (size_t i = 0; i < shown.size(); ++i) {
    const int row = static_cast<int>(i);
    TableDiff->setItem(row, 0, new QTableWidgetItem(shown[i].Field));
    TableDiff->setItem(row, 1, new QTableWidgetItem(shown[i].Left));
    TableDiff->setItem(row, 2, new QTableWidgetItem(shown[i].Right));
  }
  TableDiff->resizeColumnsToContents();
  LabelStatus->setText(ToQt(shown.empty() ? StrSicherung->Item(3) : StrSicherung->Item(10)));
  // Writing is offered only when at least one row is shown.
  BtSchreiben->setEnabled(!shown.empty());
}

void TFormSicherung::BtSchreibenClick() {
  if (!Glb || !file_ || !connected_ || exchanging_ || Glb->RefuseWhilePortInUse()) return;
  // The wanted state is worked out again from the check box as it stands when the button is
  // clicked.
  const Snapshot wanted = WantedState(*file_, *connected_, CheckSerial->isChecked());
  SetExchanging(true);
  RestoreReport report;
  {
    const BusyCursor busy;
    // RestoreSnapshot writes only the parts that differ and stops at the first part that fails.
    report = RestoreSnapshot(wanted, *connected_, AllParts());
  }
  SetExchanging(false);
  // What the instrument holds now is the new starting point.
  Snapshot now;
  QString error;
  // If this read fails, connected_ keeps the state from before the write, and the table is drawn
  // against that.
  if (ReadInstrumentSnapshot(&now, &error)) connected_ = now;
  ShowDifferences();
  if (report.Ok()) {
    LabelStatus->setText(ToQt(StrSicherung->Item(4)));
    ShowInfo(StrSicherung->Item(4));
    return;
  }
  QStringList lines;
  // One line per part with its outcome, then the messages, then what still differs after the
  // read-back.
  for (const auto& [part, outcome] : report.Parts) lines << SnapshotPartName(part) + ": " + PartOutcomeName(outcome);
  lines << report.Messages << DifferenceLines(report.Remaining);
  const Text message = StrSicherung->Item(5) + "\r" + FromQt(lines.join(u'\r'));
  // '\r' separates the lines for the message box; the label gets '\n' in their place.
  LabelStatus->setText(ToQt(message).replace(u'\r', u'\n'));
  ShowError(message);
}

// While the port is in use, the existing window (possibly null) is returned and no action starts.
TFormSicherung* OpenFormSicherungBackup() {
  if (!Glb || Glb->PortInUse()) return g_form;
  TFormSicherung* form = OpenForm();
  form->Backup();
  return form;
}

TFormSicherung* OpenFormSicherungRestore() {
  if (!Glb || Glb->PortInUse()) return g_form;
  TFormSicherung* form = OpenForm();
  form->ChooseRestore();
  return form;
}
