// Windows that share the one port, inside one main window against the
// in-process instrument: the terminal beside every other exchange, and the
// port configuration opened while a transfer runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/main_window.h"
#include "editors/alv_window.h"
#include "editors/eeprom_window.h"
#include "editors/language_window.h"
#include "editors/option_window.h"
#include "editors/printer_window.h"
#include "editors/terminal_window.h"
#include "lang/translate.h"
#include "link/konfig_window.h"
#include "sim_rig.h"
#include "test_support.h"
#include "upload/bootloader.h"
#include "upload/upload_window.h"
#include "util/files.h"
#include "util/settings_store.h"

namespace {

class PortSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    store = InstallGlb(rig, dir);
    TGlb& g = *rig.glb;
    g.HexFileDir = g.DataDir;
    g.HexFileName = "orx720nt.h20";
    g.HexFilePath = g.HexFileDir + g.HexFileName;
    const CompanionPaths paths = CompanionPathsFor(g.HexFileDir, g.HexFileName);
    g.BinFilePath = paths.BinFilePath;
    g.UserBinPath = paths.UserBinPath;
    ASSERT_TRUE(WriteWholeFile(g.HexFilePath, ":0400000001020304F2\r\n:00000001FF\r\n"));
    ASSERT_TRUE(WriteWholeFile(g.BinFilePath, QByteArray(32, '\x11')));
    // As the start-up sets it: a normal upload saves the printer texts first.
    ReadPrinterTextsHook = [] {
      OpenFormDrucker();
      return Glb && !Glb->PrinterReadFailed && UserImageSaved();
    };
    g.UserLevel = 3;
    window = std::make_unique<TFormMain>();
    window->SetArguments({"Setup720"});
    window->show();
    window->FormShow();
  }
  void TearDown() override {
    if (FormKonfig()->isVisible()) FormKonfig()->reject();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ReadPrinterTextsHook = {};
    Language().Reset();
  }

  QAction* Item(const char* name) {
    QAction* item = window->findChild<QAction*>(name);
    EXPECT_TRUE(item) << name;
    return item;
  }
  template <typename T>
  T* Open() {
    T* form = window->findChild<T*>();
    EXPECT_TRUE(form) << T::staticMetaObject.className();
    return form;
  }
  std::vector<Text> Errors() const {
    std::vector<Text> out;
    for (const BoxRequest& b : Boxes::Shown())
      if (b.kind == BoxKind::Error || b.kind == BoxKind::Info) out.push_back(b.message);
    return out;
  }
  // Runs action once, at the first moment of virtual time (looked at every
  // 10 ms for the next `ms`) when the channel is in the given mode.
  void WhenChannelMode(PortHolder mode, int64_t ms, std::function<void()> action) {
    auto done = std::make_shared<bool>(false);
    for (int64_t t = 10; t <= ms; t += 10)
      rig.pump.At(rig.pump.NowMs() + t, [this, mode, done, action] {
        if (*done || rig.glb->ChannelMode() != mode) return;
        *done = true;
        action();
      });
  }

  TempDir dir;
  SimRig rig;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<TFormMain> window;
  ScopedGlb installed{rig};
};

// ---- the terminal and every other exchange ----

class TerminalBesideOtherExchanges : public PortSharing {
 protected:
  TFormTerminal* terminal = nullptr;

  // A person looks at a window just read; meanwhile the terminal loop has
  // taken the port back.
  void LookAtIt() {
    Glb->Delay(300);
    EXPECT_EQ(Glb->ChannelMode(), PortHolder::Terminal);
  }
  // Types a command into the terminal (over the last one when the input
  // still has the keyboard) and sends it; true when its answer came back.
  bool SendR002() {
    if (!terminal->EditInput->isEnabled()) return false;
    rig.instrument.ClearCommands();
    const int answers = terminal->Memo1->toPlainText().count("> V03.21");
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != terminal->EditInput && !terminal->EditInput->isAncestorOf(focus))) {
      // Back in the terminal: a click into the input and Ctrl+A.
      // The window manager activates the main window the person clicks into
      // (a dialog closed before may have left none active).
      if (!QApplication::activeWindow()) {
        window->activateWindow();
        QApplication::processEvents();
      }
      Click(terminal->EditInput);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    }
    TypeAtFocus("R002");
    Click(terminal->BtSenden);
    EXPECT_TRUE(terminal->Memo1->toPlainText().endsWith("< R002"));
    Glb->Delay(300);
    return terminal->Memo1->toPlainText().count("> V03.21") == answers + 1;
  }
};

