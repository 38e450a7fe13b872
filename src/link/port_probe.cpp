#include "port_probe.h"

#include <memory>
#include <vector>

#include "commands.h"
#include "configuration.h"
#include "glb.h"
#include "serial_backend.h"

namespace {

// An answer line, as the exchanges wait for it.
constexpr int64_t kAnswerMs = 2000;

struct Probe {
  int32_t port = 0;
  std::unique_ptr<SerialBackend> handle;
  int stage = 0;  // 1: service command sent, 2: identity asked, 3: done
  Text line;
  int64_t deadline = 0;
  bool found = false;
  Text identity;

  void Send(const Text& text) { handle->Write(text.constData(), static_cast<int32_t>(text.size())); }
  void Discard() {
    char buffer[256];
    while (handle->Read(buffer, sizeof buffer) > 0) {
    }
  }
  // Takes what has come; a complete line moves the probe on.
  void Take(int64_t now) {
    char buffer[256];
    int32_t n = 0;
    while (stage < 3 && (n = handle->Read(buffer, sizeof buffer)) > 0) {
      for (int32_t i = 0; i < n && stage < 3; ++i) {
        if (buffer[i] != '\r') {
          line.append(buffer[i]);
          continue;
        }
        if (stage == 1) {
          line.clear();
          Send(Text(kIdentityCommand) + "\r");
          stage = 2;
          deadline = now + kAnswerMs;
        } else {
          // An echo of the command is a loop-back cable or a terminal.
          found = line.left(4) != kIdentityCommand;
          identity = line;
          stage = 3;
        }
      }
    }
    if (stage < 3 && (n < 0 || handle->Gone() || now >= deadline)) stage = 3;
  }
};

ProbeAllResult OneAfterAnother(const QList<int32_t>& ports) {
  ProbeAllResult result;
  for (const int32_t port : ports) {
    Text identity;
    if (ProbePort(port, &identity)) result.found.append({port, identity});
  }
  return result;
}

}  // namespace

ProbeAllResult ProbePortsAtOnce(const QList<int32_t>& ports) {
  TGlb& g = *Glb;
  ProbeAllResult result;
  if (g.PortInUse()) {
    result.refused = true;
    return result;
  }
  g.BeginExchange("", 0);
  g.Serial.Close();
  g.Serial.ReleaseHandle();
  SerialBackend& backend = g.Serial.Backend();
  std::vector<Probe> probes;
  bool parallel = true;
  for (const int32_t port : ports) {
    std::unique_ptr<SerialBackend> handle = backend.NewHandle();
    if (!handle) {
      parallel = false;
      break;
    }
    if (!handle->Open(port)) continue;
    LineSettings settings;
    settings.baudRate = 9600;
    settings.dtr = true;
    if (!handle->Apply(settings)) continue;
    Probe probe;
    probe.port = port;
    probe.handle = std::move(handle);
    probes.push_back(std::move(probe));
  }
  if (!parallel) {
    probes.clear();
    result = OneAfterAnother(ports);
    g.EndExchange();
    return result;
  }
  // As the single probe: let the instrument wake, forget what it said, a
  // CR, then the service command.
  g.ProcessMessages();
  g.Delay(200);
  for (Probe& p : probes) {
    p.Discard();
    p.Send("\r");
  }
  g.ProcessMessages();
  const int64_t start = g.Pump().NowMs();
  for (Probe& p : probes) {
    p.Discard();
    p.Send(Text(kServiceCommand) + "\r");
    p.stage = 1;
    p.deadline = start + kAnswerMs;
  }
  for (;;) {
    const int64_t now = g.Pump().NowMs();
    bool waiting = false;
    for (Probe& p : probes) {
      if (p.stage < 3) p.Take(now);
      waiting = waiting || p.stage < 3;
    }
    if (!waiting) break;
    g.ProcessMessages();  // sleeps until input or the next tick
  }
  for (Probe& p : probes) {
    p.handle->Close();
    if (p.found) result.found.append({p.port, p.identity});
  }
  g.EndExchange();
  return result;
}
