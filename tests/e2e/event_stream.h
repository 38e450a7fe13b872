#pragma once
// A running setup720-cli whose stdout is read as JSON lines while it runs
// (a station with --events), with its stdin open for lines to send it.
#include <signal.h>

#include <optional>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>

#include "cli_process.h"

class EventStream {
 public:
  EventStream(const QString& home, const QStringList& arguments) {
    process_.setProcessEnvironment(CliEnvironment(home));
    process_.setWorkingDirectory(home);
    process_.start(SETUP720_CLI_PATH, arguments);
  }
  ~EventStream() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(3000);
  }
  // The next event whose "event" is `kind` (and whose fields match `with`),
  // within ms; every line on the way must be a JSON object.
  std::optional<QJsonObject> Next(const QString& kind, int ms, const QJsonObject& with = {}) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && doc.isObject()) << line.toStdString();
        seen_ << doc.object();
        if (doc.object()["event"].toString() != kind) continue;
        bool match = true;
        for (auto it = with.begin(); it != with.end(); ++it) match = match && doc.object()[it.key()] == it.value();
        if (match) return doc.object();
      }
      if (waited.elapsed() >= ms || process_.state() == QProcess::NotRunning) return std::nullopt;
      process_.waitForReadyRead(100);
    }
  }
  // Waits up to ms for stderr to contain `text`.
  bool ErrShows(const QString& text, int ms) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      errors_ += QString::fromUtf8(process_.readAllStandardError());
      if (errors_.contains(text)) return true;
      if (waited.elapsed() >= ms || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(50);
    }
  }
  void Write(const QByteArray& line) {
    process_.write(line);
    process_.waitForBytesWritten(1000);
  }
  void CloseInput() { process_.closeWriteChannel(); }
  void Interrupt() { ::kill(static_cast<pid_t>(process_.processId()), SIGINT); }
  int Exit(int ms) {
    if (!process_.waitForFinished(ms)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  QString Seen() {
    QString text;
    for (const QJsonObject& event : seen_) text += QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n";
    errors_ += QString::fromUtf8(process_.readAllStandardError());
    return text + "stderr:\n" + errors_;
  }
  const QList<QJsonObject>& Events() const { return seen_; }
  int Count(const QString& kind) const {
    int n = 0;
    for (const QJsonObject& event : seen_) n += event["event"].toString() == kind;
    return n;
  }

 private:
  QProcess process_;
  QList<QJsonObject> seen_;
  QString errors_;
};
