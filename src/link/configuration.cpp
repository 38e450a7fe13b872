/*
 * Keeps the global settings (Glb) and the INI file in step, and lists and probes the serial ports.
 * LoadConfiguration reads the INI into Glb, and RepairConfiguration rebuilds the file names from a
 * base folder and writes them back. ApplyHexFile derives the folder, name and companion paths from
 * the hex path and reports the path through ShowHexFile to whatever view is registered. The port
 * functions run their port use inside BeginExchange/EndExchange and refuse, or leave the port
 * alone, while another exchange holds it. The USB cable lookup can be replaced; otherwise it goes
 * through the POSIX backend's port map and sysfs.
 */
#include "configuration.h"

#include <QDir>
#include <QFileInfo>

#include "commands.h"
#include "comports.h"
#include "firmware_names.h"
#include "glb.h"
#include "port_probe.h"
#include "posix_serial.h"
#include "util/busy_cursor.h"
#include "util/config_keys.h"
#include "util/helpers.h"
#include "util/inifile.h"

namespace {

// The folder keeps its trailing slash; a path without a slash gives "" as the folder and the whole
// path as the name.
QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }
QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }
bool IsFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Function-local statics, built on first use and shared by every call.
QString& Shown() {
  static QString shown;
  return shown;
}
std::function<void(const QString&)>& View() {
  static std::function<void(const QString&)> view;
  return view;
}
UsbCableLookup& Lookup() {
  static UsbCableLookup lookup;
  return lookup;
}

void ReleasePort(TSerial& serial) {
  serial.Close();
  serial.ReleaseHandle();
}

}  // namespace

// ---- configuration file ----

QString ShownHexFile() { return Shown(); }

void ShowHexFile(const QString& path) {
  // Stored before the view runs, so a view that reads ShownHexFile already sees the new path.
  Shown() = path;
  if (View()) View()(path);
}

void SetHexFileView(std::function<void(const QString&)> view) { View() = std::move(view); }

void ApplyHexFile(const QString& path) {
  TGlb& g = *Glb;
  // Also puts the current port back to the saved one.
  g.ComPort = g.SavedPort;
  g.HexFileDir = FolderOf(path);
  g.HexFilePath = path;
  g.HexFileName = FileNameOf(path);
  const CompanionPaths companions = CompanionPathsFor(g.HexFileDir, g.HexFileName);
  g.BinFilePath = companions.BinFilePath;
  g.UserBinPath = companions.UserBinPath;
  ShowHexFile(path);
}

void LoadConfiguration() {
  TGlb& g = *Glb;
  // With no "Daten" folder below the program folder the INI is not read: the names are rebuilt
  // with the program folder as base.
  if (!QFileInfo(g.ProgramDir + "Daten").isDir()) {
    RepairConfiguration(false);
    // The field must name the repaired file: OK would otherwise make an
    // empty field the firmware file.
    ShowHexFile(g.HexFilePath);
    return;
  }
  const config::FileSettings s = config::LoadFileSettings(IniFile(g.IniPath()), g.DataDir);
  ShowHexFile(s.hexFile);
  g.ComPort = g.SavedPort = s.comPort;
  g.HexFilePath = s.hexFile;
  g.BinFilePath = s.binFile;
  g.UserBinPath = s.userFile;
  g.UserFileName = s.typeList;
  g.UserFileDir = s.initDir;
  g.HexFileName = s.hexFileName;
  g.HexFileDir = s.hexInitDir;
  g.MapFileName = s.mapFile;
  g.AutoCom = s.autoCom;
  // A blank hex path after loading triggers a rebuild from the data folder; ApplyHexFile then
  // derives everything from whatever path resulted.
  if (TrimBlanks(FromQt(ShownHexFile())).isEmpty()) RepairConfiguration(true);
  ApplyHexFile(g.HexFilePath);
}

