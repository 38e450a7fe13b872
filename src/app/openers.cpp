/*
 * Forwards each opener to the Open function in its window's module, so the menus and toolbar can
 * reach every window without including the windows' headers. A fixed set of opener addresses
 * answers OpenerAvailable. The two options editors are handed the main window's option, display
 * and print tables, or a default OptionTables when no main window exists. ShowDiagnose brings
 * Glb's log sink to the front when that sink is a widget.
 */
#include "openers.h"

#include <set>

#include <QWidget>

#include "app/main_window.h"
#include "devtools/map_window.h"
#include "devtools/text_editor.h"
#include "editors/alv_window.h"
#include "editors/eeprom_window.h"
#include "editors/fuel_window.h"
#include "editors/language_window.h"
#include "editors/option1_window.h"
#include "editors/option_window.h"
#include "editors/printer_window.h"
#include "editors/snapshot_window.h"
#include "editors/terminal_window.h"
#include "lang/language_window.h"
#include "link/glb.h"
#include "link/konfig_window.h"
#include "upload/file_list.h"
#include "upload/upload_window.h"

namespace {
// The openers of the windows this build has.
const std::set<void (*)()>& Available() {
  // The set is built on the first call and compared by function address, so an opener that is not
  // listed here reports false.
  static const std::set<void (*)()> available = {
      &OpenPortConfiguration, &OpenPrinterTexts, &OpenUploadWindow, &OpenLanguageManager,
      &OpenMapViewer,         &OpenTextEditor,   &OpenFileList,     &ShowDiagnose,
      &OpenFuelTables,        &OpenInstrumentLanguage, &OpenEepromEditor, &OpenTerminal,
      &OpenAlvParameters,     &OpenOptionsEditor, &OpenServiceOptionsEditor,
      &OpenSnapshotBackup,    &OpenSnapshotRestore};
  return available;
}

// The options editors quote the main window's tables, as the language files left them.
OptionTables MainWindowTables() {
  // FormMain() is null before the main window is made and after it is gone; the editors then get a
  // default OptionTables.
  const TFormMain* main = FormMain();
  if (!main) return {};
  return {main->StrGlobalOpt, main->StrDis, main->StrPrint};
}
}  // namespace

void OpenPortConfiguration() { ShowPortConfiguration(); }
void OpenOptionsEditor() { OpenFormOption(MainWindowTables()); }
void OpenServiceOptionsEditor() { OpenFormOption1(MainWindowTables()); }
void OpenPrinterTexts() { OpenFormDrucker(); }
void OpenUploadWindow() { OpenFormloadProg(); }
void OpenFuelTables() { OpenFormBrennstoffe(); }
void OpenInstrumentLanguage() { OpenFormSprache(); }
void OpenEepromEditor() { OpenFormEEprom(); }
void OpenTerminal() { OpenFormTerminal(); }
void OpenAlvParameters() { OpenFormALV(); }
void OpenLanguageManager() { OpenFormlang(); }
void OpenMapViewer() { OpenFormListe(); }
void OpenTextEditor() { OpenFormTextEdit(); }
void OpenFileList() { OpenFormDatei(); }
void OpenSnapshotBackup() { OpenFormSicherungBackup(); }
void OpenSnapshotRestore() { OpenFormSicherungRestore(); }

void ShowDiagnose() {
  if (!Glb) return;
  // When Glb has no log sink, or the sink is not a widget, dynamic_cast yields null and nothing is
  // shown.
  if (auto* window = dynamic_cast<QWidget*>(Glb->LogSink())) {
    // To the front, also from behind the main window or minimised.
    if (window->isMinimized()) window->showNormal();
    else window->show();
    // Raising and activating after show brings the window above the main window it belongs to.
    window->raise();
    window->activateWindow();
  }
}

// The set holds each address at most once, so the count is 0 or 1.
bool OpenerAvailable(void (*opener)()) { return Available().count(opener) > 0; }
