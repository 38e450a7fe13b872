/*
 * Chooses the language for Qt's own dialog texts and keeps at most one qtbase translator
 * installed. InterfaceLanguage maps the language name from the settings, or failing that the file
 * name's prefix, to a QLocale language. UseQtLanguage swaps the translator and records the choice
 * in g_current, and DropQtLanguage removes it.
 */
#include "qt_language.h"

#include <memory>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace {

std::unique_ptr<QTranslator>& Installed() {
  // The unique_ptr keeps the installed translator alive, since the application does not own
  // installed translators.
  static std::unique_ptr<QTranslator> translator;
  return translator;
}
QLocale::Language g_current = QLocale::English;  // Qt's own texts are English

QString Folded(const QString& name) { return name.trimmed().toCaseFolded(); }

QLocale::Language ByName(const QString& name) {
  const QString wanted = Folded(name);
  if (wanted.isEmpty()) return QLocale::AnyLanguage;
  for (int i = QLocale::AnyLanguage + 1; i <= QLocale::LastLanguage; ++i) {
    const auto language = static_cast<QLocale::Language>(i);
    if (Folded(QLocale::languageToString(language)) == wanted) return language;
    const QLocale locale(language);
    // QLocale falls back to another language when it has no data for this one, so the native name
    // is compared only when the locale really is that language.
    if (locale.language() == language && Folded(locale.nativeLanguageName()) == wanted)
      return language;
  }
  return QLocale::AnyLanguage;
}

QLocale::Language ByFilePrefix(const QString& languageFile) {
  const QString name = QFileInfo(languageFile).fileName();
  const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[_.]")));
  // A name without "_" or ".", or with a prefix shorter than two characters, names no language.
  if (end < 2) return QLocale::AnyLanguage;
  return QLocale::codeToLanguage(name.left(end).toLower());
}

}  // namespace

QLocale::Language InterfaceLanguage(const Text& languageName, const QString& languageFile) {
  // Without any name or file the built-in German texts are in use.
  if (languageName.isEmpty() && languageFile.isEmpty()) return QLocale::German;
  const QLocale::Language named = ByName(ToQt(languageName));
  if (named != QLocale::AnyLanguage) return named;
  return ByFilePrefix(languageFile);
}

bool UseQtLanguage(QLocale::Language language) {
  if (language == g_current) return Installed() != nullptr;
  DropQtLanguage();
  // g_current is set before loading, so a failed load is not retried when the same language is
  // asked for again; that call returns false.
  g_current = language;
  if (language == QLocale::English || language == QLocale::AnyLanguage) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // Without an application object the translator is kept but not installed; a later call for the
  // same language still reports true.
  if (QCoreApplication::instance()) QCoreApplication::installTranslator(translator.get());
  Installed() = std::move(translator);
  return true;
}

void DropQtLanguage() {
  g_current = QLocale::English;
  if (!Installed()) return;
  if (QCoreApplication::instance()) QCoreApplication::removeTranslator(Installed().get());
  Installed().reset();
}