bool RepairConfiguration(bool useDataDir) {
  TGlb& g = *Glb;
  const QString base = useDataDir ? g.DataDir : g.ProgramDir;
  IniFile ini(g.IniPath());

  // Without an INI file every key reads as its default, which rebuilds a
  // complete set of file names from the base.
  g.SavedPort = config::Load(ini, config::kComport);
  g.UserFileDir = base;
  g.HexFileName = config::LoadPath(ini, config::kHexFileName, {});
  // An empty result means the stored name was not found under base, so the default name is tried,
  // and is kept as written even if it is not on disk either.
  const QString onDisk = NameOnDisk(base, g.HexFileName);
  if (onDisk.isEmpty()) {
    g.HexFileName = NameOnDisk(base, kDefaultHexFileName);
    if (g.HexFileName.isEmpty()) g.HexFileName = kDefaultHexFileName;
    // Only this branch updates the shown field; a name found on disk leaves it as it was.
    ShowHexFile(base + g.HexFileName);
  } else {
    g.HexFileName = onDisk;
  }
  g.HexFilePath = config::LoadPath(ini, config::kHexFile, g.HexFilePath);
  // Each stored path is kept only while it names an existing file; otherwise it is built from
  // base.
  if (!IsFile(g.HexFilePath)) g.HexFilePath = base + g.HexFileName;
  g.BinFilePath = config::LoadPath(ini, config::kBinFile, g.BinFilePath);
  if (!IsFile(g.BinFilePath)) g.BinFilePath = PathOnDisk(base, kDefaultBinFileName);
  g.UserBinPath = config::LoadPath(ini, config::kUserFile, g.UserBinPath);
  if (!IsFile(g.UserBinPath)) g.UserBinPath = PathOnDisk(base, kDefaultUserFileName);
  if (g.HexFileName.isEmpty()) g.HexFileName = config::kHexFileName.def;
  g.HexFileDir = base;
  g.UserFileDir = base;

  config::SavePath(ini, config::kHexFileName, g.HexFileName);
  config::SavePath(ini, config::kHexFile, g.HexFilePath);
  config::SavePath(ini, config::kBinFile, g.BinFilePath);
  config::SavePath(ini, config::kUserFile, g.UserBinPath);
  // A current port of 0 is written as 1.
  config::Save(ini, config::kComport, g.ComPort == 0 ? 1 : g.ComPort);
  config::SavePath(ini, config::kTypeList, g.UserFileName);
  config::SavePath(ini, config::kInitDir, base);
  config::SavePath(ini, config::kHexInitDir, g.HexFileDir);
  const bool written = ini.UpdateFile();

  // DataDir becomes base whether or not the write succeeded.
  g.DataDir = base;
  return written;
}

bool SaveConfiguration() {
  TGlb& g = *Glb;
  // Because ApplyHexFile resets ComPort to SavedPort, the port written is the saved one, not a
  // port chosen since loading.
  ApplyHexFile(g.HexFilePath);
  IniFile ini(g.IniPath());
  config::FileSettings s;
  s.hexFileName = g.HexFileName;
  s.hexFile = g.HexFilePath;
  s.binFile = g.BinFilePath;
  s.userFile = g.UserBinPath;
  s.comPort = g.ComPort;
  s.typeList = g.UserFileName;
  s.hexInitDir = g.HexFileDir;
  s.initDir = g.DataDir;
  s.mapFile = g.MapFileName;
  s.autoCom = g.AutoCom;
  config::SaveFileSettings(ini, s);
  return ini.UpdateFile();
}

// ---- ports ----

UsbCableLookup SetUsbCableLookup(UsbCableLookup lookup) {
  // Returns the previous lookup so that a caller can put it back.
  UsbCableLookup previous = std::move(Lookup());
  Lookup() = std::move(lookup);
  return previous;
}

Text FindUsbCablePort(const Text& vendor, const Text& product, const Text& serial) {
  // A lookup that is set takes precedence over sysfs.
  if (Lookup()) return Lookup()(vendor, product, serial);
  if (!Glb) return {};
  // The cable's bridge presents interface 0 as the serial port.
  auto* posix = dynamic_cast<PosixSerialBackend*>(&Glb->Serial.Backend());
  if (!posix) return {};
  return FromQt(FindUsbSerialComName(posix->Map(), ToQt(vendor), ToQt(product), 0, ToQt(serial)));
}

