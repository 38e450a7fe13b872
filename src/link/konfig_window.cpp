/*
 * Builds the port configuration dialog and ties it to the configuration functions. FillPortList
 * supplies the entries, which ShowPortList stores and FillControls puts into the combo box and
 * Label2; showEvent translates the window, refills those facts and selects the entry of
 * Glb->ComPort. The test and search buttons hand the chosen entry or the whole list to TestPort
 * and SearchPorts. OK writes the choices into Glb and saves them, and cancel restores the check
 * box and file name. One instance is kept and shown modally by ShowPortConfiguration, whose close
 * callback saves again and reopens the port.
 */
#include "konfig_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "glb.h"
#include "lang/translate.h"
#include "util/dialogs.h"
#include "util/modal.h"
#include "util/helpers.h"
#include "util/msgbox.h"

namespace {

// Label and pattern pairs separated by "|", the same form the shared file dialogs in glb.h use.
const Text kHexFilter = "Hex-Datei (*.H20)|*.H20|Hex-Datei (*.HEX)|*.HEX|Alle Dateien (*.*)|*.*";

// Keeps the trailing "/". A path without one gives an empty folder, since lastIndexOf returns -1
// and left(0) is empty.
QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

// The QPointer becomes null when the dialog is destroyed, so FormKonfig then builds a new one.
QPointer<TFormKonfig>& Instance() {
  static QPointer<TFormKonfig> instance;
  return instance;
}

QToolButton* ImageButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                         const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

// Empty hooks are allowed: imageinfoClick falls back to a message box and BtOKClick skips the
// status panel.
KonfigHooks& KonfigWindowHooks() {
  static KonfigHooks hooks;
  return hooks;
}

TFormKonfig::TFormKonfig(QWidget* parent) : QDialog(parent) {
  setObjectName("FormKonfig");
  setWindowTitle("Konfiguration");
  setFixedSize(557, 225);

  Label2 = new QLabel("Com-Port", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(16, 10, 220, 18);

  sEditComport = new QComboBox(this);
  sEditComport->setObjectName("sEditComport");
  sEditComport->setEditable(false);
  sEditComport->setGeometry(16, 30, 190, 28);

  BtVerbTest = new QPushButton("&Verbindung &Testen", this);
  BtVerbTest->setObjectName("BtVerbTest");
  BtVerbTest->setGeometry(218, 29, 140, 30);
  BtVerbTest->setAutoDefault(false);  // Enter in the file name field starts no test

  BtVerbSuchen = new QPushButton("Verbindung &Suchen", this);
  BtVerbSuchen->setObjectName("BtVerbSuchen");
  BtVerbSuchen->setGeometry(366, 29, 140, 30);
  BtVerbSuchen->setAutoDefault(false);

  imageinfo = ImageButton(this, "imageinfo", QStyle::SP_MessageBoxInformation, "INFO");
  imageinfo->setGeometry(514, 25, 38, 38);
  imageinfo->setIconSize(QSize(32, 32));

  CBAutocheck = new QCheckBox("Automatische suche nach Verbindung beim Programmstart", this);
  CBAutocheck->setObjectName("CBAutocheck");
  CBAutocheck->setToolTip(
      ToWidgetText("Verbindung Suchen bei jedem\rProgrammstart automatisch\rausf\xFChren."));
  CBAutocheck->setGeometry(16, 68, 500, 22);

  Label1 = new QLabel("Prog-Datei", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(16, 100, 200, 18);

  EditHexFile = new QLineEdit(this);
  EditHexFile->setObjectName("EditHexFile");
  EditHexFile->setGeometry(16, 120, 490, 26);

  BtHexFile = ImageButton(this, "BtHexFile", QStyle::SP_DirOpenIcon, "");
  BtHexFile->setGeometry(512, 119, 28, 28);

  Label3 = new QLabel(ToWidgetText("Firmware - Datei f\xFCr Upload"), this);
  Label3->setObjectName("Label3");
  Label3->setGeometry(16, 150, 300, 18);

  BtCancel = ImageButton(this, "BtCancel", QStyle::SP_DialogCancelButton, "Cancel");
  BtCancel->setGeometry(420, 178, 56, 40);
  BtCancel->setIconSize(QSize(28, 28));

  BtOK = ImageButton(this, "BtOK", QStyle::SP_DialogOkButton, "OK");
  BtOK->setGeometry(484, 178, 56, 40);
  BtOK->setIconSize(QSize(28, 28));

  strinfo = new MessageTable(this, "strinfo",
                             {"ACHTUNG! ",
                              "  Voraussetzung f\xFCr eine Verbindung zum Ger\xE4t ist:",
                              "  - das dieses Instrument mit einem daf\xFCr vorgesehenem ",
                              "    Kabel an den Computer angeschlossen ist.",
                              "  - das Instrument muss eingeschaltet sein",
                              "",
                              "Verbindung Testen ",
                              "  - testet ob das Programm mit ",
                              "    der ausgew\xE4hlten Schnittstelle",
                              "    eine Verbindung zum Ger\xE4t aufbauen",
                              "    kann.",
                              "",
                              "Verbindung Suchen:",
                              "  - sucht ob das Programm mit ",
                              "    einer der zur Verf\xFCgung stehenden Schnittstellen",
                              "    eine Verbindung zum Ger\xE4t aufbauen",
                              "    kann."});

  // Holds one entry; BtVerbTestClick shows Item(0) when no port is chosen.
  StrKonfig = new MessageTable(this, "StrKonfig", {kNoPortChosenText});

  // The hint names the device of the chosen port: the USB cable and a
  // built-in port look alike by their numbers alone.
  connect(sEditComport, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Index -1 comes from clear() and setCurrentIndex(-1) and gives no hint. value() returns an
    // empty string when devices is shorter than entries.
    sEditComport->setToolTip(index >= 0 ? list_.devices.value(index) : QString());
  });
  connect(BtVerbTest, &QPushButton::clicked, this, &TFormKonfig::BtVerbTestClick);
  connect(BtVerbSuchen, &QPushButton::clicked, this, &TFormKonfig::BtVerbSuchenClick);
  connect(imageinfo, &QToolButton::clicked, this, &TFormKonfig::imageinfoClick);
  connect(BtHexFile, &QToolButton::clicked, this, &TFormKonfig::BtHexFileClick);
  connect(BtOK, &QToolButton::clicked, this, &TFormKonfig::BtOKClick);
  connect(BtCancel, &QToolButton::clicked, this, &TFormKonfig::BtCancelClick);

  EditHexFile->setText(ShownHexFile());
  // The hook may be called after the dialog is gone; the QPointer turns such a call into nothing.
  SetHexFileView([self = QPointer<TFormKonfig>(this)](const QString& path) {
    if (self) self->EditHexFile->setText(path);
  });
}

TFormKonfig::~TFormKonfig() = default;

// listShown_ lets showEvent refill the controls after translation. The selection is cleared here
// and set again from ComPort when the dialog is shown.
void TFormKonfig::ShowPortList(const PortList& list) {
  UsbPort = list.UsbPort;
  UsbFound = list.UsbFound;
  list_ = list;
  listShown_ = true;
  FillControls();
  sEditComport->setCurrentIndex(-1);
}

// clear() comes first, so refilling never doubles the entries. Each entry's device path is its own
// hint, and every cable without a serial device adds one advice line to Label2's hint; with none,
// the hint is empty.
void TFormKonfig::FillControls() {
  sEditComport->clear();
  for (qsizetype i = 0; i < list_.entries.size(); ++i) {
    sEditComport->addItem(ToQt(list_.entries[i]));
    sEditComport->setItemData(static_cast<int>(i), list_.devices.value(i), Qt::ToolTipRole);
  }
  Label2->setText(ToQt(list_.label));
  // A cable on the bus without a serial device: what to do, on the label.
  QStringList advice;
  for (const UnboundUsbDevice& device : list_.unbound) advice << ToQt(UnboundCableAdvice(device));
  Label2->setToolTip(advice.join(u'\n'));
}

// Returns 0 with no selection, else the COM number in the entry text, so "COM7 ORX720 USB" gives
// 7.
int32_t TFormKonfig::ChosenPort() const {
  if (sEditComport->currentIndex() < 0) return 0;
  return EntryPort(FromQt(sEditComport->currentText()));
}

Text TFormKonfig::InfoText() const { return strinfo->Items().join("\r\n"); }

void TFormKonfig::Centre() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the dialog keeps its place.
  if (!screen) return;
  QRect box = frameGeometry();
  box.moveCenter(screen->availableGeometry().center());
  move(box.topLeft());
}

void TFormKonfig::showEvent(QShowEvent* event) {
  TranslateWindow(this);
  // The port list and the cable status are facts, not texts to translate.
  if (listShown_) FillControls();
  // The file row appears only for user levels 1 to 3, and stays hidden without Glb.
  const bool fileRow = Glb && Glb->UserLevel >= 1 && Glb->UserLevel <= 3;
  Label1->setVisible(fileRow);
  EditHexFile->setVisible(fileRow);
  BtHexFile->setVisible(fileRow);
  Label3->setVisible(fileRow);
  if (Glb) {
    CBAutocheck->setChecked(Glb->AutoCom);
    int chosen = -1;
    for (int i = 0; i < sEditComport->count(); ++i) {
      if (ParseInt(FromQt(sEditComport->itemText(i))) == Glb->ComPort) {
        chosen = i;
        break;
      }
    }
    // When no entry matches ComPort the index stays -1: no entry is chosen, and OK then keeps
    // ComPort as it was.
    sEditComport->setCurrentIndex(chosen);
  }
  Centre();
  QDialog::showEvent(event);
}

void TFormKonfig::BtVerbTestClick() {
  // With no entry chosen there is no port to test ("COM0" is none).
  if (sEditComport->currentIndex() < 0) {
    ShowError(StrKonfig->Item(0));
    return;
  }
  // TestPort leaves ComPort alone. Refused means another exchange holds the port; otherwise its
  // message tells the outcome either way.
  const PortTestResult result = TestPort(ChosenPort());
  if (result.refused)
    ShowError(kPortBusyText);
  else
    ShowInfo(result.message);
}

void TFormKonfig::BtVerbSuchenClick() {
  // Refused before the list is rebuilt: the search would take the port from
  // the running exchange.
  if (Glb->PortInUse()) {
    ShowError(kPortBusyText);
    return;
  }
  // The list is rebuilt and shown first, so the indices SearchPorts passes to choose match the
  // combo box entries.
  const PortList list = FillPortList();
  ShowPortList(list);
  const PortSearchResult result = SearchPorts(
      list.entries, [this](int index) { sEditComport->setCurrentIndex(index); },
      [](const Text& question) { return AskYesNo(question); });
  // Success shows no message; the accepted entry stays selected for OK to take.
  if (result.refused)
    ShowError(kPortBusyText);
  else if (result.chosen == 0)
    ShowError(kSearchNoDeviceText);
}

void TFormKonfig::imageinfoClick() {
  // The button's top-left corner in screen coordinates, where the hook places its list.
  const QPoint at = imageinfo->mapToGlobal(QPoint(0, 0));
  if (KonfigWindowHooks().ShowInfoList)
    KonfigWindowHooks().ShowInfoList(at, InfoText());
  else
    ShowInfo(InfoText());
}

void TFormKonfig::BtHexFileClick() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  // Folder and name are taken from the field. With no folder there, Glb->HexFileDir is used, and a
  // text without "/" is taken whole as the file name.
  request.folder = FolderOf(EditHexFile->text());
  if (request.folder.isEmpty() && Glb) request.folder = Glb->HexFileDir;
  request.fileName = EditHexFile->text().mid(EditHexFile->text().lastIndexOf(u'/') + 1);
  request.filter = kHexFilter;
  const QString path = RunFileDialog(request);
  // A cancelled file dialog returns an empty path and leaves the field as it was.
  if (!path.isEmpty()) EditHexFile->setText(path);
}

