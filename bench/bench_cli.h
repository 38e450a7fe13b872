#pragma once
// A setup720-cli run of the benchmarks: its program folder and settings
// store are the benchmark's own, and it works in that folder.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

inline void PrepareCli(QProcess& cli, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("SETUP720_HOME", home);
  env.insert("SETUP720_REGISTRY", home + "/reg.ini");
  cli.setProcessEnvironment(env);
  cli.setWorkingDirectory(home);
}