int32_t EntryPort(const Text& entry) {
  const qsizetype at = entry.indexOf("COM");
  if (at < 0) return 0;
  // Reads two characters after "COM", so "COM12 ..." gives 12; an entry without "COM" gives 0.
  return ParseInt(entry.mid(at + 3, 2));
}

namespace {
QString& UsbSysfsRoot() {
  static QString root = QStringLiteral("/sys");
  return root;
}
}  // namespace

void SetUsbSysfsRoot(const QString& root) { UsbSysfsRoot() = root; }
const QString& UsbSysfsRootPath() { return UsbSysfsRoot(); }

Text UnboundCableAdvice(const UnboundUsbDevice& device) {
  const Text cable = "USB-Kabel ORX720 " + FromQt(device.serial) + " an USB " +
                     FromQt(device.busPath) + " ohne serielle Schnittstelle: ";
  // With no driver bound, the advice gives the install and module steps; otherwise it names the
  // driver that holds the interface.
  if (device.driver.isEmpty())
    return cable + "kein Treiber geladen. Abhilfe: Paket setup720 installieren (udev-Regel) "
                   "oder \"sudo modprobe cp210x\" und \"echo 10c4 8075 | sudo tee "
                   "/sys/bus/usb-serial/drivers/cp210x/new_id\", dann das Kabel neu einstecken.";
  return cable + "der Treiber " + FromQt(device.driver) +
         " h\xE4lt es (ein anderes Programm benutzt das Kabel). Abhilfe: das Programm beenden "
         "oder das Kabel neu einstecken.";
}

PortList FillPortList() {
  TGlb& g = *Glb;
  PortList list;
  const Text name = FindUsbCablePort(kUsbVendor, kUsbProduct, kUsbSerial);
  if (!name.isEmpty()) {
    // For "COM7", mid(3, 4) is "7", giving port 7; a number outside 1..99 leaves UsbPort at 0.
    const int32_t port = ParseInt(name.mid(3, 4));
    list.UsbPort = (port >= 1 && port <= 99) ? port : 0;
  }
  // While an exchange runs, its port stays as it is and counts as usable (it
  // is ours); the other ports are only probed.
  const bool inUse = g.PortInUse();
  // The port an ongoing exchange has open is listed without a CanOpen test.
  const int32_t held = inUse && g.Serial.HandleOpen() ? g.Serial.Port : 0;
  if (!inUse) {
    // The listing runs as an exchange of its own, with the port released first, so each CanOpen
    // starts from a closed handle.
    g.BeginExchange("", 0);
    ReleasePort(g.Serial);
  }
  const int32_t previousPort = g.Serial.Port;
  int32_t first = 0;
  // Serial.Port is set to each number in turn for CanOpen and restored afterwards.
  for (int32_t port = 1; port <= 99; ++port) {
    g.Serial.Port = port;
    if (port != held && !g.Serial.CanOpen()) continue;
    if (port == list.UsbPort) {
      list.entries.append("COM" + Text::number(port) + " ORX720 USB");
      list.UsbFound = true;
    } else {
      list.entries.append("COM" + Text::number(port));
    }
    // devices runs parallel to entries: the same index is the same port.
    list.devices.append(g.Serial.Backend().DeviceName(port));
    if (!first) first = port;
  }
  g.Serial.Port = previousPort;
  // A default port is chosen only when none is set: the cable's port if it was found, else the
  // first port that opened.
  if (g.ComPort == 0 && !list.entries.isEmpty()) g.ComPort = list.UsbFound ? list.UsbPort : first;
  if (!inUse) g.EndExchange();
  list.label = list.UsbFound ? "USB-Kabel (COM" + Text::number(list.UsbPort) + ")"
                             : Text("Kein USB-Kabel");
  // Unbound devices are looked for only when no cable port was found; finding any changes the
  // label.
  if (!list.UsbFound) {
    list.unbound = FindUnboundUsbDevices(QString::fromLatin1(kUsbVendor),
                                         QString::fromLatin1(kUsbProduct), UsbSysfsRoot());
    if (!list.unbound.isEmpty()) list.label = "USB-Kabel ohne Schnittstelle";
  }
  return list;
}

