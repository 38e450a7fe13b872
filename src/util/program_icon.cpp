#include "program_icon.h"

#include <QCoreApplication>
#include <QFile>

// The resources of a static library are registered by hand.
static void InitProgramResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(setup720);
    return true;
  }();
  (void)registered;
}

namespace {
QIcon* g_icon = nullptr;
void DropIcon() {
  delete g_icon;  // before the application's pixmaps go
  g_icon = nullptr;
}
}  // namespace

QIcon ProgramIcon() {
  // One instance for the whole run: Qt caches an icon's scaled pictures under
  // the instance, so a copy made for every window would leave its pictures
  // behind each time the window closes.
  if (!g_icon) {
    InitProgramResources();
    g_icon = new QIcon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      const QString file = QStringLiteral(":/setup720/icon_%1.png").arg(size);
      if (QFile::exists(file)) g_icon->addFile(file, QSize(size, size));
    }
    qAddPostRoutine(DropIcon);
  }
  return *g_icon;
}
