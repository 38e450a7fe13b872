// The station's port lists and slots, in process.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include "cli_rig.h"
#include "station.h"
#include "util/inifile.h"

TEST(CliStation, PortListsAndWhatIsNoList) {
  struct Case {
    QString text;
    QList<int32_t> ports;  // empty: refused
  };
  for (const Case& c : {Case{"1,3,5-8", {1, 3, 5, 6, 7, 8}}, Case{"COM2,com4", {2, 4}}, Case{"3-3", {3}},
                        Case{"4,2,4", {4, 2}}, Case{"98-99", {98, 99}}, Case{"0", {}}, Case{"5-3", {}},
                        Case{"1,,2", {}}, Case{"x", {}}, Case{"1-100", {}}, Case{"1-", {}}}) {
    QList<int32_t> ports;
    QString error;
    const bool ok = ParsePortList(c.text, &ports, &error);
    EXPECT_EQ(ok, !c.ports.isEmpty()) << c.text.toStdString();
    if (ok) {
      EXPECT_EQ(ports, c.ports) << c.text.toStdString();
    } else {
      EXPECT_FALSE(error.isEmpty()) << c.text.toStdString();
    }
  }
}

TEST(CliStation, CommandsWithoutAnInstrumentTakeOnePortAtATime) {
  CliRig rig;
  for (const QStringList& line : {QStringList{"--port", "1,2", "find"}, QStringList{"--port", "all", "ports"}}) {
    const CliRunResult r = rig.Run(line);
    EXPECT_EQ(r.exit, 2) << Show(r);
  }
}

TEST(CliStation, SlotsSaveStoresEachNewDeviceAsTheNextSlotInPluggingOrder) {
  CliRig rig;
  rig.setup.devRoot = rig.File("dev");
  ASSERT_TRUE(QDir().mkpath(rig.File("dev/serial/by-path")));
  rig.Write("ttyUSB0", "");
  rig.Write("ttyUSB1", "");
  const QString later = rig.File("dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
  const QString first = rig.File("dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");

  // The socket plugged first sorts after the one plugged second.
  ASSERT_TRUE(QFile::link(rig.File("ttyUSB0"), later));
  CliRunResult r = rig.Run({"slots", "save"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  ASSERT_TRUE(QFile::link(rig.File("ttyUSB1"), first));
  r = rig.Run({"slots", "save"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  const QJsonArray stored = r.json["slots"].toArray();
  ASSERT_EQ(stored.size(), 2) << Show(r);
  EXPECT_EQ(stored[0].toObject()["path"].toString(), later);
  EXPECT_FALSE(stored[0].toObject()["added"].toBool());
  EXPECT_EQ(stored[1].toObject()["path"].toString(), first);
  EXPECT_TRUE(stored[1].toObject()["added"].toBool());
  EXPECT_EQ(stored[1].toObject()["device"].toString(), rig.File("ttyUSB1"));

  const IniFile ini(Glb->IniPath());
  EXPECT_EQ(ToQt(ini.ReadString("STATION", "Slot1", "")), later);
  EXPECT_EQ(ToQt(ini.ReadString("STATION", "Slot2", "")), first);

  // Unplugged, a slot stays, its device unknown.
  ASSERT_TRUE(QFile::remove(later));
  r = rig.Run({"slots"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  ASSERT_EQ(r.json["slots"].toArray().size(), 2) << Show(r);
  EXPECT_TRUE(r.json["slots"].toArray()[0].toObject()["device"].isNull()) << Show(r);
  EXPECT_EQ(r.json["slots"].toArray()[0].toObject()["slot"].toInt(), 1);
}
