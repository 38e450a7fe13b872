#pragma once
// A main window shown as at start, with the always-present windows made as
// the program makes them, over the in-process instrument: for tests that open
// windows through its menus and toolbar as a person does.
#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/main_window.h"
#include "app/startup.h"
#include "lang/translate.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/settings_store.h"

class ShownMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    store = InstallGlb(rig, dir);
  }
  void TearDown() override {
    window.reset();
    start.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Language().Reset();
  }

  // Starts as the program does, with the command-line arguments, shows the
  // main window at the level and gives it the size of a 1280 x 1024 desktop.
  TFormMain& Show(int32_t level, const QStringList& arguments = {}) {
    rig.glb->UserLevel = level;
    window = std::make_unique<TFormMain>();
    start = std::make_unique<StartWindows>(*window, *rig.glb, QStringList{"Setup720"} + arguments,
                                           "SETUP720");
    window->SetArguments(QStringList{"Setup720"} + arguments);
    window->show();
    QCoreApplication::sendPostedEvents();  // the start logic runs queued
    QCoreApplication::processEvents();
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(0, 0, 1280, 1024);
    QCoreApplication::processEvents();
    return *window;
  }

  QAction* Item(const char* name) {
    QAction* item = window->findChild<QAction*>(name);
    EXPECT_TRUE(item) << name;
    return item;
  }

  // The workspace frame of the child window with that name, or null.
  QMdiSubWindow* Frame(const char* name) {
    for (QMdiSubWindow* sub : window->MdiArea->subWindowList())
      if (sub->widget() && sub->widget()->objectName() == QLatin1String(name)) return sub;
    return nullptr;
  }

  SimRig rig;
  TempDir dir;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<TFormMain> window;
  std::unique_ptr<StartWindows> start;
  ScopedGlb installed{rig};
};
