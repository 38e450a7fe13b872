/*
 * Opens a document through whichever opener is set: the hook from SetShellOpenHook first, else the
 * desktop opener from SetDesktopOpen, after a check that the file exists. Both openers live in
 * function-local statics built on first use, and each setter hands back the one it replaced so a
 * caller can put it back. Codes above 32 count as success; any other code is shown to the user as
 * German text from ShellErrorText.
 */
#include "shell.h"

#include <QFileInfo>

#include "msgbox.h"

namespace {

constexpr int32_t kFileNotFound = 2;
constexpr int32_t kNoAssociation = 31;

ShellOpenHook& Hook() {
  static ShellOpenHook hook;
  return hook;
}

ShellOpenHook& Desktop() {
  static ShellOpenHook open;
  return open;
}

int32_t DesktopOpen(const Text& path) {
  const QString file = ToQt(path);
  // An empty path or a file that is not there gives 2 before any opener is asked, so the user sees
  // the not-found text.
  if (file.isEmpty() || !QFileInfo::exists(file)) return kFileNotFound;
  return Desktop() ? Desktop()(path) : kNoAssociation;
}

}  // namespace

ShellOpenHook SetShellOpenHook(ShellOpenHook hook) {
  ShellOpenHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

ShellOpenHook SetDesktopOpen(ShellOpenHook open) {
  ShellOpenHook previous = std::move(Desktop());
  Desktop() = std::move(open);
  return previous;
}

bool OpenDocument(const Text& path) {
  const int32_t code = Hook() ? Hook()(path) : DesktopOpen(path);
  if (code > 32) return true;
  ShowInfo(ShellErrorText(code));
  return false;
}

Text ShellErrorText(int32_t code) {
  switch (code) {
    case 0: return T("Zuwenig Speicher, Anwendung zerst\xF6rt oder Relokationswerte ung\xFCltig");
    case 2: return T("Anwendung nicht gefunden");
    case 3: return T("Verzeichnis nicht gefunden.");
    case 5: return T("Gescheiterter dynamischer Link");
    case 6: return T("Bibliothek forderte separate Datensegmente f\xFCr jede Task an.");
    case 8: return T("Zuwenig Speicher, um die Anwendung zu starten.");
    case 10: return T("Falsche Windows-Version.");
    case 11: return T("Ung\xFCltige ausf\xFChrbare Anwendnung.");
    case 12: return T("Anwendung f\xFCr ein anderes Betriebssystem.");
    case 13: return T("Anwendung f\xFCr MS-DOS 4.0.");
    case 14: return T("Typ der ausf\xFChrbaren Datei unbekannt.");
    case 15: return T("Versuch, eine Real-Mode-Anwendung (fr\xFChere Windows-Version) zu laden.");
    case 16: return T("Versuch, eine zweite Instanz zu laden.");
    case 19: return T("Versuch, eine komprimierte ausf\xFChrbare Datei zu laden.");
    case 20: return T("Ung\xFCltige dynamische Linkbibliothek (DLL).");
    case 21: return T("Anwendung ben\xF6tigt Windows-32-Bit-Erweiterungen.");
    default: break;
  }
  // Codes above 32 are successes and have no text; an unlisted code up to 32, such as 31, gets the
  // general error text with its number appended.
  if (code > 32) return Text();
  return T("Ausf\xFChrungsfehler ") + Text::number(code);
}
