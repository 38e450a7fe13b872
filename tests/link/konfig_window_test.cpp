// The port configuration window: its controls, showing, OK and Cancel, test,
// search and the information image, against the in-process instrument.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "lang/translate.h"
#include "link/konfig_window.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/files.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

// Each test gets a fresh settings store in a temporary folder and an instrument cable lookup that
// answers with usb_. It also gets the one kept configuration window. Recorded boxes, file dialogs
// and modal runs are cleared before and after each test, so a test sees only its own.
class KonfigWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxes::Clear();
    Dialogs::Clear();
    Modals::Clear();
    // Program and data folders lie in the temporary folder, so the ini file that IniValue reads is
    // created only by the code under test.
    g().ProgramDir = dir_.Path() + "/";
    g().DataDir = g().ProgramDir + "Daten/";
    ASSERT_TRUE(QDir().mkpath(dir_.File("Daten")));
    store_ = std::make_unique<SettingsStore>(dir_.File("registry.ini"));
    g().Registry = store_.get();
    // The lookup ignores its three arguments and returns usb_, so a test names the cable's port by
    // setting usb_, as in "COM7", before it runs the window.
    previousLookup_ = SetUsbCableLookup([this](const Text&, const Text&, const Text&) { return usb_; });
    // Hooks such as ShowStatusPanel or ShowInfoList set by one test would otherwise still be
    // called in the next.
    KonfigWindowHooks() = {};
    // No instrument cable on this machine's bus unless a test puts one there.
    SetUsbSysfsRoot(dir_.File("sys"));
    // Both ports start at 1, the value CancelChangesNothing expects to find unchanged.
    g().SavedPort = g().ComPort = 1;
    g().HexFilePath = "/fw/orx720NT.h20";
    // FormKonfig hands back the same window on each call, so form_ is the window the later runs
    // show.
    form_ = FormKonfig();
  }
  // Undoes each process-wide change SetUp made: the previous cable lookup, the real sysfs root,
  // and the shown hex file, which is set back to empty.
  void TearDown() override {
    delete form_;
    KonfigWindowHooks() = {};
    SetUsbCableLookup(previousLookup_);
    SetUsbSysfsRoot("/sys");
    ShowHexFile({});
    Boxes::Clear();
    Dialogs::Clear();
    Modals::Clear();
  }

  TGlb& g() { return *rig_.glb; }
  Text IniValue(const Text& key) { return IniFile(g().IniPath()).ReadString("KONFIG", key, "<none>"); }
  // Keeps the order in which the boxes were shown, so tests can compare whole sequences of
  // messages.
  std::vector<Text> Messages(BoxKind kind) {
    std::vector<Text> out;
    for (const BoxRequest& b : Boxes::Shown())
      if (b.kind == kind) out.push_back(b.message);
    return out;
  }
  // Runs the window as the "Konfiguration" item does, the script acting on it.
  void RunConfiguration(std::function<void(TFormKonfig&)> script) {
    // The script runs while ShowPortConfiguration has the window open as a modal dialog; the cast
    // relies on that dialog being the TFormKonfig.
    Modals::OnNext([script](QDialog* dialog) { script(*static_cast<TFormKonfig*>(dialog)); });
    ShowPortConfiguration();
  }
  // The port list's entry chosen with the mouse.
  static void ChoosePort(TFormKonfig& form, const QString& entry) {
    // findText needs the exact entry, including the " ORX720 USB" suffix that the cable's port
    // carries.
    const int index = form.sEditComport->findText(entry);
    // An ASSERT in this void helper leaves only the helper, so the caller's script continues after
    // a failure here.
    ASSERT_GE(index, 0) << entry.toStdString();
    PickEntry(form.sEditComport, index);
    ASSERT_EQ(form.sEditComport->currentIndex(), index);
  }

  SimRig rig_;
  TempDir dir_;
  std::unique_ptr<SettingsStore> store_;
  UsbCableLookup previousLookup_;
  Text usb_;
  TFormKonfig* form_ = nullptr;
  // Declared last, so it is built after rig_ and destroyed before it, while rig_'s TGlb still
  // exists.
  ScopedGlb installed_{rig_};
};

