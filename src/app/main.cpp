/*
 * Installs the widget hooks before any widget exists, then runs the tool's startup.
 */
#include "app/startup.h"
#include "util/widget_hooks.h"

int main(int argc, char** argv) {
  InstallWidgetHooks();
  return RunSetup720(argc, argv);
}
