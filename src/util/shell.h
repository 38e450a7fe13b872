#pragma once
// Opening documents and programs through the desktop.
#include <functional>

#include "text.h"

// The desktop's "open" verb. Returns a start code as the classic shell does:
// above 32 on success, otherwise an error code for ShellErrorText.
using ShellOpenHook = std::function<int32_t(const Text& path)>;
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);
// The desktop's way to open an existing file, used when no hook is set: the
// widget library's (InstallWidgetHooks). Without it there is no desktop to
// hand the file to.
ShellOpenHook SetDesktopOpen(ShellOpenHook open);

bool OpenDocument(const Text& path);
Text ShellErrorText(int32_t code);
