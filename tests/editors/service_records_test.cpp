// The window program's writes leave production records when Setup720.INI
// names a target, as the command line's runs do: clicked as a person does,
// against the in-process instrument, into a real SQLite file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QToolButton>

#include "editors/eeprom_window.h"
#include "editors/printer_window.h"
#include "link/glb.h"
#include "production/record_store.h"
#include "sim_rig.h"
#include "test_support.h"
#include "util/inifile.h"
#include "util/settings_store.h"

namespace {

// eeprom and printer are QPointers, which become null when their window is destroyed. TearDown's
// deletes are then no-ops for windows that already went away.
class ServiceRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.glb->ProgramDir = dir.Path() + "/";
    rig.glb->DataDir = rig.glb->ProgramDir + "Daten/";
    rig.glb->Registry = &store;
    Boxes::Clear();
  }
  void TearDown() override {
    delete eeprom.data();
    delete printer.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The target is written to KONFIG/RecordTarget in Setup720.INI in the program folder. An ASSERT
  // failure here leaves only this helper, not the test.
  void SetTarget(const QString& target) {
    IniFile ini(dir.File("Setup720.INI"));
    ini.WriteString("KONFIG", "RecordTarget", FromQt(target));
    ASSERT_TRUE(ini.UpdateFile());
  }
  // Opens the store named by Target() and returns every record, because an empty filter is passed.
  // Any error fails the test and yields an empty list.
  QList<ProductionRecord> Stored() {
    QString error;
    auto target = ParseRecordTarget(Target(), &error);
    auto records = RecordStore::Open(*target, &error);
    EXPECT_TRUE(records) << error.toStdString();
    if (!records) return {};
    return records->Find({}, &error).value_or(QList<ProductionRecord>());
  }
  QString Target() const { return "sqlite:" + dir.File("records.db"); }

  TempDir dir;
  SettingsStore store{dir.File("registry.ini")};
  SimRig rig;
  QPointer<TFormEEprom> eeprom;
  QPointer<TFormDrucker> printer;
  ScopedGlb installed{rig};
};

}  // namespace

// The eeprom write succeeds, then the printer write fails because the instrument is silent. Both
// must be stored, in that order, with the failure marked and given exit code 1 and an error text.
TEST_F(ServiceRecords, WritesFromTheWindowsAreRecordedTheFailedOneToo) {
  SetTarget(Target());
  eeprom = OpenFormEEprom();
  ASSERT_TRUE(eeprom);
  Click(eeprom->BtSend);
  ASSERT_TRUE(Boxes::Shown().empty());
  printer = OpenFormDrucker();
  ASSERT_TRUE(printer);
  // The instrument stops answering: the printer texts do not get through.
  rig.instrument.Options().silent = true;
  Click(printer->BtSend);
  ASSERT_FALSE(Boxes::Shown().empty());

  const QList<ProductionRecord> records = Stored();
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].command, "eeprom write");
  EXPECT_EQ(records[0].program, "Setup720");
  EXPECT_EQ(records[0].result, "ok");
  EXPECT_EQ(records[0].serialText, "KRAB-0042");
  EXPECT_EQ(records[0].port, Glb->ComPort);
  EXPECT_EQ(records[0].identity, "ORX 720 V3.21");
  EXPECT_EQ(records[1].command, "printer write");
  EXPECT_EQ(records[1].result, "failed");
  EXPECT_EQ(records[1].exitCode, 1);
  EXPECT_FALSE(records[1].error.isEmpty());
}

// With no target set, neither the database nor the spool file may appear. A target in a folder
// that does not exist spools the record without showing a box, and flushing to the real target
// then delivers it.
TEST_F(ServiceRecords, WithoutATargetNothingIsKeptAndAnUnreachableOneSpools) {
  eeprom = OpenFormEEprom();
  ASSERT_TRUE(eeprom);
  Click(eeprom->BtSend);
  EXPECT_FALSE(QFile::exists(dir.File("records.db")));
  EXPECT_FALSE(QFile::exists(RecordSpoolPath(Glb->ProgramDir)));

  SetTarget(dir.File("unmounted/records.db"));
  Click(eeprom->BtSend);
  EXPECT_TRUE(Boxes::Shown().empty()) << "the write went through; the record waits";
  QString error;
  const RecordFlushOutcome flushed = FlushRecordSpool(*ParseRecordTarget(Target(), &error), RecordSpoolPath(Glb->ProgramDir));
  EXPECT_EQ(flushed.sent, 1) << flushed.error.toStdString();
  ASSERT_EQ(Stored().size(), 1);
  EXPECT_EQ(Stored()[0].command, "eeprom write");
}
