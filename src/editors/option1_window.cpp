/*
 * The service staff's options window, built on TOptionFormBase. Receive reads the option record,
 * checks its checksum, shows the serial number, keeps the type number and then reads the display
 * and printout lists. Send writes back only the list record. Send is enabled only after a valid
 * record has been read. Each transfer runs inside a TransferScope. Edits to the serial field are
 * copied to the global serial number text.
 */
#include "option1_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/option_transfer.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "lang/translate.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/msgbox.h"

TFormOption1::TFormOption1(QWidget* parent, const OptionTables& tables)
    : TOptionFormBase("FormOption1", config::kOption1Placement.subkey, 460, 482, parent) {
  SetTables(tables);
  // Index 0 is shown for a bad record and index 5 for a failed send.
  StrOpt1 = new MessageTable(this, "StrOpt1",
                             {"Options-Satz fehlerhaft", "Ger\xE4te Texte", "Ger\xE4teoptionen",
                              "\xC4nderungen speichern ?", "Keine", "Sende Fehler", "Datei",
                              "kann nicht geladen werden!?'"});

  BtClose = MakeToolButton("BtClose", Text(), "Fenster schliessen", QStyle::SP_DialogCloseButton);
  BtSend = MakeToolButton("BtSend", "Zum Ger\xE4t\rsenden", "Zum Ger\xE4t senden", QStyle::SP_ArrowUp);
  BtReceive = MakeToolButton("BtReceive", "Vom Ger\xE4t\rholen", "Aus Ger\xE4t holen",
                             QStyle::SP_ArrowDown);
  // Only a valid option record makes sending possible.
  BtSend->setEnabled(false);

  Label1 = new QLabel(QStringLiteral("Seriennummer"), Body());
  Label1->setObjectName("Label1");
  EditSernr = MakeSerialEdit(Body(), true);
  AddListPages();

  auto* body = new QVBoxLayout(Body());
  body->setContentsMargins(8, 4, 0, 0);
  auto* serial = new QHBoxLayout;
  serial->addWidget(Label1);
  serial->addSpacing(6);
  serial->addWidget(EditSernr);
  serial->addStretch(1);
  body->addLayout(serial);
  body->addSpacing(4);
  body->addWidget(PageControl1, 1);
  SetSizeRule(330, 300, 330, 300);

  connect(BtClose, &QToolButton::clicked, this, &TFormOption1::BtCloseClick);
  connect(BtSend, &QToolButton::clicked, this, &TFormOption1::BtSendClick);
  connect(BtReceive, &QToolButton::clicked, this, &TFormOption1::BtReceiveClick);
  connect(EditSernr, &QLineEdit::textChanged, this, &TFormOption1::EditSernrChange);
}

// After the base class's first-show handling, the display page is opened.
void TFormOption1::FirstShown() {
  TOptionFormBase::FirstShown();
  ShowPage(TabDisplay);
}

// Stores the field text globally and converts it to the number. Focus goes back to the display
// grid only while that page is shown.
void TFormOption1::EditSernrChange() {
  const Text text = SerialFieldValue();
  Glb->SerialNumberText = text;
  SerialTextToNumber(text);
  if (PageControl1->currentWidget() == TabDisplay) GridDisplay->setFocus();
}

void TFormOption1::BtReceiveClick() {
  if (OtherTransferRunning() || !CheckInstrument()) return;
  bool valid = false;
  {
    // The transfer scope is closed before the closing check at the end, so the window is no longer
    // transferring when close() runs.
    TransferScope busy(this);
    const QByteArray bytes = ReadParameterRecord(OptionRecord::kAddress, OptionRecord::kSize);
    valid = OptionRecord::ChecksumValid(bytes);
    if (!valid) {
      ShowError(StrOpt1->Item(0));
      // setText emits textChanged, so EditSernrChange runs here and updates the global serial text
      // too.
      EditSernr->setText(ToQt(kEmptySerialText));
      BtSend->setEnabled(false);
    } else {
      const OptionRecord record = OptionRecord::FromBytes(bytes);
      typeNumber_ = record.TypeNumber;
      // The number is set before setText, whose textChanged handler converts the shown text again.
      Glb->SerialNumber = record.SerialNumber;
      BtSend->setEnabled(true);
      EditSernr->setText(ToQt(SerialNumberToText(record.SerialNumber)));
      // The lists are read only after a record with a valid checksum.
      ReadListRecord();
    }
  }
  // Service staff do not work on an instrument whose record is broken.
  if (!valid && Glb->UserLevel < 3) close();
}

void TFormOption1::BtSendClick() {
  if (OtherTransferRunning()) return;
  TransferScope busy(this);
  // Unlike receiving, no instrument check runs before sending.
  if (!SendListRecord()) ShowError(StrOpt1->Item(5));
}

TFormOption1* OpenFormOption1(const OptionTables& tables) {
  // The tables are used only when a new window is created; an open window keeps the tables it was
  // given.
  static QPointer<TFormOption1> window;
  TFormOption1* form =
      OpenSingle<TFormOption1>(window, [&tables] { return new TFormOption1(nullptr, tables); });
  form->LayoutWindow();
  return form;
}
