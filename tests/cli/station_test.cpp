// The station's port lists and slots, in process.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include "cli_rig.h"
#include "fake_sysfs.h"
#include "slots.h"
#include "station.h"
#include "util/inifile.h"

// Each text is parsed on its own. An empty expected list marks a refusal, since none of the
// accepted texts yields zero ports.
TEST(CliStation, PortListsAndWhatIsNoList) {
  struct Case {
    QString text;
    QList<int32_t> ports;  // empty: refused
  };
  // Accepted are plain lists, ranges whose ends are equal, a COM prefix in either case, and
  // duplicates, which are dropped keeping the first order ("4,2,4" gives 4,2). Refused are port 0,
  // the falling range "5-3", an empty item, a non-number, "1-100" (while "98-99" passes) and the
  // open range "1-".
  for (const Case& c : {Case{"1,3,5-8", {1, 3, 5, 6, 7, 8}}, Case{"COM2,com4", {2, 4}}, Case{"3-3", {3}},
                        Case{"4,2,4", {4, 2}}, Case{"98-99", {98, 99}}, Case{"0", {}}, Case{"5-3", {}},
                        Case{"1,,2", {}}, Case{"x", {}}, Case{"1-100", {}}, Case{"1-", {}}}) {
    QList<int32_t> ports;
    QString error;
    const bool ok = ParsePortList(c.text, &ports, &error);
    // ok must agree with whether the case expects ports, and every refusal must leave a message in
    // error.
    EXPECT_EQ(ok, !c.ports.isEmpty()) << c.text.toStdString();
    if (ok) {
      EXPECT_EQ(ports, c.ports) << c.text.toStdString();
    } else {
      EXPECT_FALSE(error.isEmpty()) << c.text.toStdString();
    }
  }
}

// These commands accept only a single port, so a port list or "all" is a usage error with exit 2.
TEST(CliStation, CommandsWithoutAnInstrumentTakeOnePortAtATime) {
  CliRig rig;
  for (const QStringList& line : {QStringList{"--port", "1,2", "find"}, QStringList{"--port", "all", "ports"}}) {
    const CliRunResult r = rig.Run(line);
    EXPECT_EQ(r.exit, 2) << Show(r);
  }
}