bool ProbePort(int32_t port, Text* answer) {
  TGlb& g = *Glb;
  TSerial& serial = g.Serial;
  ReleasePort(serial);
  serial.Port = port;
  serial.BaudRate = 9600;  // an upload may have left the bootloader's rate
  serial.Open();
  // An open that fails and a Configure that leaves the port closed both release it and report no
  // instrument.
  if (serial.Failed) {
    ReleasePort(serial);
    return false;
  }
  serial.Configure();
  if (!serial.IsOpen) {
    ReleasePort(serial);
    return false;
  }
  // The order here is DTR up, pending events handled, a 200 ms wait, input dropped, a lone CR
  // written and its reply drained; only then is the service command sent.
  serial.SetDtr(true);
  g.ProcessMessages();
  g.Delay(200);
  g.DiscardInput();
  g.DrainInput();
  serial.WriteText("\r");
  g.DrainInput();
  // The probe writes its commands with their CR itself (unlogged).
  serial.WriteText(Text(kServiceCommand) + "\r");
  bool found = false;
  // The identity is asked only when the service command got an answer line.
  if (g.ReadAnswerLine().Answered()) {
    serial.WriteText(Text(kIdentityCommand) + "\r");
    const LineResult identity = g.ReadAnswerLine();
    // An echo of the command is a loop-back cable or a terminal, not the instrument.
    found = identity.Answered() && identity.line.left(4) != kIdentityCommand;
    // answer is written only for a found instrument and may be null.
    if (found && answer) *answer = identity.line;
  }
  ReleasePort(serial);
  return found;
}

PortTestResult TestPort(int32_t port) {
  TGlb& g = *Glb;
  PortTestResult result;
  // An exchange in progress is refused, not disturbed.
  if (g.PortInUse()) {
    result.refused = true;
    result.message = kPortBusyText;
    return result;
  }
  g.BeginExchange("", 0);
  {
    BusyCursor busy;
    result.found = ProbePort(port, &result.identity);
  }
  g.EndExchange();
  const Text head = "COM" + Text::number(port) + ": ";
  result.message = result.found ? head + result.identity : head + kNoDeviceText;
  return result;
}

PortSearchResult SearchPorts(const QList<Text>& entries, const std::function<void(int index)>& choose,
                             const std::function<bool(const Text& question)>& accept) {
  TGlb& g = *Glb;
  PortSearchResult result;
  if (g.PortInUse()) {
    result.refused = true;
    return result;
  }
  QList<int32_t> ports;
  // ports runs parallel to entries, so indexOf leads from a hit back to its row; an entry without
  // "COM" gives port 0.
  for (const Text& entry : entries) ports.append(EntryPort(entry));
  ProbeAllResult probed;
  {
    BusyCursor busy;
    // Every port at once: the search costs one time-out, not one per port.
    probed = ProbePortsAtOnce(ports);
  }
  if (probed.refused) {
    result.refused = true;
    return result;
  }
  for (const ProbeHit& hit : probed.found) {
    // A port missing from the list gives -1.
    if (choose) choose(static_cast<int>(ports.indexOf(hit.port)));
    const Text question = "COM" + Text::number(hit.port) + ": " + hit.identity + "\r" + "\xDC" "bernehmen ?";
    // Hits are offered in the order ProbePortsAtOnce returned them; the first accepted ends the
    // search, and if none is accepted, chosen keeps its default.
    if (accept && accept(question)) {
      result.chosen = hit.port;
      result.identity = hit.identity;
      break;
    }
  }
  return result;
}
