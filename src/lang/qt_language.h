#pragma once
// Qt's own texts (standard buttons, file dialogs, input boxes, the system
// menus of the child windows) in the interface language, from Qt's
// translation catalogues (Debian: qt6-translations-l10n).
#include <QLocale>
#include <QString>

#include "util/text.h"

// The language of the interface: the language file's name (its line 1) as
// Qt names the language in English or in its own words ("English",
// "Deutsch"), else the file name's prefix as a language code ("DEU_...",
// "fr_..."). Without a language the interface is German, as it is built.
// AnyLanguage when nothing matches.
QLocale::Language InterfaceLanguage(const Text& languageName, const QString& languageFile);

// Qt's catalogue for the language replaces the one in use; English, or a
// language without a catalogue, leaves Qt's built-in English texts. True
// when a catalogue is in use afterwards.
bool UseQtLanguage(QLocale::Language language);
// Back to Qt's built-in texts.
void DropQtLanguage();
