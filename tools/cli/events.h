#pragma once
// One JSON object per line, flushed at once: how a station run's child tells
// its parent what happens, and how the station tells another program
// ("--events"). Every object has "event"; the rest depends on it.
#include <cstdint>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include "console.h"
#include "link/glb.h"

class EventWriter {
 public:
  explicit EventWriter(ByteSink to) : to_(std::move(to)) {}
  void Write(const QString& event, QJsonObject fields = {});

 private:
  ByteSink to_;
};

// A transfer's progress as "progress" events (done, total, left in seconds
// or null): at most five a second, the first and the last always.
class EventProgress : public ProgressSink {
 public:
  explicit EventProgress(EventWriter& writer) : writer_(writer) {}
  void Prepare(int32_t maximum) override;
  void Step(int32_t position) override;
  void Close() override;

 private:
  void Send();
  EventWriter& writer_;
  int32_t maximum_ = 0;
  int32_t position_ = 0;
  QElapsedTimer clock_;
  QElapsedTimer sent_;
};

// The seconds left when done of total took elapsedMs; -1 when unknown.
int64_t SecondsLeft(int64_t done, int64_t total, int64_t elapsedMs);

// Set in a station run's child: its stdout carries events, not results.
inline constexpr const char* kStationChildVariable = "SETUP720_STATION_CHILD";
// And the device its port stands for (a slot's physical path).
inline constexpr const char* kStationDeviceVariable = "SETUP720_STATION_DEVICE";
// And that it only asks whether an instrument answers: no production record.
inline constexpr const char* kStationProbeVariable = "SETUP720_STATION_PROBE";
