#pragma once
// The program's own icon, carried by the main window, every child window and
// every dialog instead of the toolkit's default.
#include <QIcon>

QIcon ProgramIcon();
