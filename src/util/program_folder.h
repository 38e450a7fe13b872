#pragma once
// The program folder, where Setup720.INI, the language files, "Daten",
// "Hilfe" and "Readme.txt" live:
// - SETUP720_HOME when it is set;
// - the program file's own folder, for a build tree or a copied folder;
// - for an installed program (read-only files in <prefix>/share/setup720
//   beside <prefix>/bin) or one whose folder cannot be written: a folder of
//   the user's own (XDG data home, ~/.local/share/Setup720), filled from the
//   shipped files on first start and after an update.
#include <QString>

struct ProgramFolderPlace {
  QString home;          // SETUP720_HOME, may be empty
  QString programDir;    // folder of the program file
  QString userDataHome;  // XDG data home (~/.local/share)
};

// The folder the rules above choose, with a trailing separator, and where
// its shipped files come from (empty: nothing to fill).
struct ProgramFolderChoice {
  QString folder;
  QString shipped;
};
ProgramFolderChoice ChooseProgramFolder(const ProgramFolderPlace& place);

// Copies the shipped files into the folder: each file that is missing there
// or older than the shipped one. A newer copy in the folder (a language file
// edited in the language manager, the user's INI) is kept. False when a file
// could not be written; the others are still copied.
bool FillProgramFolder(const QString& folder, const QString& shipped);

// The program's folder: chosen once per process, and filled when it is the
// user's own.
QString ProgramFolderPath();
