#include "program_icon.h"

#include <QFile>

// The resources of a static library are registered by hand.
static void InitProgramResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(setup720);
    return true;
  }();
  (void)registered;
}

QIcon ProgramIcon() {
  InitProgramResources();
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString file = QStringLiteral(":/setup720/icon_%1.png").arg(size);
    if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
  }
  return icon;
}
