/*
 * Picks the program folder by the rules in the header and, for a user folder backed by shipped
 * files, copies those files in. ChooseProgramFolder only works on paths. ProgramFolderPath feeds
 * it the environment and fills each chosen folder at most once per process.
 */
#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include "files.h"

namespace {

// Gives the absolute form with one trailing '/', so callers can append file names directly.
QString WithSeparator(const QString& path) {
  QString folder = QDir(path).absolutePath();
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

}  // namespace

ProgramFolderChoice ChooseProgramFolder(const ProgramFolderPlace& place) {
  if (!place.home.isEmpty()) return {WithSeparator(place.home), {}};
  // Taken relative to the program's folder, so a program in <prefix>/bin finds
  // <prefix>/share/setup720.
  const QString shipped = QDir(place.programDir).absoluteFilePath("../share/setup720");
  const bool installed = QFileInfo(shipped).isDir();
  // The program's own folder is used only when no shipped tree exists and the folder can be
  // written; an installed program always goes to the user's folder.
  if (!installed && QFileInfo(place.programDir).isWritable())
    return {WithSeparator(place.programDir), {}};
  return {WithSeparator(place.userDataHome + "/Setup720"),
          installed ? QDir::cleanPath(shipped) : QString()};
}

bool FillProgramFolder(const QString& folder, const QString& shipped) {
  if (!QDir().mkpath(folder)) return false;
  if (shipped.isEmpty()) return true;
  bool ok = true;
  const QDir source(shipped);
  QDirIterator files(shipped, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QFileInfo from(files.next());
    const QString relative = source.relativeFilePath(from.absoluteFilePath());
    const QFileInfo to(QDir(folder).filePath(relative));
    // Skips targets at least as new as their source, so a user's edited copy survives, and equal
    // times mean an earlier copy already ran.
    if (to.exists() && to.lastModified() >= from.lastModified()) continue;
    QByteArray data;
    if (!QDir().mkpath(to.absolutePath()) || !ReadWholeFile(from.absoluteFilePath(), &data) ||
        !WriteWholeFile(to.absoluteFilePath(), data)) {
      ok = false;
      continue;
    }
    // The copy carries the shipped time, so a later update is seen as newer.
    QFile copy(to.absoluteFilePath());
    if (copy.open(QIODevice::ReadWrite))
      copy.setFileTime(from.lastModified(), QFileDevice::FileModificationTime);
  }
  return ok;
}

QString ProgramFolderPath() {
  const ProgramFolderChoice choice = ChooseProgramFolder(
      {qEnvironmentVariable("SETUP720_HOME"), QCoreApplication::applicationDirPath(),
       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)});
  // The user's own folder is filled once per run, at the first look.
  static QSet<QString> filled;
  // The chosen folder is the cache key, so a change of SETUP720_HOME or of the data home during
  // the run leads to a new fill. The fill's result is not checked here.
  if (!choice.shipped.isEmpty() && !filled.contains(choice.folder)) {
    filled.insert(choice.folder);
    FillProgramFolder(choice.folder, choice.shipped);
    // The "Daten" subfolder is created beside the copied files.
    QDir().mkpath(choice.folder + "Daten");
  }
  return choice.folder;
}
