#include "widget_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "busy_cursor.h"
#include "dialogs.h"
#include "modal.h"
#include "msgbox.h"
#include "shell.h"
#include "waits.h"

namespace {

constexpr int32_t kNoAssociation = 31;
constexpr int32_t kStarted = 33;

bool ShowQtBox(const BoxRequest& request) {
  // A box with nothing to answer, asked for inside a wait of a running
  // exchange, is shown without a modal loop: the exchange goes on under it.
  const bool asks = request.kind == BoxKind::Question || request.kind == BoxKind::OkCancel;
  if (!asks && InsideExchangeWait()) {
    auto* later = new QMessageBox(request.kind == BoxKind::Error  ? QMessageBox::Critical
                                  : request.kind == BoxKind::Info ? QMessageBox::Information
                                                                  : QMessageBox::NoIcon,
                                  ToQt(request.caption), ToQt(request.message), QMessageBox::Ok);
    later->setAttribute(Qt::WA_DeleteOnClose);
    later->setWindowModality(Qt::ApplicationModal);
    later->show();
    return false;
  }
  QMessageBox box;
  box.setWindowTitle(ToQt(request.caption));
  box.setText(ToQt(request.message));
  QAbstractButton* yes = nullptr;
  switch (request.kind) {
    case BoxKind::Error: box.setIcon(QMessageBox::Critical); break;
    case BoxKind::Info: box.setIcon(QMessageBox::Information); break;
    case BoxKind::Question: box.setIcon(QMessageBox::Question); break;
    case BoxKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    case BoxKind::OkCancel: box.setIcon(QMessageBox::Question); break;
  }
  if (request.kind == BoxKind::Question) {
    QPushButton* yesButton = box.addButton(ToQt(T("&Ja")), QMessageBox::YesRole);
    QPushButton* noButton = box.addButton(ToQt(T("&Nein")), QMessageBox::NoRole);
    box.setDefaultButton(yesButton);
    box.setEscapeButton(noButton);
    yes = yesButton;
  } else if (request.kind == BoxKind::OkCancel) {
    QPushButton* okButton = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancelButton = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(okButton);
    box.setEscapeButton(cancelButton);
    yes = okButton;
  } else {
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
  }
  // No parent: a parentless dialog is centred on the screen.
  WaitScope loop;
  box.exec();
  return yes != nullptr && box.clickedButton() == yes;
}

QString ShowQtFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), ToQt(request.caption), request.folder);
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty() && request.kind != FileDialogKind::Folder) dialog.setNameFilters(filters);
  // The list shows the descriptions exactly as given; the patterns stay hidden.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (request.kind == FileDialogKind::Folder) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else if (request.kind == FileDialogKind::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  dialog.setDefaultSuffix(ToQt(request.defaultExt));
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  WaitScope loop;
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

// A prompt breaks its lines where the text does, at CR LF, CR or LF.
QString PromptLines(const Text& prompt) {
  QString text = ToQt(prompt);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

InputBoxResult ShowQtInputBox(const InputBoxRequest& request) {
  // Its buttons are Qt's own, in the interface language.
  QInputDialog box(QApplication::activeWindow());
  box.setObjectName(QStringLiteral("InputBox"));
  box.setWindowTitle(ToQt(request.caption));
  box.setInputMode(QInputDialog::TextInput);
  box.setLabelText(PromptLines(request.prompt));
  box.setTextValue(ToQt(request.defaultText));
  // The caption stands in the title bar beside the window's icon and three
  // buttons (about as wide as the bar is high); a box sized for a short
  // prompt would cut it off.
  // The box sizes itself to its layout, so the room goes to its text field.
  QFont title = box.font();
  title.setBold(true);
  const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  const int room = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 5 * bar;
  if (auto* field = box.findChild<QLineEdit*>()) {
    const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
    field->setMinimumWidth(room - margins.left() - margins.right());
  }
  if (RunModal(&box) != QDialog::Accepted) return {false, request.defaultText};
  return {true, FromQt(box.textValue())};
}

bool HaveGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void ShowWaitCursor(bool busy) {
  if (!HaveGuiApplication()) return;
  if (busy) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else QGuiApplication::restoreOverrideCursor();
}

int32_t OpenOnDesktop(const Text& path) {
  if (!HaveGuiApplication()) return kNoAssociation;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(path))) ? kStarted : kNoAssociation;
}

}  // namespace

void InstallWidgetHooks() {
  SetDefaultBoxes(ShowQtBox);
  SetDefaultDialogs({ShowQtFileDialog, ShowQtInputBox});
  SetBusyCursorHook(ShowWaitCursor);
  SetDesktopOpen(OpenOnDesktop);
}
