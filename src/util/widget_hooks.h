#pragma once
// The widget side of the core's hooks: Qt message boxes, the Qt file dialog
// and input box, the wait cursor and the desktop's "open". A program with
// widgets installs them once at its start (static libraries would drop a
// static initialiser); a hook set later (tests, the command line) still
// takes precedence over them.
void InstallWidgetHooks();
