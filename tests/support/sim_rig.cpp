/*
 * Wires the simulated instrument, its serial backend and the pump to the pump's one clock, hands
 * the backend to a new TGlb, and installs that TGlb as the program's Glb over a fresh program
 * folder.
 */
#include "sim_rig.h"

#include <QDir>
#include <QWidget>

#include "lang/translate.h"
#include "test_support.h"

SimRig::SimRig(SimOptions options) : instrument(std::move(options)) {
  instrument.SetClock(pump.Clock());
  auto owned = std::make_unique<SimSerialBackend>(instrument, pump.Clock());
  backend = owned.get();
  pump.Attach(backend);
  glb = std::make_unique<TGlb>(&pump, std::move(owned));
  glb->SetLog(&log);
  glb->Progress = &progress;
  glb->ComPort = 1;
}

SimRig::~SimRig() {
  // glb owns backend, so the pump lets go of it before glb.reset() destroys it.
  pump.Detach(backend);
  glb.reset();
}

std::unique_ptr<SettingsStore> InstallGlb(SimRig& rig, const TempDir& dir) {
  Glb = rig.glb.get();
  rig.glb->ProgramDir = dir.Path() + "/";
  rig.glb->DataDir = dir.Path() + "/Daten/";
  QDir().mkpath(rig.glb->DataDir);
  auto store = std::make_unique<SettingsStore>(dir.File("registry.ini"));
  rig.glb->Registry = store.get();
  rig.glb->DisclaimerAccepted = true;
  Language().Reset();
  Language().Configure(dir.Path(), dir.File("Setup720.INI"), {"Setup720"}, "SETUP720");
  Boxes::Clear();
  Dialogs::Clear();
  Modals::Clear();
  return store;
}
