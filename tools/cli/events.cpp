/*
 * Writes events as compact JSON lines and turns a transfer's progress into "progress" events with
 * an estimate of the seconds left. EventProgress keeps two timers: clock_, started by Prepare,
 * feeds the estimate, and sent_ holds Step back to one event per 200 ms until the end is reached.
 */
#include "events.h"

#include <algorithm>

#include <QJsonDocument>

void EventWriter::Write(const QString& event, QJsonObject fields) {
  // Set last, so it overwrites any field that is also called "event".
  fields["event"] = event;
  to_(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
}

int64_t SecondsLeft(int64_t done, int64_t total, int64_t elapsedMs) {
  if (total <= 0 || done <= 0 || done > total) return -1;
  // Rounded up, so that 0 is said only at the end.
  const int64_t leftMs = elapsedMs * (total - done) / done;
  // For example, done 30 of 100 after 1000 ms gives 1000*70/30 = 2333 ms, which rounds up to 3.
  return (leftMs + 999) / 1000;
}

void EventProgress::Prepare(int32_t maximum) {
  maximum_ = std::max(0, maximum);
  position_ = 0;
  clock_.start();
  sent_.invalidate();
  Send();
}

void EventProgress::Step(int32_t position) {
  position_ = std::max(0, position);
  // Eight children each sending every block would keep the parent busy.
  if (sent_.isValid() && sent_.elapsed() < 200 && position_ < maximum_) return;
  Send();
}

void EventProgress::Close() { Send(); }

void EventProgress::Send() {
  sent_.start();
  const int64_t left = SecondsLeft(position_, maximum_, clock_.isValid() ? clock_.elapsed() : 0);
  writer_.Write(QStringLiteral("progress"), {{"done", position_},
                                             {"total", maximum_},
                                             {"left", left < 0 ? QJsonValue() : QJsonValue(qint64(left))}});
}
