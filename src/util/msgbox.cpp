/*
 * Routes every message box through ShowBox. The test hook comes first, then the default boxes when
 * a widget application runs, otherwise a line on stderr. Both hooks live in function-local
 * statics, and the wrappers only fix the kind and caption.
 */
#include "msgbox.h"

#include <cstdio>

#include <QCoreApplication>

namespace {

BoxHook& Hook() {
  static BoxHook hook;
  return hook;
}

BoxHook& Defaults() {
  static BoxHook boxes;
  return boxes;
}

}  // namespace

BoxHook SetBoxHook(BoxHook hook) {
  BoxHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

BoxHook SetDefaultBoxes(BoxHook boxes) {
  BoxHook previous = std::move(Defaults());
  Defaults() = std::move(boxes);
  return previous;
}

bool HaveWidgetApplication() {
  const QCoreApplication* app = QCoreApplication::instance();
  // A QGuiApplication or a bare QCoreApplication does not inherit QApplication, so the default
  // boxes are used only with the full widget application.
  return app != nullptr && app->inherits("QApplication");
}

bool ShowBox(const BoxRequest& request) {
  if (Hook()) return Hook()(request);
  // Example: with no hook and no default boxes, AskYesNo prints its caption and message to stderr
  // and returns false.
  if (!Defaults() || !HaveWidgetApplication()) {
    // Command-line use: nobody can answer, so a question counts as "&Nein".
    std::fprintf(stderr, "%s: %s\n", ToQt(request.caption).toLocal8Bit().constData(),
                 ToQt(request.message).toLocal8Bit().constData());
    return false;
  }
  return Defaults()(request);
}

bool AskYesNo(const Text& message) {
  return ShowBox({BoxKind::Question, T("Best\xE4tigung"), message});
}

void ShowError(const Text& message) { ShowBox({BoxKind::Error, T("Fehler"), message}); }

void ShowInfo(const Text& message) { ShowBox({BoxKind::Info, T("Informationen"), message}); }

// The caption is the application's name as set on QCoreApplication.
void ShowPlain(const Text& message) {
  ShowBox({BoxKind::Plain, FromQt(QCoreApplication::applicationName()), message});
}

bool AskOkCancel(const Text& caption, const Text& message) {
  return ShowBox({BoxKind::OkCancel, caption, message});
}
