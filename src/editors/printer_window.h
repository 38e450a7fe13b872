#pragma once
// TFormDrucker ("Druckertexte"): the three header and three footer lines of
// the instrument's printouts. They live in the text memory in six slots of 25
// bytes (24 characters padded with blanks, then a zero byte), as Windows-1252
// bytes without any conversion. Every successful read also saves the first
// 256 bytes of the text memory as the user data image, which the firmware
// upload writes back so that the printer texts survive an update.
#include <cstdint>

#include <QList>

#include "editors/printer_texts.h"
#include "link/child_window.h"
#include "util/dialogs.h"
#include "util/text.h"

class MessageTable;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

// ---- the window ----

class TFormDrucker : public TChildForm {
  Q_OBJECT
 public:
  explicit TFormDrucker(QWidget* parent = nullptr);
  ~TFormDrucker() override;

  // BtReceive: reads the six lines from the instrument and saves the user
  // data image. Clears Glb->PrinterReadFailed when it starts and leaves it
  // set when the read did not succeed (also when no instrument answered or
  // another transfer was running). After a failed read below level 2 the
  // window closes itself (Closing() is then true). Returns success.
  bool ReadFromInstrument();
  // BtSend. Returns success ("Sendefehler" shown otherwise).
  bool WriteToInstrument();
  // BtLoad / BtStore / BtClear.
  void LoadFromFile();
  void StoreToFile();
  void ClearFields();

  // The six field texts, header lines first.
  QList<Text> Lines() const;
  void SetLines(const QList<Text>& lines);
  QLineEdit* Edit(int32_t slot) const;
  // True once the window has accepted its closing (it is deleted later).
  bool Closing() const { return closing_; }

  QToolButton* BtClose;
  QToolButton* BtClear;
  QToolButton* BtLoad;
  QToolButton* BtStore;
  QToolButton* BtSend;
  QToolButton* BtReceive;
  QGroupBox* GroupKopf;
  QGroupBox* GroupFuss;
  MessageTable* StrDrucker;
  TFileDialog OpenDialog;
  TFileDialog SaveDialog;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetTransferring(bool on);
  QLineEdit* edits_[kPrinterLines] = {};
  bool closing_ = false;
  bool reading_ = false;
};

// Opens the window (created on first use, otherwise brought to the front) and
// reads from the instrument, so opening it again discards unsent edits. The
// window itself, or null when it closed itself after a failed read. Test
// Glb->PrinterReadFailed for the outcome of the read.
TFormDrucker* OpenFormDrucker();
// The open window, or null.
TFormDrucker* FormDrucker();
