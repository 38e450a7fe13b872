/*
 * Caches the application style's standard icons by pixmap id, created on first request and freed
 * by a post routine when the application ends.
 */
#include "icons.h"

#include <QApplication>
#include <QHash>

namespace {

QHash<int, QIcon>* g_icons = nullptr;

void DropIcons() {
  delete g_icons;  // before the application's pixmaps go
  g_icons = nullptr;
}

}  // namespace

QIcon StandardIcon(QStyle::StandardPixmap which) {
  if (!g_icons) {
    g_icons = new QHash<int, QIcon>;
    qAddPostRoutine(DropIcons);
  }
  auto it = g_icons->find(which);
  if (it == g_icons->end()) it = g_icons->insert(which, QApplication::style()->standardIcon(which));
  return *it;
}
