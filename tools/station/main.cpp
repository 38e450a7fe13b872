// setup720-station: the station window. It runs the command line's station
// (setup720-cli job --port slots --watch --events) and shows a tile per slot.
//
//   setup720-station [--fullscreen]
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QDir>

#include "lang/translate.h"
#include "station/station_window.h"
#include "util/build_info.h"
#include "util/program_folder.h"
#include "util/widget_hooks.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", VersionLine(QStringLiteral("setup720-station")).toUtf8().constData());
      return 0;
    }
  }
  InstallWidgetHooks();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Setup720 Station");
  QStringList arguments = QCoreApplication::arguments();
  const bool fullScreen = arguments.removeAll(QStringLiteral("--fullscreen")) > 0;
  // The main program's language files and its choice of them ([Main] of
  // Setup720.INI, or a language switch on the command line).
  const QString folder = ProgramFolderPath();
  Language().Configure(folder, QDir(folder).filePath(QStringLiteral("Setup720.INI")), arguments, "SETUP720");

  TFormStation window;
  if (fullScreen)
    window.showFullScreen();
  else
    window.show();
  return app.exec();
}