TEST(CliStation, SlotsSaveStoresEachNewDeviceAsTheNextSlotInPluggingOrder) {
  CliRig rig;
  // Points the rig at a private dev tree. ttyUSB0 and ttyUSB1 are empty files that by-path links
  // will point at, one per plugging.
  rig.setup.devRoot = rig.File("dev");
  ASSERT_TRUE(QDir().mkpath(rig.File("dev/serial/by-path")));
  rig.Write("ttyUSB0", "");
  rig.Write("ttyUSB1", "");
  const QString later = rig.File("dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
  const QString first = rig.File("dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");

  // The socket plugged first sorts after the one plugged second.
  ASSERT_TRUE(QFile::link(rig.File("ttyUSB0"), later));
  // The first save sees only the usb-0:2 link and stores it as Slot1.
  CliRunResult r = rig.Run({"slots", "save"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  // The usb-0:1 link sorts before Slot1's path, yet the second save appends it as Slot2. Slots
  // follow plugging order, not path order, and only the newly stored slot is marked added.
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

  // The slots persist in the INI file's STATION section as Slot1 and Slot2, holding the by-path
  // names.
  const IniFile ini(Glb->IniPath());
  EXPECT_EQ(ToQt(ini.ReadString("STATION", "Slot1", "")), later);
  EXPECT_EQ(ToQt(ini.ReadString("STATION", "Slot2", "")), first);

  // Unplugged, a slot stays, its device unknown.
  ASSERT_TRUE(QFile::remove(later));
  // With its link removed, slot 1 is still listed under number 1, but its device is null.
  r = rig.Run({"slots"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  ASSERT_EQ(r.json["slots"].toArray().size(), 2) << Show(r);
  EXPECT_TRUE(r.json["slots"].toArray()[0].toObject()["device"].isNull()) << Show(r);
  EXPECT_EQ(r.json["slots"].toArray()[0].toObject()["slot"].toInt(), 1);
}

// The expected result keeps only USB ttys with vendor 10c4 and product 8075, the vendor matched in
// either case ("10C4"). The board port ttyS0 and the ea60 bridge are left out.
TEST(CliStation, UsbAllTakesEveryInstrumentCableAndNothingElse) {
  TempDir sysfs;
  AddBoardTty(sysfs.Path(), "ttyS0");
  AddUsbTty(sysfs.Path(), "1-2", "ttyUSB3", "10c4", "8075", "0001");
  AddUsbTty(sysfs.Path(), "1-3", "ttyUSB1", "10c4", "ea60", "0001");  // another maker's bridge
  AddUsbTty(sysfs.Path(), "1-1.4", "ttyUSB0", "10C4", "8075", "");   // no serial of its own
  // ttyUSB0 by the fixed rule (COM21), ttyUSB3 by its entry in [PORTS].
  EXPECT_EQ(UsbCablePorts(ComPortMap({{5, "/dev/ttyUSB3"}}), sysfs.Path()), (QList<int32_t>{21, 5}));
  // A sysfs root that does not exist yields an empty list.
  EXPECT_TRUE(UsbCablePorts(ComPortMap(), sysfs.File("none")).isEmpty());

  // Without a cable the station starts nothing and says why.
  CliRig rig;
  // The rig's sysfs holds only another maker's bridge, so --usb all finds no cable. The run exits
  // 1 with a message and sends no command.
  rig.setup.sysfsRoot = rig.File("sys");
  AddUsbTty(rig.setup.sysfsRoot, "1-3", "ttyUSB1", "10c4", "ea60", "0001");
  const CliRunResult r = rig.Run({"--usb", "all", "ident"});
  EXPECT_EQ(r.exit, 1) << Show(r);
  EXPECT_FALSE(r.err.isEmpty()) << Show(r);
  EXPECT_TRUE(rig.sim.instrument.Commands().empty()) << "nothing was sent";
}

// Under devRoot there is no serial/by-path, so slot paths are built from sysfs. Port 1-2 gives
// usb-0:2:1.0-port0 for the bridge, and 1-1.4 gives usb-0:1.4:1.0, with no -port suffix, for the
// ACM device.
TEST(CliStation, WithoutUdevSlotsAreNamedFromSysfsAsUdevWouldNameThem) {
  CliRig rig;
  rig.setup.devRoot = rig.File("dev");  // no serial/by-path below it
  rig.setup.sysfsRoot = rig.File("sys");
  const QString sys = rig.setup.sysfsRoot;
  AddBoardTty(sys, "ttyS0");
  AddUsbTty(sys, "1-2", "ttyUSB0", "10c4", "8075", "0001");
  AddUsbTty(sys, "1-1.4", "ttyACM0", "1234", "5678", "");
  const QString bridge = rig.File("dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
  const QString acm = rig.File("dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4:1.0");

  // One save stores both: slot 1 is the ACM device and slot 2 the bridge, and each device path
  // lies under devRoot.
  CliRunResult r = rig.Run({"slots", "save"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  QJsonArray listed = r.json["slots"].toArray();
  ASSERT_EQ(listed.size(), 2) << Show(r);
  EXPECT_EQ(listed[0].toObject()["path"].toString(), acm);
  EXPECT_EQ(listed[0].toObject()["device"].toString(), rig.File("dev/ttyACM0"));
  EXPECT_EQ(listed[1].toObject()["path"].toString(), bridge);
  EXPECT_EQ(listed[1].toObject()["device"].toString(), rig.File("dev/ttyUSB0"));
  EXPECT_EQ(ToQt(IniFile(Glb->IniPath()).ReadString("STATION", "Slot2", "")), bridge);

  // A station run opens the slot's tty by its own name, under its COM number.
  const ComPortMap map({{7, rig.File("dev/ttyUSB0")}});
  QList<StationTarget> targets = SlotTargets(Glb->IniPath(), map, rig.setup.devRoot, sys);
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(targets[1].slot, 2);
  EXPECT_EQ(targets[1].port, 7);
  EXPECT_EQ(targets[1].device, rig.File("dev/ttyUSB0"));
  EXPECT_EQ(targets[0].device, rig.File("dev/ttyACM0"));
  EXPECT_NE(targets[0].port, 7);

  // Plugged into the other socket, the bridge is not the slot it was.
  ASSERT_TRUE(QDir(sys + "/class/tty/ttyUSB0").removeRecursively());
  AddUsbTty(sys, "1-3", "ttyUSB0", "10c4", "8075", "0001");
  r = rig.Run({"slots"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  listed = r.json["slots"].toArray();
  ASSERT_EQ(listed.size(), 3) << Show(r);
  EXPECT_TRUE(listed[1].toObject()["device"].isNull()) << "slot 2 is empty: " << Show(r);
  EXPECT_TRUE(listed[2].toObject()["slot"].isNull()) << Show(r);
  EXPECT_EQ(listed[2].toObject()["path"].toString(), rig.File("dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"));
  // With nothing plugged into slot 2, its target's device is the slot's saved by-path name itself.
  targets = SlotTargets(Glb->IniPath(), map, rig.setup.devRoot, sys);
  EXPECT_EQ(targets[1].device, bridge) << "not plugged: nothing to open";
}
