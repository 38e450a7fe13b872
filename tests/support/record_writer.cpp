// The writers of the records' parallel test: one process of a station.
// Writes COUNT records of its own (station TAG) and, between them, SHARED
// records every writer sends with the same ids, through the same path a run
// takes (target, else spool).
//
//   test_record_writer TARGET SPOOL TAG COUNT SHARED
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

#include "production/record_store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) {
    std::fprintf(stderr, "usage: test_record_writer TARGET SPOOL TAG COUNT SHARED\n");
    return 2;
  }
  QString error;
  const std::optional<RecordTarget> target = ParseRecordTarget(QString::fromLocal8Bit(argv[1]), &error);
  if (!target) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  const QString spool = QString::fromLocal8Bit(argv[2]);
  const QString tag = QString::fromLocal8Bit(argv[3]);
  const int count = std::atoi(argv[4]);
  const int shared = std::atoi(argv[5]);
  for (int i = 0; i < count; ++i) {
    ProductionRecord record = ProductionRecord::Begin();
    if (i < shared) {
      // The same record, word for word, from every writer.
      record.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
      record.started = record.ended = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
      record.station = QStringLiteral("shared");
    } else {
      record.station = tag;
    }
    record.program = QStringLiteral("test_record_writer");
    record.operatorName = QStringLiteral("writer");
    record.port = 1;
    record.serialNumber = i;
    record.serialText = QStringLiteral("KRAB-%1").arg(i, 4, 10, QLatin1Char('0'));
    record.command = QStringLiteral("ident");
    record.options = QStringList{"ident"};
    record.result = QStringLiteral("ok");
    record.files << RecordFile{"program image", "/fw/orx720nt.h20", QString(64, u'a')};
    const RecordWriteOutcome outcome = WriteRecord(*target, spool, record);
    if (!outcome.stored) {
      std::fprintf(stderr, "%s record %d: %s\n", qPrintable(tag), i, qPrintable(outcome.error));
      return 1;
    }
  }
  return 0;
}
