/*
 * Runs dialogs modally through one replaceable hook; OpenModal instead shows them without a nested
 * loop while an exchange wait is running. The hook lives in a function-local static shared by
 * SetModalHook and RunModal.
 */
#include "modal.h"

#include <memory>

#include <QDialog>

#include "focus_frame.h"
#include "waits.h"

namespace {

ModalHook& Modal() {
  static ModalHook hook;
  return hook;
}

}  // namespace

ModalHook SetModalHook(ModalHook hook) {
  ModalHook previous = std::move(Modal());
  Modal() = std::move(hook);
  return previous;
}

int RunModal(QDialog* dialog) {
  if (!dialog) return QDialog::Rejected;
  WaitScope loop;
  ShowButtonFocus(dialog);
  // Each time it opens (a kept window remembers where the focus was left).
  GiveFocus(FirstInputField(dialog));
  // Focus is set up before the hook or exec runs, so a hooked run sees the same first field
  // focused.
  if (Modal()) return Modal()(dialog);
  return dialog->exec();
}

void OpenModal(QDialog* dialog, std::function<void(int result)> finished) {
  if (!dialog) return;
  if (!InsideExchangeWait()) {
    const int result = RunModal(dialog);
    if (finished) finished(result);
    return;
  }
  const Qt::WindowModality before = dialog->windowModality();
  dialog->setWindowModality(Qt::ApplicationModal);
  // The connection is shared with the lambda so that the lambda can cut itself off. On the first
  // finished it disconnects, restores the earlier modality and reports the result once.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(dialog, &QDialog::finished, dialog,
                           [dialog, before, once, finished](int result) {
                             QObject::disconnect(*once);
                             dialog->setWindowModality(before);
                             if (finished) finished(result);
                           });
  dialog->show();
}
