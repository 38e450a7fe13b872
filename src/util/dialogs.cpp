#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>

#include "focus_frame.h"

#include <memory>

#include "waits.h"

namespace {

DialogHook& Hook() {
  static DialogHook hook;
  return hook;
}

ModalHook& Modal() {
  static ModalHook hook;
  return hook;
}

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QString ShowQtFileDialog(const FileDialogRequest& request) {
  if (!HaveWidgets()) return QString();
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
  if (!HaveWidgets()) return {false, request.defaultText};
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

}  // namespace

DialogHook SetDialogHook(DialogHook hook) {
  DialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

QString RunFileDialog(const FileDialogRequest& request) {
  if (Hook().file) {
    const QString path = Hook().file(request);
    return path.isEmpty() ? path : WithDefaultExt(path, request.defaultExt);
  }
  return ShowQtFileDialog(request);
}

InputBoxResult InputBox(const Text& caption, const Text& prompt, const Text& defaultText) {
  const InputBoxRequest request{caption, prompt, defaultText};
  InputBoxResult result = Hook().input ? Hook().input(request) : ShowQtInputBox(request);
  if (!result.ok) result.text = defaultText;
  return result;
}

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
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(dialog, &QDialog::finished, dialog,
                           [dialog, before, once, finished](int result) {
                             QObject::disconnect(*once);
                             dialog->setWindowModality(before);
                             if (finished) finished(result);
                           });
  dialog->show();
}

QStringList QtNameFilters(const Text& filter) {
  QStringList out;
  if (filter.isEmpty()) return out;
  const QList<QByteArray> parts = filter.split('|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QByteArray& p : parts[i + 1].split(';')) {
      const QString pattern = ToQt(p.trimmed());
      if (pattern.isEmpty()) continue;
      patterns.append(pattern == u"*.*" ? QStringLiteral("*") : pattern);
    }
    if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
    out.append(ToQt(parts[i]) + " (" + patterns.join(u' ') + ")");
  }
  return out;
}

QString WithDefaultExt(const QString& path, const Text& ext) {
  if (ext.isEmpty() || path.isEmpty() || path.endsWith(u'/')) return path;
  const QString name = QFileInfo(path).fileName();
  if (name.contains(u'.')) return path;
  return path + u'.' + ToQt(ext);
}

bool TFileDialog::Execute() {
  const QString path = RunFileDialog({Kind, Title, InitialDir, FileName, Filter, DefaultExt});
  if (path.isEmpty()) return false;
  FileName = path;
  return true;
}