TEST_F(KonfigWindowTest, ControlsCarryTheirNamesCaptionsAndHints) {
  EXPECT_EQ(form_->objectName(), "FormKonfig");
  EXPECT_EQ(form_->windowTitle(), "Konfiguration");
  EXPECT_EQ(form_->size(), QSize(557, 225));
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  struct Case {
    const char* name;
    const char* className;
    QString caption;
    QString hint;
  };
  const std::vector<Case> cases = {
      {"Label2", "QLabel", "Com-Port", ""},
      {"sEditComport", "QComboBox", "", ""},
      {"BtVerbTest", "QPushButton", "&Verbindung &Testen", ""},
      {"BtVerbSuchen", "QPushButton", "Verbindung &Suchen", ""},
      {"imageinfo", "QToolButton", "", "INFO"},
      {"CBAutocheck", "QCheckBox", "Automatische suche nach Verbindung beim Programmstart",
       QString::fromUtf8("Verbindung Suchen bei jedem\nProgrammstart automatisch\nausführen.")},
      {"Label1", "QLabel", "Prog-Datei", ""},
      {"EditHexFile", "QLineEdit", "", ""},
      {"Label3", "QLabel", QString::fromUtf8("Firmware - Datei für Upload"), ""},
      {"BtCancel", "QToolButton", "", "Cancel"},
      {"BtOK", "QToolButton", "", "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = form_->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), c.className);
    // A caption is read only from labels, push buttons and check boxes; for the other classes it
    // stays empty, which is what their table rows expect.
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text();
    if (auto* push = qobject_cast<QPushButton*>(w)) caption = push->text();
    if (auto* box = qobject_cast<QCheckBox*>(w)) caption = box->text();
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(w->toolTip(), c.hint);
  }
  EXPECT_FALSE(form_->sEditComport->isEditable());
  auto* table = form_->findChild<MessageTable*>("strinfo");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), 17);
  EXPECT_EQ(table->Item(0), "ACHTUNG! ");
  EXPECT_EQ(table->Item(5), "");
  EXPECT_EQ(table->Item(14), "    einer der zur Verf\xFCgung stehenden Schnittstellen");
  EXPECT_EQ(table->Item(16), "    kann.");
  // A second call must return the same pointer, not build a new window.
  EXPECT_EQ(FormKonfig(), form_);  // one window, kept
}

TEST_F(KonfigWindowTest, ShowingFollowsLevelAutoComAndComPort) {
  // With ports {1, 3, 7}, the chosen index is the position of ComPort in the list: 7 gives 2, 3
  // gives 1 and 1 gives 0. Port 5 is not listed, so it gives -1.
  rig_.backend->SetPorts({1, 3, 7});
  usb_ = "COM7";
  struct Case {
    int32_t level;
    bool fileRow;
    int32_t comPort;
    int chosen;
    bool autoCom;
  };
  // The file row shows only for levels 1 to 3, not for 0 or 7. The cable label shows COM7 whatever
  // the level.
  for (const Case& c : {Case{0, false, 7, 2, true}, Case{1, true, 3, 1, false},
                        Case{2, true, 1, 0, true}, Case{3, true, 5, -1, false},
                        Case{7, false, 1, 0, false}}) {
    SCOPED_TRACE(c.level);
    g().UserLevel = c.level;
    g().ComPort = c.comPort;
    g().AutoCom = c.autoCom;
    RunConfiguration([&](TFormKonfig& form) {
      EXPECT_EQ(form.Label2->text(), "USB-Kabel (COM7)");
      EXPECT_TRUE(form.UsbFound);
      EXPECT_EQ(form.EditHexFile->isVisible(), c.fileRow);
      EXPECT_EQ(form.Label1->isVisible(), c.fileRow);
      EXPECT_EQ(form.Label3->isVisible(), c.fileRow);
      EXPECT_EQ(form.BtHexFile->isVisible(), c.fileRow);
      EXPECT_EQ(form.sEditComport->currentIndex(), c.chosen);
      EXPECT_EQ(form.CBAutocheck->isChecked(), c.autoCom);
    });
  }
  // Each of the five runs shows the window once.
  EXPECT_EQ(Modals::Shown().size(), 5u);
}

