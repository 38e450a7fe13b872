#pragma once
// The "Diagnose" window: shows the command channel's log, and the channel
// logs only while the window is visible. It is Glb's window: showing it
// applies the current language to it and to Glb's message table.
#include <QWidget>

#include "glb.h"

class QPlainTextEdit;
class QFrame;

class TFormDiagnose : public QWidget, public DiagnoseLog {
  Q_OBJECT
 public:
  // A window of its own; owned by the main window, it stays in front of it.
  explicit TFormDiagnose(QWidget* parent = nullptr);
  ~TFormDiagnose() override;

  bool Logging() const override { return isVisible(); }
  void AddLine(const Text& line) override;

  QPlainTextEdit* memo1 = nullptr;
  QFrame* Panel1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};
