#pragma once
// The in-process instrument for tests: a TGlb over SimSerialBackend, driven by
// a VirtualPump, with a recording "Diagnose" log and progress sink.
#include <memory>
#include <vector>

#include "link/glb.h"
#include "util/settings_store.h"
#include "sim_backend.h"
#include "sim_instrument.h"
#include "virtual_pump.h"

class RecordingLog : public DiagnoseLog {
 public:
  bool visible = true;
  std::vector<Text> lines;
  bool Logging() const override { return visible; }
  void AddLine(const Text& line) override { lines.push_back(line); }
};

class RecordingProgress : public ProgressSink {
 public:
  int32_t maximum = -1;
  std::vector<int32_t> steps;
  int32_t prepares = 0;
  int32_t closes = 0;
  void Prepare(int32_t max) override {
    maximum = max;
    ++prepares;
  }
  void Step(int32_t position) override { steps.push_back(position); }
  void Close() override { ++closes; }
};

struct SimRig {
  explicit SimRig(SimOptions options = {});
  ~SimRig();

  VirtualPump pump;
  SimInstrument instrument;
  SimSerialBackend* backend;  // owned by glb's TSerial
  std::unique_ptr<TGlb> glb;
  RecordingLog log;
  RecordingProgress progress;
};

// While it lives, a TGlb is the program's Glb; when it ends the program has
// none again. As a fixture's last member it is made before SetUp and ends
// right after TearDown, before the windows and the rig it refers to.
class ScopedGlb {
 public:
  explicit ScopedGlb(TGlb& glb) { Glb = &glb; }
  explicit ScopedGlb(SimRig& rig) : ScopedGlb(*rig.glb) {}
  ~ScopedGlb() { Glb = nullptr; }
  ScopedGlb(const ScopedGlb&) = delete;
  ScopedGlb& operator=(const ScopedGlb&) = delete;
};

class TempDir;
// Makes the rig's TGlb the program's Glb over the fresh program folder dir
// (data folder "Daten/" made), with a settings store of its own there, the
// language manager configured for it, the disclaimer accepted, and every
// box, dialog and modal answer cleared. Returns the store. A ScopedGlb over
// the same rig removes it again.
std::unique_ptr<SettingsStore> InstallGlb(SimRig& rig, const TempDir& dir);