TEST_F(KonfigWindowTest, OkStoresTheChosenPortWithTwoDigits) {
  rig_.backend->SetPorts({1, 12});
  usb_ = "COM12";
  std::optional<bool> panel;
  // The hook records what OK asks of the status panel: true here, where the USB cable's port is
  // taken.
  KonfigWindowHooks().ShowStatusPanel = [&](bool visible) { panel = visible; };
  RunConfiguration([&](TFormKonfig& form) {
    ChoosePort(form, "COM12 ORX720 USB");
    Click(form.CBAutocheck);
    ASSERT_TRUE(form.CBAutocheck->isChecked());
    Click(form.BtOK);
  });
  EXPECT_EQ(Modals::Shown(), (std::vector<QString>{"FormKonfig"}));
  EXPECT_EQ(g().ComPort, 12);
  EXPECT_EQ(g().SavedPort, 12);
  EXPECT_TRUE(g().AutoCom);
  EXPECT_EQ(panel, std::optional<bool>(true));
  // Port 12 is written as "12"; the two digits are not cut to one.
  EXPECT_EQ(IniValue("Comport"), "12");
  EXPECT_EQ(IniValue("AutoCom"), "1");
  // The configured port is opened again afterwards.
  EXPECT_EQ(rig_.backend->OpenPortNumber(), 12);
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST_F(KonfigWindowTest, OkTakesTheFileNameField) {
  // Level 2 shows the file row, so the typed name reaches OK.
  g().UserLevel = 2;
  RunConfiguration([](TFormKonfig& form) {
    Retype(form.EditHexFile, "/neu/fw2.h20");
    Click(form.BtOK);
  });
  EXPECT_EQ(g().HexFilePath, "/neu/fw2.h20");
  // The other paths follow from the typed name: "/neu/fw2.h20" gives "/neu/fw2.bin",
  // "/neu/Userfw2.bin", and "/neu/" as the folder.
  EXPECT_EQ(g().BinFilePath, "/neu/fw2.bin");
  EXPECT_EQ(g().UserBinPath, "/neu/Userfw2.bin");
  EXPECT_EQ(IniValue("HexFile"), "/neu/fw2.h20");
  EXPECT_EQ(IniValue("HexInitDir"), "/neu/");
}

TEST_F(KonfigWindowTest, OkWithoutAnEntryKeepsThePort) {
  // No ports leave the list empty and no entry chosen, so OK keeps 4 and tells the panel false.
  rig_.backend->SetPorts({});
  g().SavedPort = g().ComPort = 4;
  std::optional<bool> panel;
  KonfigWindowHooks().ShowStatusPanel = [&](bool visible) { panel = visible; };
  RunConfiguration([](TFormKonfig& form) {
    EXPECT_EQ(form.sEditComport->count(), 0);
    EXPECT_EQ(form.Label2->text(), "Kein USB-Kabel");
    Click(form.BtOK);
  });
  EXPECT_EQ(g().ComPort, 4);
  EXPECT_EQ(IniValue("Comport"), "4");
  EXPECT_EQ(panel, std::optional<bool>(false));
}

// The cable is on the bus, but no driver gave it a serial device: the window
// says so, and what to do, instead of only "Kein USB-Kabel".
TEST_F(KonfigWindowTest, ACableWithoutASerialDeviceIsNamed) {
  // Builds a USB device under the test's sysfs root. It has an interface folder but no serial
  // device under it, and it is linked from bus/usb/devices the way the kernel lists it.
  const QString device = dir_.File("sys/devices/pci0000:00/usb1/1-2");
  ASSERT_TRUE(QDir().mkpath(device + "/1-2:1.0"));
  for (const auto& [name, value] : {std::pair{"idVendor", "10c4"}, std::pair{"idProduct", "8075"},
                                    std::pair{"serial", "0001"}})
    ASSERT_TRUE(WriteWholeFile(device + "/" + name, QByteArray(value) + "\n"));
  ASSERT_TRUE(QDir().mkpath(dir_.File("sys/bus/usb/devices")));
  ASSERT_TRUE(QFile::link(device, dir_.File("sys/bus/usb/devices/1-2")));
  RunConfiguration([](TFormKonfig& form) {
    EXPECT_EQ(form.Label2->text(), "USB-Kabel ohne Schnittstelle");
    EXPECT_TRUE(form.Label2->toolTip().contains("an USB 1-2 ohne serielle Schnittstelle"))
        << form.Label2->toolTip().toStdString();
    EXPECT_TRUE(form.Label2->toolTip().contains("modprobe cp210x"));
    Click(form.BtCancel);
  });
}

TEST_F(KonfigWindowTest, CancelChangesNothing) {
  rig_.backend->SetPorts({1, 3});
  g().AutoCom = false;
  // Shows the file row, so that the field can be retyped before Cancel.
  g().UserLevel = 1;  // the file row is shown
  RunConfiguration([](TFormKonfig& form) {
    ChoosePort(form, "COM3");
    Click(form.CBAutocheck);
    Retype(form.EditHexFile, "/anders.h20");
    ASSERT_EQ(form.EditHexFile->text(), "/anders.h20");
    Click(form.BtCancel);
  });
  EXPECT_EQ(g().ComPort, 1);
  EXPECT_FALSE(g().AutoCom);
  // Cancel also puts the controls back, so the next showing does not carry the unsaved choices.
  EXPECT_FALSE(form_->CBAutocheck->isChecked());
  EXPECT_EQ(form_->EditHexFile->text(), ShownHexFile());
  // Nothing was saved, so the ini file was never created.
  EXPECT_FALSE(QFileInfo::exists(g().IniPath()));
  EXPECT_EQ(rig_.backend->OpenPortNumber(), 1);  // reopened in every case
  // Closing the window is a Cancel too.
  RunConfiguration([](TFormKonfig& form) { Click(form.CBAutocheck); });
  EXPECT_FALSE(form_->CBAutocheck->isChecked());
  EXPECT_FALSE(QFileInfo::exists(g().IniPath()));
}

TEST_F(KonfigWindowTest, DuringAnExchangeTheWindowOpensButLeavesThePortAlone) {
  rig_.backend->SetPorts({1, 2});
  // The port is open as the running exchange left it; the window must not close or reopen it.
  g().OpenPort(9600, true);  // the running exchange's port
  g().BeginExchange("", 0);  // another exchange runs
  // Only commands sent while the window is open are counted from here.
  rig_.instrument.ClearCommands();
  const int32_t opens = rig_.backend->OpenCount();
  RunConfiguration([](TFormKonfig& form) {
    EXPECT_EQ(form.sEditComport->count(), 2);  // its port is listed, not closed
    Click(form.BtVerbTest);
    Click(form.BtVerbSuchen);
    Click(form.BtOK);
  });
  EXPECT_EQ(Modals::Shown(), std::vector<QString>{"FormKonfig"});
  EXPECT_EQ(Messages(BoxKind::Error),
            (std::vector<Text>{"Schnittstelle belegt", "Schnittstelle belegt"}));
  EXPECT_TRUE(rig_.instrument.Commands().empty());
  EXPECT_EQ(rig_.backend->OpenCount(), opens);  // not reopened after OK either
  EXPECT_TRUE(g().Serial.IsOpen);
  EXPECT_TRUE(g().Busy());
  // Ends the exchange begun above, so TearDown and the rig find no exchange running.
  g().EndExchange();
}

TEST_F(KonfigWindowTest, TestButtonReportsTheChosenPort) {
  struct Case {
    const char* what;
    bool echo;
    bool busy;  // another exchange runs while the window is open
    BoxKind kind;
    Text message;
  };
  const std::vector<Case> cases = {
      {"instrument", false, false, BoxKind::Info, "COM1: ORX 720 V3.21"},
      {"echo", true, false, BoxKind::Info, "COM1: Kein Ger\xE4t gefunden!"},
      {"busy", false, true, BoxKind::Error, "Schnittstelle belegt"},
  };
  rig_.backend->SetPorts({1, 2});
  // The configured port differs from the one tested, to show that Test uses the chosen entry.
  g().ComPort = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boxes::Clear();
    rig_.instrument.Options().echo = c.echo;
    // With echo and silence, only the command's echo comes back, and that is reported as no
    // instrument.
    rig_.instrument.Options().silent = c.echo;
    RunConfiguration([&](TFormKonfig& form) {
      ChoosePort(form, "COM1");
      rig_.instrument.ClearCommands();
      // The exchange is begun after the commands are cleared, so a refused test must leave the
      // list empty.
      if (c.busy) g().BeginExchange("", 0);
      Click(form.BtVerbTest);
      ASSERT_EQ(Boxes::Shown().size(), 1u);
      EXPECT_EQ(Boxes::Shown()[0].kind, c.kind);
      EXPECT_EQ(Boxes::Shown()[0].message, c.message);
      EXPECT_EQ(rig_.instrument.Commands().empty(), c.busy);
      EXPECT_EQ(g().Busy(), c.busy);
      g().EndExchange();
      Click(form.BtCancel);
    });
    EXPECT_EQ(g().ComPort, 2) << "the test does not change the port";
  }
}

