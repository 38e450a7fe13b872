/*
 * Routes file dialogs and input boxes through a replaceable hook first and the widget library's
 * defaults second, treating both as cancelled when neither applies. It also converts
 * pipe-separated filter strings into Qt name filters and appends default extensions. TFileDialog
 * packs its fields into a request and keeps the chosen path.
 */
#include "dialogs.h"

#include <QFileInfo>

#include "msgbox.h"

namespace {

DialogHook& Hook() {
  static DialogHook hook;
  return hook;
}

DialogHook& Defaults() {
  static DialogHook dialogs;
  return dialogs;
}

}  // namespace

DialogHook SetDialogHook(DialogHook hook) {
  DialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

DialogHook SetDefaultDialogs(DialogHook dialogs) {
  DialogHook previous = std::move(Defaults());
  Defaults() = std::move(dialogs);
  return previous;
}

QString RunFileDialog(const FileDialogRequest& request) {
  if (Hook().file) {
    const QString path = Hook().file(request);
    // The hook returns a raw path, so the default extension is applied here; an empty answer stays
    // empty as a cancel.
    return path.isEmpty() ? path : WithDefaultExt(path, request.defaultExt);
  }
  // The Qt dialog applies the default extension itself.
  if (!Defaults().file || !HaveWidgetApplication()) return QString();
  return Defaults().file(request);
}

InputBoxResult InputBox(const Text& caption, const Text& prompt, const Text& defaultText) {
  const InputBoxRequest request{caption, prompt, defaultText};
  InputBoxResult result;
  if (Hook().input) result = Hook().input(request);
  else if (Defaults().input && HaveWidgetApplication()) result = Defaults().input(request);
  // After a cancel the text is always the default, whatever the hook put in it.
  if (!result.ok) result.text = defaultText;
  return result;
}

QStringList QtNameFilters(const Text& filter) {
  QStringList out;
  if (filter.isEmpty()) return out;
  const QList<QByteArray> parts = filter.split('|');
  // Parts pair up as description and patterns, and a trailing description without patterns is
  // dropped; "Text|*.txt;*.asc" gives "Text (*.txt *.asc)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QByteArray& p : parts[i + 1].split(';')) {
      const QString pattern = ToQt(p.trimmed());
      if (pattern.isEmpty()) continue;
      patterns.append(pattern == u"*.*" ? QStringLiteral("*") : pattern);
    }
    // A pair whose patterns are all blank matches everything.
    if (patterns.isEmpty()) patterns.append(QStringLiteral("*"));
    out.append(ToQt(parts[i]) + " (" + patterns.join(u' ') + ")");
  }
  return out;
}

QString WithDefaultExt(const QString& path, const Text& ext) {
  // A trailing slash marks a folder, which gets no extension.
  if (ext.isEmpty() || path.isEmpty() || path.endsWith(u'/')) return path;
  const QString name = QFileInfo(path).fileName();
  // Any dot counts as an extension, including a leading one as in ".cfg".
  if (name.contains(u'.')) return path;
  return path + u'.' + ToQt(ext);
}

bool TFileDialog::Execute() {
  const QString path = RunFileDialog({Kind, Title, InitialDir, FileName, Filter, DefaultExt});
  // A cancel leaves FileName as it was, so the next dialog opens on the previous choice.
  if (path.isEmpty()) return false;
  FileName = path;
  return true;
}