void TFormKonfig::BtOKClick() {
  TGlb& g = *Glb;
  g.AutoCom = CBAutocheck->isChecked();
  if (KonfigWindowHooks().ShowStatusPanel) KonfigWindowHooks().ShowStatusPanel(g.AutoCom);
  // Without a chosen entry the port stays as it was.
  if (sEditComport->currentIndex() >= 0) g.ComPort = ChosenPort();
  // SavedPort follows ComPort even when no entry was chosen.
  g.SavedPort = g.ComPort;
  // ApplyHexFile derives the binary file paths before SaveConfiguration writes them.
  ApplyHexFile(EditHexFile->text());
  if (!SaveConfiguration())
    ShowError("Die Konfiguration konnte nicht in " + FromQt(g.IniPath()) +
              " gespeichert werden.");
  // The dialog closes even when saving failed, once the error has been shown.
  accept();
}

void TFormKonfig::BtCancelClick() { reject(); }

void TFormKonfig::reject() {
  // Escape and the close box cancel as the button does.
  if (Glb) CBAutocheck->setChecked(Glb->AutoCom);
  // An edited file name is dropped with the rest of the dialog.
  EditHexFile->setText(ShownHexFile());
  // ComPort needs no reset: only OK and the close callback write it.
  QDialog::reject();
}

TFormKonfig* FormKonfig(QWidget* parent) {
  QPointer<TFormKonfig>& instance = Instance();
  // parent counts only when the dialog is first built.
  if (!instance) instance = new TFormKonfig(parent);
  return instance;
}

void ShowPortConfiguration() {
  TFormKonfig* form = FormKonfig();
  // The port list is rebuilt at every opening, so cables plugged in meanwhile appear.
  form->ShowPortList(FillPortList());
  // Opened during an exchange, the window does not hold it up; what it would
  // do with the port meanwhile (test, search) is refused as busy.
  OpenModal(form, [form = QPointer<TFormKonfig>(form)](int result) {
    if (!Glb) return;
    if (result == QDialog::Accepted && form) {
      // This is the same choice BtOKClick writes; the result of saving is not shown here.
      if (form->sEditComport->currentIndex() >= 0) Glb->ComPort = form->ChosenPort();
      SaveConfiguration();
    }
    // A running exchange closes the port itself at its end; reopening now
    // would close it under that exchange.
    if (Glb->PortInUse()) return;
    // Held around ReopenPort so that a tick during its waits does not take the port for the
    // terminal loop.
    const PortLease lease = Glb->Port.TryAcquire();
    Glb->ReopenPort();
  });
}