TEST_F(KonfigWindowTest, TestWithoutAChosenPortSaysSo) {
  // No usable port at all, and a configured port that is not in the list.
  for (const std::set<int>& ports : {std::set<int>{}, std::set<int>{2, 3}}) {
    SCOPED_TRACE(ports.size());
    rig_.backend->SetPorts(ports);
    g().ComPort = 5;
    Boxes::Clear();
    RunConfiguration([&](TFormKonfig& form) {
      ASSERT_EQ(form.sEditComport->currentIndex(), -1);
      rig_.instrument.ClearCommands();
      Click(form.BtVerbTest);
      EXPECT_EQ(Messages(BoxKind::Error), (std::vector<Text>{"Keine Schnittstelle gew\xE4hlt!"}));
      // Without a chosen port, the test must not fall back to port 0 and report on it.
      EXPECT_TRUE(Messages(BoxKind::Info).empty()) << "no \"COM0: Kein Ger\xE4t gefunden!\"";
      EXPECT_TRUE(rig_.instrument.Commands().empty());
    });
  }
}

TEST_F(KonfigWindowTest, PortListNamesEachPortsDevice) {
  rig_.backend->SetPorts({1, 3, 7});
  usb_ = "COM7";
  g().ComPort = 3;
  RunConfiguration([](TFormKonfig& form) {
    QComboBox* list = form.sEditComport;
    ASSERT_EQ(list->count(), 3);
    const QStringList devices = {"sim:COM1", "sim:COM3", "sim:COM7"};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(list->itemData(i, Qt::ToolTipRole).toString(), devices[i]) << i;
    EXPECT_EQ(list->toolTip(), "sim:COM3") << "the chosen port's device";
    ChoosePort(form, "COM7 ORX720 USB");
    EXPECT_EQ(list->toolTip(), "sim:COM7");
  });
  // Filling the list outside the window gives the same devices, in the same order.
  const PortList list = FillPortList();
  EXPECT_EQ(list.devices, (QStringList{"sim:COM1", "sim:COM3", "sim:COM7"}));
}