TEST_F(TerminalBesideOtherExchanges, TheTerminalTakesThePortBackAfterEachOfThem) {
  Choose(Item("MnTerminal"));
  terminal = Open<TFormTerminal>();
  ASSERT_TRUE(terminal);
  Glb->Delay(200);
  Type(terminal->EditInput, "R001");
  Click(terminal->BtSenden);
  Glb->Delay(300);
  ASSERT_TRUE(terminal->Memo1->toPlainText().endsWith("> ORX 720 V3.21"));

  const struct {
    const char* what;
    std::function<void()> exchange;
  } exchanges[] = {
      {"printer texts read, window closed (W904)",
       [&] {
         Choose(Item("MnDruckerKopfFuss1"));
         auto* printer = Open<TFormDrucker>();
         ASSERT_TRUE(printer);
         LookAtIt();
         rig.instrument.ClearCommands();
         Click(printer->BtClose);
         EXPECT_EQ(rig.instrument.Commands().back(), "W904");
       }},
      {"options read",
       [&] {
         Choose(Item("MnOptionen2"));
         auto* options = Open<TFormOption>();
         ASSERT_TRUE(options);
         QMetaObject::invokeMethod(options->Timer1, "timeout");  // its read 100 ms after opening
         EXPECT_FALSE(options->EditSernr->text().isEmpty());
         LookAtIt();
         Click(options->BtClose);
       }},
      {"EEPROM read",
       [&] {
         Choose(Item("MnEEPromA1"));
         auto* eeprom = Open<TFormEEprom>();
         ASSERT_TRUE(eeprom);
         EXPECT_TRUE(eeprom->Memo1->toPlainText().startsWith("0000 "));
         LookAtIt();
         Click(eeprom->BtClose);
       }},
      {"instrument language read",
       [&] {
         Choose(Item("SpracheMessgert2"));
         auto* language = Open<TFormSprache>();
         ASSERT_TRUE(language);
         QMetaObject::invokeMethod(language->Timerdelay, "timeout");  // 400 ms after opening
         EXPECT_GT(language->ListBoxSprache->count(), 1);
         LookAtIt();
         Click(language->BtClose);
       }},
      {"ALV read",
       [&] {
         Choose(Item("BtAlv"));
         auto* alv = Open<TFormALV>();
         ASSERT_TRUE(alv);
         EXPECT_FALSE(alv->Labelsernr->text().isEmpty());
         LookAtIt();
         Click(alv->BtExit);
       }},
      {"port test in the configuration",
       [&] {
         Modals::OnNext([](QDialog* dialog) {
           auto* konfig = static_cast<TFormKonfig*>(dialog);
           Click(konfig->BtVerbTest);
           Click(konfig->BtCancel);  // the port is reopened in every case
         });
         Choose(Item("MnKonfiguration1"));
         EXPECT_EQ(Boxes::Shown().back().message, "COM1: ORX 720 V3.21");
       }},
      {"upload",
       [&] {
         Choose(Item("MnUpload2"));
         auto* upload = Open<TFormloadProg>();
         ASSERT_TRUE(upload);
         Click(upload->BtAuto);
         EXPECT_TRUE(upload->Memo1->toPlainText().contains("Fertig"));
         Click(upload->BtClose);
         if (auto* printer = window->findChild<TFormDrucker*>()) Click(printer->BtClose);
       }},
  };
  for (const auto& e : exchanges) {
    SCOPED_TRACE(e.what);
    Boxes::Clear();
    e.exchange();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<Text> errors = Errors();
    Glb->Delay(200);  // the terminal loop's tick

    EXPECT_TRUE(SendR002());
    EXPECT_EQ(rig.instrument.Commands(), std::vector<Text>{"R002"});
    for (const Text& message : errors)
      EXPECT_TRUE(message.startsWith("COM1: ORX")) << message.constData();
  }
}

