#pragma once
// Modal windows. RunModal stands for QDialog::exec; the hook, when set, runs
// the window instead (tests show it, act on it and close it) and returns its
// result; an empty hook runs exec().
#include <functional>

class QDialog;

using ModalHook = std::function<int(QDialog* dialog)>;
// Installs a hook and returns the previous one.
ModalHook SetModalHook(ModalHook hook);
int RunModal(QDialog* dialog);
// Runs a modal window and then calls finished with its result. Inside a wait
// of a running exchange (util/waits.h) a modal loop would hold that exchange
// up until the window closes: there the window is shown application-modal
// without a loop of its own, and finished runs when it is closed.
void OpenModal(QDialog* dialog, std::function<void(int result)> finished);