TEST_F(KonfigWindowTest, SearchChoosesTheAcceptedPortAndOkTakesIt) {
  rig_.backend->SetPorts({1, 3, 7});
  // The simulated instrument answers only on port 7, so the search finds it there.
  rig_.backend->SetAttachedPort(7);
  usb_ = "COM7";
  RunConfiguration([](TFormKonfig& form) {
    // The question box that offers the found port is answered yes.
    Boxes::AnswerNext(true);
    Click(form.BtVerbSuchen);
    EXPECT_EQ(form.sEditComport->currentText(), "COM7 ORX720 USB");
    Click(form.BtOK);
  });
  EXPECT_EQ(Messages(BoxKind::Question),
            (std::vector<Text>{"COM7: ORX 720 V3.21\r\xDC" "bernehmen ?"}));
  EXPECT_TRUE(Messages(BoxKind::Error).empty());
  EXPECT_EQ(g().ComPort, 7);
  EXPECT_EQ(IniValue("Comport"), "7");
}

TEST_F(KonfigWindowTest, SearchWithoutAnAcceptedInstrument) {
  rig_.backend->SetPorts({1, 3});
  // The instrument on port 3 is found, but the offer is declined.
  rig_.backend->SetAttachedPort(3);
  RunConfiguration([&](TFormKonfig& form) {
    Boxes::AnswerNext(false);
    Click(form.BtVerbSuchen);
    EXPECT_EQ(Messages(BoxKind::Question).size(), 1u);
    EXPECT_EQ(Messages(BoxKind::Error), (std::vector<Text>{"Kein Ger\xE4t gefunden !"}));
    // A declined search leaves the last port it tried chosen: index 1, which is COM3.
    EXPECT_EQ(form.sEditComport->currentIndex(), 1);  // the last one tried

    // While another exchange runs the list is not even rebuilt.
    Boxes::Clear();
    // Three ports are now available, but the count stays 2 because a busy search returns before
    // refilling the list.
    rig_.backend->SetPorts({1, 3, 5});
    g().BeginExchange("", 0);  // another exchange runs
    Click(form.BtVerbSuchen);
    EXPECT_EQ(Messages(BoxKind::Error), (std::vector<Text>{"Schnittstelle belegt"}));
    EXPECT_EQ(form.sEditComport->count(), 2);
    EXPECT_TRUE(g().Busy());
    g().EndExchange();
    Click(form.BtCancel);
  });
}

