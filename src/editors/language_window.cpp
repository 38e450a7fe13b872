/*
 * Reads the instrument's language table and current language, shows them in a list and a read-only
 * field, and sends the chosen language back. A single-shot 400 ms timer starts the read: once
 * after construction, again from OpenFormSprache, and after each successful send so the new choice
 * is read back. While an exchange runs, SetExchanging turns off the buttons and the list and keeps
 * the focus. If the timer fires during an exchange, it re-arms itself instead of reading. Send
 * becomes possible only after a read that the instrument answered.
 */
#include "language_window.h"

#include <algorithm>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/instrument_language.h"
#include "lang/translate.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/msgbox.h"

namespace {

// The one open window; it is null once that window is deleted.
QPointer<TFormSprache> g_form;


}  // namespace

TFormSprache::TFormSprache(QWidget* parent)
    : TChildForm("FormSprache", config::kLanguagePlacement.key,
                 config::kLanguagePlacement.subkey, parent) {
  setWindowTitle(ToQt("Sprache im Messger\xE4t"));

  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  BtClose = ToolbarButton(this, "BtClose", "", "Fenster schliessen", QStyle::SP_DialogCloseButton);
  Btholen = ToolbarButton(this, "Btholen", "Sprache \rholen",
                       "Sprachtabelle und \raktuelle Auswahl \raus Ger\xE4t lesen.",
                       QStyle::SP_ArrowDown);
  BtSend = ToolbarButton(this, "BtSend", "Sprache\rSenden", "Ausgew\xE4hlte Sprache\rim Ger\xE4t einstellen",
                      QStyle::SP_ArrowUp);
  // Stays off until a read succeeds, because the list is empty before then.
  BtSend->setEnabled(false);
  bar->addWidget(BtClose);
  bar->addWidget(Btholen);
  bar->addWidget(BtSend);
  bar->addStretch();

  Label1 = new QLabel(QStringLiteral("Auswahl"), this);
  Label1->setObjectName("Label1");
  ListBoxSprache = new QListWidget(this);
  ListBoxSprache->setObjectName("ListBoxSprache");
  // Several rows may be selected, but only the current row is sent.
  ListBoxSprache->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Label2 = new QLabel(ToQt("Sprache im Ger\xE4t"), this);
  Label2->setObjectName("Label2");
  EditSpracheakt = new QLineEdit(this);
  EditSpracheakt->setObjectName("EditSpracheakt");
  EditSpracheakt->setReadOnly(true);
  QFont bold = EditSpracheakt->font();
  bold.setBold(true);
  EditSpracheakt->setFont(bold);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 8);
  layout->addLayout(bar);
  layout->addWidget(Label1);
  layout->addWidget(ListBoxSprache, 1);
  layout->addWidget(Label2);
  layout->addWidget(EditSpracheakt);
  resize(260, 340);

  // QTimer::start on a running timer restarts it, so several starts in quick succession still lead
  // to one read.
  Timerdelay = new QTimer(this);
  Timerdelay->setObjectName("Timerdelay");
  Timerdelay->setSingleShot(true);
  Timerdelay->setInterval(400);

  connect(BtClose, &QToolButton::clicked, this, &QWidget::close);
  connect(Btholen, &QToolButton::clicked, this, &TFormSprache::BtholenClick);
  connect(BtSend, &QToolButton::clicked, this, &TFormSprache::BtSendClick);
  connect(ListBoxSprache, &QListWidget::itemDoubleClicked, this, [this] { BtSendClick(); });
  connect(Timerdelay, &QTimer::timeout, this, &TFormSprache::TimerdelayTimer);
  Timerdelay->start();
}

bool TFormSprache::CanClose() { return !exchanging_ && TChildForm::CanClose(); }

// Focus is kept only on the change from idle to busy and given back only on the change from busy
// to idle, so repeated calls with the same value leave the focus alone.
void TFormSprache::SetExchanging(bool on) {
  // A click taken while an exchange waits would start a second one on the same port.
  const bool was = exchanging_;
  if (on && !was) KeepFocus();
  exchanging_ = on;
  Btholen->setEnabled(!on);
  BtSend->setEnabled(!on && sendEnabled_);
  ListBoxSprache->setEnabled(!on);
  if (!on && was) RestoreFocus();
}

void TFormSprache::TimerdelayTimer() {
  Timerdelay->stop();
  if (exchanging_) {
    Timerdelay->start();  // read once the running exchange is over
    return;
  }
  BtholenClick();
}

void TFormSprache::BtholenClick() {
  if (exchanging_) return;
  // The check itself reopens the port, so it must not run while another
  // exchange holds the channel (the terminal loop gives it up).
  if (!Glb->PortFreeForExchange()) return;
  if (!Glb->CheckConnection(Glb->ComPort)) {
    ShowInfo(Glb->NoInstrumentText());
    return;
  }
  // Checked again after the connection check and before the lease is taken.
  if (!Glb->PortFreeForExchange()) return;
  // The lease lives in busy for the rest of this method; on the failure path it is released before
  // the window may close itself.
  PortLease busy = Glb->Port.TryAcquire(PortUse::Window);
  SetExchanging(true);
  Text answer;
  const bool answered = Glb->QueryInstrument(kReadLanguageCommand, &answer);
  if (answered) {
    const LanguageTable table = LanguageTableFromAnswer(answer);
    ListBoxSprache->clear();
    for (const Text& name : table.Names) ListBoxSprache->addItem(ToQt(name));
    EditSpracheakt->clear();
    // With no current language (-1), the field stays empty and no row is made current.
    if (table.Current >= 0) {
      EditSpracheakt->setText(ToQt(table.CurrentName()));
      ListBoxSprache->setCurrentRow(table.Current);
    }
    sendEnabled_ = true;
    SetExchanging(false);
    return;
  }
  ListBoxSprache->clear();
  // A list holding only the error item cannot be sent: SetLanguageCommandFor refuses it, and
  // sendEnabled_ is false as well.
  ListBoxSprache->addItem(QString::fromLatin1(kLanguageErrorItem));
  ShowError(Glb->StrBRNmsg->Item(1));
  sendEnabled_ = false;
  SetExchanging(false);
  busy.Release();
  // Below the development level a window without a language table is no use.
  if (Glb->UserLevel < 3) close();
}

void TFormSprache::BtSendClick() {
  if (exchanging_ || !Glb->PortFreeForExchange()) return;
  std::vector<Text> items;
  // All list texts are collected so that SetLanguageCommandFor can recognise the error item. A
  // current row of -1 yields no command, and the method returns without an exchange.
  for (int i = 0; i < ListBoxSprache->count(); ++i) items.push_back(FromQt(ListBoxSprache->item(i)->text()));
  const std::optional<Text> command = SetLanguageCommandFor(items, ListBoxSprache->currentRow());
  if (!command) return;
  SetExchanging(true);
  // Only whether the instrument answered matters; the answer text is not kept.
  const bool answered = Glb->QueryInstrument(*command, nullptr);
  SetExchanging(false);
  if (answered) Timerdelay->start();  // read the choice back
  else ShowError(Glb->StrBRNmsg->Item(8));
}

TFormSprache* OpenFormSprache() {
  // While the port is busy, no window is opened; the current one, possibly null, is returned.
  if (!Glb->PortFreeForExchange()) return g_form;
  TFormSprache* form = OpenSingle<TFormSprache>(g_form, [] { return new TFormSprache; });
  form->Timerdelay->start();
  return form;
}