// ---- the port configuration opened during a transfer ----

class ConfigurationDuringATransfer : public PortSharing {
 protected:
  void SetUp() override {
    PortSharing::SetUp();
    // Answers come slowly enough for a person to act in between.
    rig.instrument.Options().latencyMs = 60;
    QByteArray& memory = rig.instrument.ParameterMemory();
    for (int i = 0; i < 256; ++i) memory[i] = static_cast<char>(i * 7);
  }
  // While the parameter transfer runs: "Konfiguration" from the menu, and in
  // the window it opens "Verbindung Testen" a little later.
  void ConfigureMeanwhile() {
    WhenChannelMode(PortHolder::Parameters, 3000, [this] {
      openedDuringTransfer = true;
      Choose(Item("MnKonfiguration1"));
      rig.pump.At(rig.pump.NowMs() + 200, [this] {
        testedDuringTransfer = rig.glb->ChannelMode() == PortHolder::Parameters;
        Click(FormKonfig()->BtVerbTest);
      });
    });
  }
  // After the transfer the window is still open, the port as the transfer
  // left it; its test works now.
  void ThenTheWindowIsStillThere() {
    EXPECT_TRUE(openedDuringTransfer);
    EXPECT_TRUE(testedDuringTransfer);
    ASSERT_TRUE(FormKonfig()->isVisible());
    EXPECT_TRUE(Modals::Shown().empty()) << "no modal loop over the transfer";
    Boxes::Clear();
    Click(FormKonfig()->BtVerbTest);
    EXPECT_EQ(Errors(), std::vector<Text>{"COM1: ORX 720 V3.21"});
    Click(FormKonfig()->BtCancel);
    EXPECT_FALSE(FormKonfig()->isVisible());
  }

  bool openedDuringTransfer = false;
  bool testedDuringTransfer = false;
};

TEST_F(ConfigurationDuringATransfer, TheEepromReadGoesOnAndTheTestIsRefused) {
  ConfigureMeanwhile();
  Choose(Item("MnEEPromA1"));
  auto* eeprom = Open<TFormEEprom>();
  ASSERT_TRUE(eeprom);
  EXPECT_EQ(Errors(), std::vector<Text>{"Schnittstelle belegt"});
  QByteArray read(256, '\0');
  for (int i = 0; i < 256; ++i) read[i] = static_cast<char>(i * 7);
  const QStringList dump = eeprom->Memo1->toPlainText().split('\n');
  ASSERT_EQ(dump.size(), 16);
  EXPECT_EQ(dump[1].left(8), "0010 70 ");  // 0x10 * 7
  EXPECT_EQ(dump[15].left(7), "00F0 90");  // 0xF0 * 7 = 0x690
  ThenTheWindowIsStillThere();
}

TEST_F(ConfigurationDuringATransfer, TheEepromWriteGoesOnAndTheTestIsRefused) {
  Choose(Item("MnEEPromA1"));
  auto* eeprom = Open<TFormEEprom>();
  ASSERT_TRUE(eeprom);
  const QByteArray expected = rig.instrument.ParameterMemory().left(256);
  rig.instrument.ParameterMemory().fill('\0', 256);  // changed since the read
  Boxes::Clear();
  ConfigureMeanwhile();
  Click(eeprom->BtSend);
  EXPECT_EQ(Errors(), std::vector<Text>{"Schnittstelle belegt"});  // no "Schreib Fehler"
  EXPECT_EQ(rig.instrument.ParameterMemory().left(256), expected);
  ThenTheWindowIsStillThere();
}

}  // namespace