TEST_F(KonfigWindowTest, InfoImageShowsTheInformationText) {
  std::vector<std::pair<QPoint, Text>> shown;
  Text text;
  RunConfiguration([&](TFormKonfig& form) {
    // Without a ShowInfoList hook, the text comes as an information box.
    Click(form.imageinfo);  // without the information list: a box
    ASSERT_EQ(Messages(BoxKind::Info).size(), 1u);
    text = Messages(BoxKind::Info)[0];
    EXPECT_TRUE(text.startsWith("ACHTUNG! \r\n  Voraussetzung f\xFCr eine Verbindung"));
    EXPECT_TRUE(text.endsWith("Verbindung zum Ger\xE4t aufbauen\r\n    kann."));
    // The 17 lines of the table are joined with CR LF, which gives 16 separators.
    EXPECT_EQ(text.count("\r\n"), 16);

    // With the hook set, the same text goes to the hook instead, placed at the image's top left
    // corner in screen coordinates.
    KonfigWindowHooks().ShowInfoList = [&](QPoint at, const Text& t) { shown.push_back({at, t}); };
    Click(form.imageinfo);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, form.imageinfo->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(shown[0].second, text);
  });
  EXPECT_FALSE(text.isEmpty());
}

TEST_F(KonfigWindowTest, BrowseFillsTheFileNameField) {
  // The shown file decides the dialog's start folder: "/fw/orx720NT.h20" gives "/fw/".
  ShowHexFile("/fw/orx720NT.h20");
  EXPECT_EQ(form_->EditHexFile->text(), "/fw/orx720NT.h20");
  g().UserLevel = 1;  // the file row is shown
  RunConfiguration([](TFormKonfig& form) {
    Dialogs::AnswerFile("/neu/fw3.H20");
    Click(form.BtHexFile);
    ASSERT_EQ(Dialogs::Files().size(), 1u);
    EXPECT_EQ(Dialogs::Files()[0].filter,
              "Hex-Datei (*.H20)|*.H20|Hex-Datei (*.HEX)|*.HEX|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(Dialogs::Files()[0].folder, "/fw/");
    EXPECT_EQ(form.EditHexFile->text(), "/neu/fw3.H20");
    // Cancelling the dialog leaves the field.
    Click(form.BtHexFile);
    EXPECT_EQ(form.EditHexFile->text(), "/neu/fw3.H20");
    Click(form.BtOK);
  });
  // OK takes the name as it was typed, including the upper-case extension.
  EXPECT_EQ(g().HexFilePath, "/neu/fw3.H20");
}

TEST_F(KonfigWindowTest, TranslationLeavesThePortListAndCableStatus) {
  Language().Reset();
  // The language settings are set up in the temporary folder, so the file written below is the one
  // that gets loaded.
  Language().Configure(dir_.Path(), g().IniPath(), {"Setup720"}, "SETUP720");
  ASSERT_TRUE(WriteWholeFile(dir_.File("eng.lng"),
                             "English\r\n[FormKonfig]\r\nFormKonfig.Caption=Configuration\r\n"
                             "Label2.Caption=Port\r\nBtVerbTest.Caption=&Test\r\n"
                             "sEditComport.Items[0]=COM99\r\n"));
  ASSERT_TRUE(Language().LoadLanguageFile(dir_.File("eng.lng")));
  rig_.backend->SetPorts({1, 7});
  usb_ = "COM7";
  RunConfiguration([](TFormKonfig& form) {
    EXPECT_EQ(form.windowTitle(), "Configuration");
    EXPECT_EQ(form.BtVerbTest->text(), "&Test");
    EXPECT_EQ(form.Label2->text(), "USB-Kabel (COM7)");
    EXPECT_EQ(form.sEditComport->itemText(0), "COM1");
    EXPECT_EQ(form.sEditComport->currentIndex(), 0);
  });
  EXPECT_EQ(Modals::Shown().size(), 1u);
  // Resets the language again, so that later tests see the built-in captions.
  Language().Reset();
}

TEST_F(KonfigWindowTest, Screenshot) {
  rig_.backend->SetPorts({1, 3, 7});
  usb_ = "COM7";
  g().UserLevel = 3;
  ShowHexFile("/opt/setup720/Daten/orx720NT.h20");
  // Level 3 shows the file row, and the picture is saved to /tmp/konfig.png.
  RunConfiguration([](TFormKonfig& form) { EXPECT_TRUE(form.grab().save("/tmp/konfig.png")); });
}

}  // namespace
