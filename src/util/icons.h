#pragma once
// The style's standard icons, one shared instance of each for the whole run.
// A window that asked the style for its own copy on every opening would leave
// the scaled pixmaps of each copy in Qt's pixmap cache (keyed by the copy), so
// opening and closing windows would grow the memory step by step.
#include <QIcon>
#include <QStyle>

QIcon StandardIcon(QStyle::StandardPixmap which);
