// A closed window is freed with everything it made: each window opened from
// the main window's menu, read from the in-process instrument and closed
// leaves no object behind, and doing it again and again does not grow the
// heap. The sanitizer suite runs the first test with the leak checker on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/main_window.h"
#include "editors/alv_window.h"
#include "editors/eeprom_window.h"
#include "editors/language_window.h"
#include "editors/option_window.h"
#include "editors/printer_window.h"
#include "editors/terminal_window.h"
#include "lang/translate.h"
#include "sim_rig.h"
#include "test_support.h"
#include "upload/upload_window.h"
#include "util/settings_store.h"

namespace {

int ObjectsBelow(const QObject* o) {
  int n = 1;
  for (const QObject* child : o->children()) n += ObjectsBelow(child);
  return n;
}

class WindowLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    store = InstallGlb(rig, dir);
    TGlb& g = *rig.glb;
    g.UserLevel = 3;
    rig.log.visible = false;  // the "Diagnose" window is hidden: nothing is logged
    window = std::make_unique<TFormMain>();
    window->SetArguments({"Setup720"});
    window->show();
    window->FormShow();
  }
  void TearDown() override {
    window.reset();
    Language().Reset();
  }

  QAction* Item(const char* name) { return window->findChild<QAction*>(name); }
  template <typename T>
  T* Opened() {
    return window->findChild<T*>();
  }
  // Every object of the program: its windows, the data module, the application's own.
  int Objects() const {
    int n = ObjectsBelow(Glb) + ObjectsBelow(qApp);
    for (const QWidget* w : QApplication::topLevelWidgets()) n += ObjectsBelow(w);
    return n;
  }
  // What the test rig itself keeps of every exchange is let go.
  void Settle() {
    for (int pass = 0; pass < 3; ++pass)  // the window, then its frame
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    rig.instrument.ClearCommands();
    rig.progress.steps.clear();
  }

  struct Kind {
    const char* name;
    // Opens the window from the menu, lets it read and closes it as a person
    // does; returns the window, which must be gone after Settle().
    std::function<QPointer<QWidget>()> cycle;
  };
  std::vector<Kind> Kinds() {
    return {
        {"printer texts",
         [this] {
           Choose(Item("MnDruckerKopfFuss1"));
           QPointer<QWidget> w = Opened<TFormDrucker>();
           if (w) Click(Opened<TFormDrucker>()->BtClose);
           return w;
         }},
        {"EEPROM",
         [this] {
           Choose(Item("MnEEPromA1"));
           QPointer<QWidget> w = Opened<TFormEEprom>();
           if (w) Click(Opened<TFormEEprom>()->BtClose);
           return w;
         }},
        {"options",
         [this] {
           Choose(Item("MnOptionen2"));
           auto* form = Opened<TFormOption>();
           QPointer<QWidget> w = form;
           if (!form) return w;
           QMetaObject::invokeMethod(form->Timer1, "timeout");  // its read 100 ms after opening
           Click(form->BtClose);
           return w;
         }},
        {"instrument language",
         [this] {
           Choose(Item("SpracheMessgert2"));
           auto* form = Opened<TFormSprache>();
           QPointer<QWidget> w = form;
           if (!form) return w;
           QMetaObject::invokeMethod(form->Timerdelay, "timeout");  // 400 ms after opening
           Click(form->BtClose);
           return w;
         }},
        {"ALV",
         [this] {
           Choose(Item("BtAlv"));
           QPointer<QWidget> w = Opened<TFormALV>();
           if (w) Click(Opened<TFormALV>()->BtExit);
           return w;
         }},
        {"terminal",
         [this] {
           Choose(Item("MnTerminal"));
           QPointer<QWidget> w = Opened<TFormTerminal>();
           Glb->Delay(200);  // the loop takes the port
           if (w) w->parentWidget()->close();  // the frame's close box
           return w;
         }},
        {"upload",
         [this] {
           Choose(Item("MnUpload2"));
           QPointer<QWidget> w = Opened<TFormloadProg>();
           if (w) Click(Opened<TFormloadProg>()->BtClose);
           return w;
         }},
    };
  }

  TempDir dir;
  SimRig rig;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<TFormMain> window;
  ScopedGlb installed{rig};
};

TEST_F(WindowLifetime, EveryWindowIsFreedWithWhatItMade) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    kind.cycle();  // a first opening may set up what lives on (placements, tables)
    Settle();
    const int before = Objects();
    for (int round = 0; round < 3; ++round) {
      const QPointer<QWidget> opened = kind.cycle();
      ASSERT_TRUE(opened) << "not opened";
      Settle();
      EXPECT_TRUE(opened.isNull()) << "still there after closing";
    }
    EXPECT_EQ(Objects(), before);
    EXPECT_TRUE(window->MdiArea->subWindowList().isEmpty());
    EXPECT_FALSE(Glb->TransferBusy());
  }
}

TEST_F(WindowLifetime, OpeningAndClosingAgainAndAgainDoesNotGrowTheHeap) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the heap is measured with glibc's allocator";
#else
  constexpr int kCycles = 20;
  // Before the windows shared their icons and palettes, each opening left
  // its scaled pictures behind in the style's cache: 7 to 23 kB a cycle.
  // Now the allocator's count moves by up to about 4 kB a cycle (free blocks
  // it keeps for reuse count as used) while nothing stays allocated.
  constexpr size_t kPerCycle = 6144;
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    for (int i = 0; i < 3; ++i) {  // caches that fill once
      kind.cycle();
      Settle();
    }
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kCycles; ++i) {
      kind.cycle();
      Settle();
    }
    const size_t after = mallinfo2().uordblks;
    const size_t grown = after > before ? after - before : 0;
    EXPECT_LT(grown, kPerCycle * kCycles) << grown / kCycles << " bytes a cycle";
  }
#endif
}

}  // namespace
