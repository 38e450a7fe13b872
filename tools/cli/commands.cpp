/*
 * Runs the program's commands against one instrument or against a station of ports. RunCommand
 * looks the first word up in the Commands table and refuses options the command does not take. A
 * multi-port line is then checked by a dry run and handed to RunStation; any other line runs on
 * the chosen port, through RunRecorded when a production record is wanted. Every handler receives
 * a Context, claims the port with ClaimPort before anything is sent, reports through its Console
 * (Out, Err, Note, Set) and returns an exit code, while much shared state (ComPort, SerialNumber,
 * UserBinPath, TextMemory, FuelMemory) lives in the Glb object that the handlers read and change.
 * Job builds one Arguments line per stored step, checks all of them dry, then runs them in order,
 * each with a Console of its own.
 */
#include "commands.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include "devtools/map_analysis.h"
#include "editors/alv_exchange.h"
#include "editors/eeprom_dump.h"
#include "editors/fuel_table.h"
#include "editors/instrument_language.h"
#include "editors/option_catalogue.h"
#include "editors/option_transfer.h"
#include "editors/printer_texts.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "lang/language_file.h"
#include "editors/type_list.h"
#include "link/configuration.h"
#include "link/firmware_names.h"
#include "link/glb.h"
#include "link/port_probe.h"
#include "port_choice.h"
#include "records_command.h"
#include "slots.h"
#include "snapshot_command.h"
#include "station.h"
#include "upload/bootloader.h"
#include "upload/region_choice.h"
#include "util/build_info.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/msgtable.h"

namespace {

// A dump is under a kilobyte; anything near a megabyte is no dump.
constexpr qint64 kMaxDumpFileSize = 1 << 20;
// Printer text files are capped like dumps: ReadFileWithLimit refuses a larger file before reading
// it.
constexpr qint64 kMaxPrinterFileSize = 1 << 20;

// The windows' own texts for the same failures.
const Text kReceiveError = "Empfangsfehler";  // StrDrucker 0
const Text kSendError = "Sendefehler";        // StrDrucker 1
// Printed when the option record fails its checksum.
const Text kOptionRecordBad = "Options-Satz fehlerhaft";
// Printed when writing the option record or the list record fails.
const Text kOptionSendError = "Sende Fehler";

struct Context {
  // The members are references to the caller's arguments, console, claim and setup, so a Context
  // must not outlive them.
  Context(const Arguments& a, Console& out, PortClaim& held, const RunSetup& run)
      : args(a), console(out), claim(held), setup(run) {}
  const Arguments& args;
  Console& console;
  // One claim per run. RunJobStep hands the same claim to each step.
  PortClaim& claim;
  const RunSetup& setup;
  // True once the port is held, after which ClaimPort skips the claim. RunJobStep copies it into
  // and out of each step, so a job claims the port only once.
  bool claimed = false;
  // A station run checks the line and its files first: the command runs up
  // to the port and stops there (reachedPort), nothing sent.
  bool dryRun = false;
  bool reachedPort = false;
  // One port of a station run: the instrument's serial number is read for
  // the result (and for "{serial}" in a file name).
  EventWriter* events = nullptr;
  // Set by the first of CheckInstrument (station runs only), OutputPath, an EEPROM read or Upload
  // that learns it. RunJobStep replaces it with any serial number a step has written.
  std::optional<int32_t> serial;
  QString usbSerial;  // the USB cable's serial when the port was chosen by it

  // Gives the i-th word, or an empty string past the end, so handlers may read Word(2) before
  // WordCount has been checked.
  QString Word(qsizetype i) const { return args.words.value(i); }
  // Whether --verify was given on this line.
  bool Verify() const { return args.Flag("verify"); }
};

using Handler = std::function<int(Context&)>;

Text Q2T(const QString& s) { return FromQt(s); }

int Usage(Context& c, const QString& message) { return c.console.Usage(message); }

// A relative path is resolved against the working directory, and the results report the absolute
// path.
QString AbsolutePath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Exactly the words the command takes: command, action, then `files` more.
bool WordCount(Context& c, qsizetype count, int* exit) {
  // The count includes the command word: "eeprom read a.dat" needs 3. Two words give "eeprom:
  // missing argument", four give "eeprom: too many arguments".
  if (c.args.words.size() == count) return true;
  *exit = Usage(c, c.args.words.size() < count ? QStringLiteral("%1: missing argument").arg(c.Word(0))
                                               : QStringLiteral("%1: too many arguments").arg(c.Word(0)));
  return false;
}

// --verify on a command or action that writes nothing.
bool NoVerify(Context& c, const QString& what, int* exit) {
  // True when --verify is absent; otherwise a usage error names the action that refuses it.
  if (!c.Verify()) return true;
  *exit = Usage(c, QStringLiteral("%1: --verify applies to writes only").arg(what));
  return false;
}

// Each instrument of a station run has its printer texts saved for its own
// upload to write back: the ports must not share one image file. Applied
// at every claim, since an upload's program image names the image anew.
void UsePortUserImage() {
  // Without a configured path, the default file name in the program folder is used.
  const QString configured = Glb->UserBinPath.isEmpty() ? Glb->ProgramDir + QString::fromLatin1(kDefaultUserFileName)
                                                        : Glb->UserBinPath;
  const QFileInfo image(configured);
  // On port 3 the suffix is "-COM3", so "/data/user.bin" becomes "/data/user-COM3.bin".
  const QString own = QStringLiteral("-COM%1").arg(Glb->ComPort);
  // A path that already ends in this port's suffix is kept, so repeated claims do not append the
  // suffix twice.
  if (image.completeBaseName().endsWith(own)) return;
  // completeBaseName drops only the last extension, so "a.b.bin" becomes "a.b-COM3.bin". A name
  // without an extension gets no trailing dot.
  Glb->UserBinPath = image.path() + "/" + image.completeBaseName() + own +
                     (image.suffix().isEmpty() ? QString() : "." + image.suffix());
}

// The port is taken before the first byte goes out, and kept to the end.
bool ClaimPort(Context& c) {
  // A dry run stops here: it marks reachedPort and returns false, so the handler ends as if the
  // claim had failed. RunCommand and Job read reachedPort, not that exit code, to tell whether a
  // line got this far.
  if (c.dryRun) {
    c.reachedPort = true;
    return false;
  }
  Text error;
  // The claim is taken only once per Context. A failed claim prints the claim's own reason.
  if (!c.claimed && !c.claim.Claim(Glb->Serial.Backend(), Glb->ComPort, &error)) {
    c.console.Err(error);
    return false;
  }
  c.claimed = true;
  // Only station runs carry events, so only they switch to a user data image of their own.
  if (c.events) UsePortUserImage();
  return true;
}

// Declared here because CheckInstrument calls it before its definition below.
void SetSerial(Context& c, int32_t number);

// The serial number from the option record; nothing when it cannot be read.
std::optional<int32_t> InstrumentSerial() {
  bool ok = false;
  const QByteArray bytes = ReadParameterRecord(OptionRecord::kAddress, OptionRecord::kSize, &ok);
  // A failed read and a record with a bad checksum both give nothing, so no unchecked number
  // reaches a file name or an event.
  if (!ok || !OptionRecord::ChecksumValid(bytes)) return std::nullopt;
  return OptionRecord::FromBytes(bytes).SerialNumber;
}

// Claims the port and checks that an instrument answers. On a station run it also learns the
// serial number once and announces it as a "serial" event. Returns false after the reason was
// printed.
bool CheckInstrument(Context& c) {
  if (!ClaimPort(c)) return false;
  // In a dry run ClaimPort has already returned false, so the instrument is not asked.
  if (!Glb->CheckConnection(Glb->ComPort)) {
    c.console.Err(TrimBlanks(Glb->NoInstrumentText()));
    return false;
  }
  if (c.events && !c.serial) {
    c.serial = InstrumentSerial();
    if (c.serial) {
      SetSerial(c, *c.serial);
      c.events->Write(QStringLiteral("serial"), {{"serial", ToQt(SerialNumberToText(*c.serial))}});
    }
  }
  return true;
}

// A file written per instrument: "{port}" becomes COMn, "{serial}" the
// instrument's serial number as read from it. False (the reason printed)
// when the serial number is wanted and cannot be read.
bool OutputPath(Context& c, const QString& given, QString* path) {
  QString name = given;
  // Every "{port}" is replaced: "dump-{port}.dat" on port 4 becomes "dump-COM4.dat".
  name.replace(QLatin1String("{port}"), QStringLiteral("COM%1").arg(Glb->ComPort));
  if (name.contains(QLatin1String("{serial}"))) {
    // The instrument is asked only when the serial number is not yet known. "eeprom read" has
    // already taken it from the dump.
    if (!c.serial) c.serial = InstrumentSerial();
    if (!c.serial) {
      c.console.Err(FromQt(given + ": the instrument's serial number cannot be read"));
      return false;
    }
    name.replace(QLatin1String("{serial}"), ToQt(SerialNumberToText(*c.serial)));
  }
  *path = AbsolutePath(name);
  // Overwrites the "file" result the handler set earlier from the unexpanded name.
  c.console.Set("file", *path);
  return true;
}

// Reads a whole file of at most limit bytes. A missing path or a directory, an oversized file and
// a read failure are all reported with error text 9 and the path, and give false.
bool ReadFileWithLimit(Context& c, const QString& path, qint64 limit, QByteArray* data) {
  const QFileInfo info(path);
  QString error;
  if (!info.isFile()) {
    error = QStringLiteral("no such file");
  } else if (info.size() > limit) {
    error = QStringLiteral("file too large");
  } else if (ReadWholeFile(path, data, &error)) {
    return true;
  }
  c.console.Err(TrimBlanks(Glb->StrError->Item(9)) + " " + Q2T(path) + ": " + Q2T(error));
  return false;
}

// Writes the whole file, or reports error text 10 with the path and the reason.
bool WriteFile(Context& c, const QString& path, const QByteArray& data) {
  QString error;
  if (WriteWholeFile(path, data, &error)) return true;
  c.console.Err(TrimBlanks(Glb->StrError->Item(10)) + " " + Q2T(path) + ": " + Q2T(error));
  return false;
}

// How a serial number is written, for the messages that refuse one.
const char kSerialForm[] = "KR + year letter + month letter + \"-\" + four digits";

// "KRTC-0815": the serial pattern with a running number of at least 1.
std::optional<int32_t> SerialArgument(const QString& text) {
  // Only the number field of a parsed entry is returned.
  const std::optional<SerialEntry> entry = ParseSerialEntry(Q2T(text));
  return entry ? std::optional<int32_t>(entry->number) : std::nullopt;
}

// Every address at which the two differ, by the rule of FirstDifference.
QJsonArray Differences(const QByteArray& a, const QByteArray& b) {
  QJsonArray addresses;
  // After each hit the comparison restarts one byte later. With differences at 3 and 7, the first
  // call gives 3 and from becomes 4; the next call gives 3 again, relative to 4, which is 7; the
  // loop ends when no difference is left.
  for (qsizetype from = 0;;) {
    const int32_t at = FirstDifference(a.mid(from), b.mid(from));
    if (at < 0) break;
    // The hit is relative to from, so the absolute address is from + at.
    addresses.append(static_cast<int>(from + at));
    from += at + 1;
  }
  return addresses;
}

// The failed read-back: "verify: <what>: Datensatz Unterschied an Adresse $xxxx".
int VerifyFailed(Context& c, const Text& what, int32_t address) {
  // Besides printing the message, sets verified to false and adds a difference object holding the
  // address and the field. It returns kExitFailed so the caller can return it directly.
  c.console.Err("verify: " + what + ": " + DifferenceMessage(kStrHolderEEP[4], address));
  c.console.Set("verified", false);
  c.console.Set("difference", QJsonObject{{"address", address}, {"field", ToQt(what)}});
  return kExitFailed;
}

// ---- ports ----

int Ports(Context& c) {
  // Lists every port FillPortList yields with its device path, marks the instrument's USB cable,
  // and explains instrument cables that have no serial port. It never claims a port and succeeds
  // once the word count is right.
  int exit = 0;
  if (!WordCount(c, 1, &exit)) return exit;
  const PortList list = FillPortList();
  QJsonArray ports;
  for (const Text& entry : list.entries) {
    const int32_t port = EntryPort(entry);
    const QString device = Glb->Serial.Backend().DeviceName(port);
    // A port is the USB cable only when a cable was found and the port numbers match.
    const bool usb = list.UsbFound && port == list.UsbPort;
    Text line = "COM" + Text::number(port) + "\t" + Q2T(device);
    // The cable's line gets a third tab-separated field.
    if (usb) line += "\tORX720 USB";
    c.console.Out(line);
    ports.append(QJsonObject{{"com", port}, {"device", device}, {"usb", usb}});
  }
  // An instrument cable on the bus that got no serial device: say what to do.
  QJsonArray unbound;
  // Cables with the instrument's USB id that got no serial device. They are printed as
  // information, not as an error.
  for (const UnboundUsbDevice& device : list.unbound) {
    const QString cable = QStringLiteral("USB cable %1:%2 serial %3 on USB %4 has no serial port: ")
                              .arg(QString::fromLatin1(kUsbVendor), QString::fromLatin1(kUsbProduct),
                                   device.serial, device.busPath);
    // The advice depends on whether any driver holds the cable: none bound, or another driver that
    // keeps it.
    const QString advice =
        device.driver.isEmpty()
            ? QStringLiteral("no driver is bound to it. Install the setup720 package (its udev rule "
                             "binds the driver), or run \"sudo modprobe cp210x\" and \"echo 10c4 8075 "
                             "| sudo tee /sys/bus/usb-serial/drivers/cp210x/new_id\", then plug the "
                             "cable in again.")
            : QStringLiteral("the driver %1 holds it (another program uses the cable). Close that "
                             "program or plug the cable in again.")
                  .arg(device.driver);
    c.console.Info(FromQt(cable + advice));
    // driver is null in the JSON when no driver is bound.
    unbound.append(QJsonObject{{"usb", device.busPath},
                               {"serial", device.serial},
                               {"driver", device.driver.isEmpty() ? QJsonValue() : QJsonValue(device.driver)},
                               {"advice", advice}});
  }
  c.console.Note(list.label);
  c.console.Set("ports", ports);
  c.console.Set("unboundCables", unbound);
  // usbCable is null when no cable port was found (UsbPort 0).
  c.console.Set("usbCable", list.UsbPort ? QJsonValue(QJsonObject{{"com", list.UsbPort}}) : QJsonValue());
  c.console.Set("status", JsonText(list.label));
  return kExitOk;
}

// Every port at once; every instrument that answers.
int FindAll(Context& c) {
  // Probes every usable port in one pass and prints each instrument found.
  QList<int32_t> ports;
  for (const Text& entry : FillPortList().entries) ports.append(EntryPort(entry));
  const ProbeAllResult result = ProbePortsAtOnce(ports);
  // A refused probe is reported as a busy port.
  if (result.refused) {
    c.console.Err(kPortBusyText);
    return kExitFailed;
  }
  QJsonArray found;
  for (const ProbeHit& hit : result.found) {
    const QString device = Glb->Serial.Backend().DeviceName(hit.port);
    c.console.Out("COM" + Text::number(hit.port) + "\t" + Q2T(device) + "\t" + hit.identity);
    found.append(QJsonObject{{"port", hit.port}, {"device", device}, {"identity", JsonText(hit.identity)}});
  }
  c.console.Set("instruments", found);
  // The empty list is set first, so the JSON still carries "instruments": [] when the command
  // fails.
  if (found.isEmpty()) {
    c.console.Err(kSearchNoDeviceText);
    return kExitFailed;
  }
  return kExitOk;
}

// Tries the ports one by one with SearchPorts, printing "COMn ..." as each is tried, and takes the
// first instrument that answers. --all switches to FindAll.
int Find(Context& c) {
  int exit = 0;
  if (!WordCount(c, 1, &exit)) return exit;
  if (c.args.Flag("all")) return FindAll(c);
  const PortList list = FillPortList();
  const PortSearchResult result = SearchPorts(
      list.entries,
      [&](int index) { c.console.Info("COM" + Text::number(EntryPort(list.entries[index])) + " ..."); },
      // The first instrument that answers is taken.
      [](const Text&) { return true; });
  if (result.refused) {
    c.console.Err(kPortBusyText);
    return kExitFailed;
  }
  // chosen 0 means that no port answered.
  if (result.chosen == 0) {
    c.console.Err(kSearchNoDeviceText);
    return kExitFailed;
  }
  c.console.Out("COM" + Text::number(result.chosen) + "\t" + result.identity);
  c.console.Set("port", result.chosen);
  c.console.Set("device", Glb->Serial.Backend().DeviceName(result.chosen));
  c.console.Set("identity", JsonText(result.identity));
  return kExitOk;
}

// Claims the chosen port, asks it for the instrument and prints TestPort's message. Exit 1 when
// nothing answered or the port is busy.
int Test(Context& c) {
  int exit = 0;
  if (!WordCount(c, 1, &exit)) return exit;
  if (!ClaimPort(c)) return kExitFailed;
  const PortTestResult result = TestPort(Glb->ComPort);
  if (result.refused) {
    c.console.Err(kPortBusyText);
    return kExitFailed;
  }
  c.console.Out(result.message);
  c.console.Set("found", result.found);
  c.console.Set("message", JsonText(result.message));
  if (result.found) c.console.Set("identity", JsonText(result.identity));
  // On failure the message also becomes the JSON error.
  if (!result.found) c.console.SetFailure(result.message);
  return result.found ? kExitOk : kExitFailed;
}

// Prints Glb->InstrumentIdent once CheckInstrument has confirmed the connection.
int Ident(Context& c) {
  int exit = 0;
  if (!WordCount(c, 1, &exit)) return exit;
  if (!CheckInstrument(c)) return kExitFailed;
  c.console.Out(Glb->InstrumentIdent);
  c.console.Set("identity", JsonText(Glb->InstrumentIdent));
  return kExitOk;
}

// ---- EEPROM ----

// The dump file's 256 bytes; nothing after the syntax message was printed.
std::optional<QByteArray> ReadDump(Context& c, const QString& path) {
  // Both file problems and syntax problems are printed here; the caller turns nothing into
  // kExitFile.
  QByteArray contents;
  if (!ReadFileWithLimit(c, path, kMaxDumpFileSize, &contents)) return std::nullopt;
  DumpError error;
  std::optional<QByteArray> data = ParseDump(DumpFileLines(contents), &error);
  // The dump's own error message is followed by the path.
  if (!data) c.console.Err(DumpErrorMessage(kStrHolderEEP[1], error) + " (" + Q2T(path) + ")");
  return data;
}

// Reads the parameter memory from address 0 into a buffer of kEepromSize bytes and trims the
// result to that size. Prints the read error text on failure.
bool ReadEeprom(Context& c, QByteArray* data) {
  *data = QByteArray(kEepromSize, '\0');
  if (Glb->ReadParameterBlock(0, kEepromSize, *data)) {
    *data = data->left(kEepromSize);
    return true;
  }
  c.console.Err(kStrHolderEEP[0]);
  return false;
}

// Puts the serial number into the results twice: as text and as the plain number.
void SetSerial(Context& c, int32_t number) {
  c.console.Set("serial", JsonText(SerialNumberToText(number)));
  c.console.Set("serialNumber", number);
}

// read saves the parameter memory to a dump file. write sends a dump and may read it back. compare
// reads the memory and lists every differing address. write and compare parse the dump before the
// instrument is asked.
int Eeprom(Context& c) {
  int exit = 0;
  if (!WordCount(c, 3, &exit)) return exit;
  const QString action = c.Word(1);
  // This absolute path is the "file" result. For read, OutputPath later replaces it with the
  // expanded name.
  const QString path = AbsolutePath(c.Word(2));
  if (action != "read" && action != "write" && action != "compare")
    return Usage(c, "eeprom: read, write or compare");
  // --verify is allowed with write only.
  if (action != "write" && !NoVerify(c, "eeprom " + action, &exit)) return exit;
  c.console.Set("file", path);
  if (action == "read") {
    if (!CheckInstrument(c)) return kExitFailed;
    QByteArray data;
    if (!ReadEeprom(c, &data)) return kExitFailed;
    // The serial number held in the dump becomes Glb->SerialNumber and the serial result.
    Glb->SerialNumber = DumpSerialNumber(data);
    const Text serial = SerialNumberToText(Glb->SerialNumber);
    SetSerial(c, Glb->SerialNumber);
    // Kept in the Context, so "{serial}" in the file name needs no second read.
    if (!c.serial) c.serial = Glb->SerialNumber;
    QString target;
    if (!OutputPath(c, c.Word(2), &target)) return kExitFailed;
    // A failed file write is a file error, exit 3.
    if (!WriteFile(c, target, DumpFileText(FormatDump(data)))) return kExitFile;
    c.console.Note(serial + " -> " + Q2T(target));
    c.console.Set("bytes", static_cast<int>(data.size()));
    return kExitOk;
  }
  // Every line is checked before the instrument is even asked.
  const std::optional<QByteArray> dump = ReadDump(c, path);
  // Parsed before CheckInstrument, so a station's dry run catches a bad dump without touching a
  // port.
  if (!dump) return kExitFile;
  if (!CheckInstrument(c)) return kExitFailed;
  if (action == "write") {
    SetSerial(c, DumpSerialNumber(*dump));
    // The whole image is sent from address 0.
    if (!Glb->WriteParameterBlock(0, kEepromSize, *dump)) {
      c.console.Err(kStrHolderEEP[2]);
      return kExitFailed;
    }
    c.console.Note(DumpSerialText(*dump) + " <- " + Q2T(path));
    if (!c.Verify()) return kExitOk;
    QByteArray back;
    if (!ReadEeprom(c, &back)) return kExitFailed;
    // The first address where the read-back differs is reported through VerifyFailed.
    const int32_t address = FirstDifference(*dump, back);
    if (address >= 0) return VerifyFailed(c, "EEPROM", address);
    c.console.Set("verified", true);
    return kExitOk;
  }
  QByteArray instrument;
  if (!ReadEeprom(c, &instrument)) return kExitFailed;
  // For compare, the first difference decides the exit code, and differences lists every differing
  // address.
  const int32_t address = FirstDifference(*dump, instrument);
  c.console.Set("equal", address < 0);
  c.console.Set("differences", Differences(*dump, instrument));
  // When nothing differs, message 3 of the EEPROM texts is printed and the exit is 0.
  if (address < 0) {
    c.console.Out(kStrHolderEEP[3]);
    return kExitOk;
  }
  const Text message = DifferenceMessage(kStrHolderEEP[4], address);
  c.console.Set("first", address);
  c.console.Out(message);
  // A difference is both printed and made the JSON error, exit 1.
  c.console.SetFailure(message);
  return kExitFailed;
}

// ---- printer texts ----

// "line 2 (header 2)": where a byte of the six slots lies.
Text PrinterField(int32_t offset) {
  const int32_t slot = offset / kPrinterSlotSize;
  const int32_t half = kPrinterLines / 2;
  return "line " + Text::number(slot + 1) + (slot < half ? " (header " : " (footer ") +
         Text::number(slot % half + 1) + ")";
}

// read saves the instrument's printer texts to a file; write sends a file's lines and may read
// them back. After ReadPrinterMemory or WritePrinterMemory, every path calls ReleaseInstrument
// before it returns.
int Printer(Context& c) {
  int exit = 0;
  if (!WordCount(c, 3, &exit)) return exit;
  const QString action = c.Word(1);
  const QString path = AbsolutePath(c.Word(2));
  if (action != "read" && action != "write") return Usage(c, "printer: read or write");
  if (action == "read" && !NoVerify(c, "printer read", &exit)) return exit;
  c.console.Set("file", path);
  if (action == "read") {
    if (!CheckInstrument(c)) return kExitFailed;
    // The texts arrive in Glb->TextMemory.
    const bool read = ReadPrinterMemory();
    // The window sends the closing command when it closes.
    if (!read) {
      c.console.Err(kReceiveError);
      Glb->ReleaseInstrument();
      return kExitFailed;
    }
    const QList<Text> lines = PrinterTextsFromMemory(Glb->TextMemory);
    // Released before the file is written, so a file error also leaves the instrument released.
    Glb->ReleaseInstrument();
    c.console.Set("lines", JsonLines(lines));
    QString target;
    if (!OutputPath(c, c.Word(2), &target)) return kExitFailed;
    if (!WriteFile(c, target, PrinterTextFile(lines))) return kExitFile;
    for (const Text& line : lines) c.console.Note(line);
    return kExitOk;
  }
  QByteArray contents;
  // The text file is read before the instrument is asked, so a dry run stops at a missing file
  // without using a port.
  if (!ReadFileWithLimit(c, path, kMaxPrinterFileSize, &contents)) return kExitFile;
  const QList<Text> lines = PrinterTextsFromFile(contents);
  if (!CheckInstrument(c)) return kExitFailed;
  if (!WritePrinterMemory(lines)) {
    Glb->ReleaseInstrument();
    c.console.Err(kSendError);
    return kExitFailed;
  }
  // What went out, cut to the slots.
  const QByteArray sent = Glb->TextMemory.left(kPrinterLines * kPrinterSlotSize);
  const QList<Text> shown = PrinterTextsFromMemory(sent);
  c.console.Set("lines", JsonLines(shown));
  for (const Text& line : shown) c.console.Note(line);
  // Without --verify the write ends here, after releasing the instrument.
  if (!c.Verify()) {
    Glb->ReleaseInstrument();
    return kExitOk;
  }
  // Read back as "printer read" reads (which also saves the user data image).
  const bool read = ReadPrinterMemory();
  // The read-back is cut to the length that was sent, so the compared bytes correspond one for
  // one.
  const QByteArray back = Glb->TextMemory.left(sent.size());
  // Released before the result is examined, so both outcomes leave the instrument released.
  Glb->ReleaseInstrument();
  if (!read) {
    c.console.Err("verify: " + kReceiveError);
    return kExitFailed;
  }
  // A difference adds the lines as read back and names the printer line that differs.
  const int32_t address = FirstDifference(sent, back);
  if (address >= 0) {
    c.console.Set("readBack", JsonLines(PrinterTextsFromMemory(back)));
    return VerifyFailed(c, "printer text " + PrinterField(address), address);
  }
  c.console.Set("verified", true);
  return kExitOk;
}

// ---- options and lists ----

// The main window's tables, built in (the command line has no main window).
struct OptionTables {
  // Declared first because members are initialised in declaration order, so owner exists when the
  // three tables are created with it.
  QObject owner;
  MessageTable* strGlobalOpt = CreateStrGlobalOpt(&owner);
  MessageTable* strDis = CreateStrDis(&owner);
  MessageTable* strPrint = CreateStrPrint(&owner);
};

// The option record, checked; false after the reason was printed.
bool ReadOptionRecord(Context& c, OptionRecord* record) {
  bool ok = false;
  const QByteArray bytes = ReadParameterRecord(OptionRecord::kAddress, OptionRecord::kSize, &ok);
  // An unreadable record is reported with error text 17; a record that fails its checksum is
  // reported separately below.
  if (!ok) {
    c.console.Err(TrimBlanks(Glb->StrError->Item(17)));
    return false;
  }
  if (!OptionRecord::ChecksumValid(bytes)) {
    c.console.Err(kOptionRecordBad);
    return false;
  }
  *record = OptionRecord::FromBytes(bytes);
  return true;
}

// The type list and the type number the command names.
bool TypeArguments(Context& c, TTypeList* list, int32_t* type, int* exit) {
  // Both options are needed together. The number is range-checked before the file is opened, so
  // "--type 0" never loads the list.
  if (!c.args.values.count("type-list") || !c.args.values.count("type")) {
    *exit = Usage(c, c.Word(0) + ": --type-list FILE and --type N are needed");
    return false;
  }
  const std::optional<int64_t> number = WholeNumber(c.args.Value("type"), 1, 255);
  if (!number) {
    *exit = Usage(c, "--type: a type number 1..255");
    return false;
  }
  const QString path = AbsolutePath(c.args.Value("type-list"));
  QString error;
  // A list that does not load is a file error, exit 3. A failed load without a reason is reported
  // as a missing file.
  if (list->Load(path, &error) != TTypeList::LoadStatus::Loaded) {
    if (error.isEmpty()) error = QStringLiteral("no such file");
    c.console.Err(TrimBlanks(Glb->StrError->Item(9)) + " " + Q2T(path) + ": " + Q2T(error));
    *exit = kExitFile;
    return false;
  }
  *type = static_cast<int32_t>(*number);
  // A number the list does not name is a usage error, exit 2, not a file error.
  if (!list->HasName(*type)) {
    *exit = Usage(c, QStringLiteral("type %1 is not in %2").arg(*type).arg(path));
    return false;
  }
  return true;
}

// The type number through IntToStrZero with width 2, then the list's name for the type with
// surrounding blanks removed.
Text TypeTitle(const TTypeList& list, int32_t type) {
  return IntToStrZero(type, 2) + " " + TrimBlanks(list.TypeName(type));
}

// Sets the type, typeName and serial number results.
void SetType(Context& c, const TTypeList& list, int32_t type, int32_t serial) {
  c.console.Set("type", type);
  c.console.Set("typeName", JsonText(TrimBlanks(list.TypeName(type))));
  SetSerial(c, serial);
}

// The field of the option record (16 bytes at parameter address 16) a byte
// belongs to; for the option bits the first bit that differs.
Text OptionRecordField(int32_t offset, const QByteArray& expected, const QByteArray& actual) {
  // Byte layout checked here: bytes 0..3 are the serial number, byte 4 the device type, then the
  // option bits from byte 5, then unused bytes, and the checksum from kChecksumOffset on.
  constexpr int32_t kBitsOffset = 5;
  // The help counts 31 option bits: (31 + 7) / 8 = 4 bytes, so the bits lie in bytes 5 to 8.
  constexpr int32_t kBitsEnd = kBitsOffset + (kOptionBitCount + 7) / 8;
  if (offset < 4) return "serial number";
  if (offset == 4) return "device type";
  if (offset < kBitsEnd) {
    // A byte missing from the shorter record counts as 0.
    const uint8_t a = offset < expected.size() ? static_cast<uint8_t>(expected[offset]) : 0;
    const uint8_t b = offset < actual.size() ? static_cast<uint8_t>(actual[offset]) : 0;
    // Bits are numbered from the most significant bit of each byte. At offset 6, a difference
    // under mask 0x20 (k = 2) is option bit (6 - 5) * 8 + 2 = 10.
    for (int k = 0; k < 8; ++k) {
      const int32_t bit = (offset - kBitsOffset) * 8 + k;
      // A difference only in padding bits past the last option bit falls through to "unused option
      // bit".
      if (((a ^ b) & (0x80u >> k)) && bit < kOptionBitCount) return "option bit " + Text::number(bit);
    }
    return "unused option bit";
  }
  if (offset < OptionRecord::kChecksumOffset) return "unused byte";
  return "option record checksum";
}

// The row of the list record (48 bytes at parameter address 32).
Text ListRecordField(int32_t offset) {
  // Offsets before kPrintOffset belong to the displays: offset / kDisplayRows is the display and
  // the remainder is the row, both counted from 1.
  if (offset < ListRecord::kPrintOffset)
    return "display " + Text::number(offset / kDisplayRows + 1) + " row " + Text::number(offset % kDisplayRows + 1);
  // The printout rows follow, one byte each, counted from kPrintOffset.
  return "printout row " + Text::number(offset - ListRecord::kPrintOffset + 1);
}

// Reads the records back through the same reads as "options show" and names
// the first field that is not what was written.
int VerifyRecords(Context& c, const OptionRecords& records, bool withOption) {
  // The option record is checked only when it was written; Lists passes false.
  if (withOption) {
    const QByteArray expected = records.Option.ToBytes();
    bool ok = false;
    const QByteArray back = ReadParameterRecord(OptionRecord::kAddress, OptionRecord::kSize, &ok);
    if (!ok) {
      c.console.Err("verify: " + TrimBlanks(Glb->StrError->Item(17)));
      return kExitFailed;
    }
    const int32_t offset = FirstDifference(expected, back);
    // Addresses are reported in parameter memory, as the record's address plus the offset.
    if (offset >= 0)
      return VerifyFailed(c, OptionRecordField(offset, expected, back), OptionRecord::kAddress + offset);
  }
  const QByteArray expected = records.Lists.ToBytes();
  bool ok = false;
  const QByteArray back = ReadParameterRecord(ListRecord::kAddress, ListRecord::kSize, &ok);
  if (!ok) {
    c.console.Err("verify: " + TrimBlanks(Glb->StrError->Item(17)));
    return kExitFailed;
  }
  const int32_t offset = FirstDifference(expected, back);
  // Only when both records match is verified set to true.
  if (offset >= 0) return VerifyFailed(c, ListRecordField(offset), ListRecord::kAddress + offset);
  c.console.Set("verified", true);
  return kExitOk;
}

// Prints and reports the option record (serial number, type, and every option bit with its name)
// and the display and printout lists. Both records must read, and the option record must pass its
// checksum.
int OptionsShow(Context& c) {
  int exit = 0;
  // show writes nothing, so --verify is refused.
  if (!NoVerify(c, "options show", &exit)) return exit;
  if (!CheckInstrument(c)) return kExitFailed;
  OptionRecord record;
  // The option record is read and checked before the list record is asked for.
  if (!ReadOptionRecord(c, &record)) return kExitFailed;
  bool ok = false;
  const QByteArray bytes = ReadParameterRecord(ListRecord::kAddress, ListRecord::kSize, &ok);
  if (!ok) {
    c.console.Err(TrimBlanks(Glb->StrError->Item(17)));
    return kExitFailed;
  }
  const ListRecord lists = ListRecord::FromBytes(bytes);
  // The name tables are built only after both reads have succeeded.
  const OptionTables tables;

  SetSerial(c, record.SerialNumber);
  c.console.Set("type", record.TypeNumber);
  c.console.Out("Seriennummer: " + SerialNumberToText(record.SerialNumber) + " (" +
                Text::number(record.SerialNumber) + ")");
  c.console.Out("Ger\xE4tetyp: " + IntToStrZero(record.TypeNumber, 2));
  c.console.Out("Optionen:");
  QJsonArray bits;
  // The instrument's numbers, 0 to 30, as in the type list's option string;
  // the table's entry 0 labels nothing.
  for (int32_t bit = 0; bit < kOptionBitCount; ++bit) {
    const bool set = record.Bits[static_cast<size_t>(bit)];
    // Entry 0 of the table labels nothing, so bit n takes entry n + 1.
    const Text name = tables.strGlobalOpt->Item(bit + 1);
    c.console.Out(IntToStrWidth(bit, 4) + (set ? " [x] " : " [ ] ") + name);
    bits.append(QJsonObject{{"bit", bit}, {"set", set}, {"name", ToQt(name)}});
  }
  c.console.Set("bits", bits);
  const DisplayCodes display = lists.DisplayCodesOf();
  QJsonArray displays;
  // One block per display with its rows below. The JSON mirrors this as an array of row arrays.
  for (int32_t column = 0; column < kDisplayCount; ++column) {
    c.console.Out("Display " + Text::number(column + 1) + ":");
    QJsonArray rows;
    for (int32_t row = 0; row < kDisplayRows; ++row) {
      const int32_t code = display[static_cast<size_t>(column)][static_cast<size_t>(row)];
      const Text cell = DisplayCell(*tables.strDis, code);
      c.console.Out(IntToStrWidth(row + 1, 4) + " " + cell);
      rows.append(QJsonObject{{"code", code}, {"name", ToQt(cell)}});
    }
    displays.append(rows);
  }
  c.console.Set("display", displays);
  const PrintCodes print = lists.PrintCodesOf();
  c.console.Out("Drucken:");
  QJsonArray prints;
  for (int32_t row = 0; row < kPrintRows; ++row) {
    const int32_t code = print[static_cast<size_t>(row)];
    const Text cell = PrintCell(*tables.strPrint, code);
    c.console.Out(IntToStrWidth(row + 1, 4) + " " + cell);
    prints.append(QJsonObject{{"code", code}, {"name", ToQt(cell)}});
  }
  c.console.Set("print", prints);
  return kExitOk;
}

// Writes the option and list records of one type from the type list, with the given serial number
// or the instrument's own. Every argument is checked before the instrument is asked.
int OptionsWrite(Context& c) {
  int exit = 0;
  TTypeList list;
  int32_t type = 0;
  if (!TypeArguments(c, &list, &type, &exit)) return exit;
  std::optional<int32_t> serial;
  // --serial is parsed before the port is touched, so a bad number is a usage error and nothing is
  // sent.
  if (c.args.values.count("serial")) {
    serial = SerialArgument(c.args.Value("serial"));
    if (!serial) return Usage(c, QStringLiteral("--serial: ") + kSerialForm);
  }
  if (!CheckInstrument(c)) return kExitFailed;
  // Without --serial, the instrument's record must be readable and sound; otherwise the command
  // fails and asks for --serial.
  if (!serial) {
    // The instrument keeps its serial number; it is taken from its record.
    OptionRecord record;
    if (!ReadOptionRecord(c, &record)) {
      c.console.Err("--serial is needed for this instrument");
      return kExitFailed;
    }
    serial = record.SerialNumber;
  }
  // Glb->SerialNumber is set before the records go out.
  Glb->SerialNumber = *serial;
  SetType(c, list, type, *serial);
  const OptionRecords records = MakeOptionRecords(*serial, type, TypeContent(list, type));
  if (!WriteOptionRecords(records)) {
    c.console.Err(kOptionSendError);
    return kExitFailed;
  }
  c.console.Note(TypeTitle(list, type) + ", " + SerialNumberToText(*serial));
  // Verification reads both records back.
  return c.Verify() ? VerifyRecords(c, records, true) : kExitOk;
}

// A job without a device type: the scanned serial number goes into the
// instrument's own option record, everything else in it stays.
int SerialWrite(Context& c) {
  // Parsed first. The job fills --serial only after its dry run, so a dry run goes on without one
  // and stops at the port inside CheckInstrument.
  const std::optional<int32_t> serial = SerialArgument(c.args.Value("serial"));
  if (!serial && !c.dryRun) return Usage(c, QStringLiteral("--serial: ") + kSerialForm);
  if (!CheckInstrument(c)) return kExitFailed;
  OptionRecord option;
  if (!ReadOptionRecord(c, &option)) return kExitFailed;
  bool ok = false;
  // The list record is read only so that the verification has something to compare; it is not
  // written.
  const QByteArray lists = ReadParameterRecord(ListRecord::kAddress, ListRecord::kSize, &ok);
  if (!ok) {
    c.console.Err(TrimBlanks(Glb->StrError->Item(17)));
    return kExitFailed;
  }
  // Only the serial number changes; the type and the option bits stay as they were read.
  option.SerialNumber = *serial;
  const OptionRecords records{option, ListRecord::FromBytes(lists)};
  // Only the option record is written, at its own address.
  if (!Glb->WriteParameterBlock(OptionRecord::kAddress, OptionRecord::kSize, option.ToBytes())) {
    c.console.Err(kOptionSendError);
    return kExitFailed;
  }
  Glb->SerialNumber = *serial;
  SetSerial(c, *serial);
  c.console.Set("type", option.TypeNumber);
  c.console.Note(SerialNumberToText(*serial));
  // With --verify both records are read back, and the list record is expected to be unchanged.
  return c.Verify() ? VerifyRecords(c, records, true) : kExitOk;
}

// Dispatches show and write. Both take exactly two words.
int Options(Context& c) {
  const QString action = c.Word(1);
  int exit = 0;
  if (action == "show") {
    if (!WordCount(c, 2, &exit)) return exit;
    // The command table allows these options because write needs them, so show refuses them
    // itself.
    if (c.args.Has("type-list") || c.args.Has("type") || c.args.Has("serial"))
      return Usage(c, "options show takes no --type-list, --type or --serial");
    return OptionsShow(c);
  }
  if (action == "write") {
    if (!WordCount(c, 2, &exit)) return exit;
    return OptionsWrite(c);
  }
  return Usage(c, "options: show or write");
}

// Takes exactly "lists write" and writes the list record of one type. The instrument's option
// record is kept, and it must read and pass its checksum.
int Lists(Context& c) {
  int exit = 0;
  if (c.Word(1) != "write") return Usage(c, "lists: write");
  if (!WordCount(c, 2, &exit)) return exit;
  TTypeList list;
  int32_t type = 0;
  if (!TypeArguments(c, &list, &type, &exit)) return exit;
  if (!CheckInstrument(c)) return kExitFailed;
  // The service editor sends only to an instrument whose option record is sound.
  OptionRecord record;
  if (!ReadOptionRecord(c, &record)) return kExitFailed;
  SetType(c, list, type, record.SerialNumber);
  // MakeOptionRecords builds both records from the instrument's serial number, but only the list
  // record is written.
  const OptionRecords records = MakeOptionRecords(record.SerialNumber, type, TypeContent(list, type));
  if (!WriteListRecord(records.Lists)) {
    c.console.Err(kOptionSendError);
    return kExitFailed;
  }
  c.console.Note(TypeTitle(list, type) + ", " + SerialNumberToText(record.SerialNumber));
  // Verification skips the option record, which was not written.
  return c.Verify() ? VerifyRecords(c, records, false) : kExitOk;
}

// ---- instrument language ----

bool ReadLanguages(Context& c, LanguageTable* table) {
  // Queries the instrument for its languages and parses the answer. Returns false after printing
  // item 1 of StrBRNmsg.
  Text answer;
  if (!Glb->QueryInstrument(kReadLanguageCommand, &answer)) {
    c.console.Err(Glb->StrBRNmsg->Item(1));
    return false;
  }
  *table = LanguageTableFromAnswer(answer);
  return true;
}

void SetLanguages(Context& c, const LanguageTable& table) {
  QJsonArray names;
  for (const Text& name : table.Names) names.append(ToQt(name));
  c.console.Set("languages", names);
  c.console.Set("current", table.Current);
  c.console.Set("name", JsonText(table.CurrentName()));
}

// show lists the languages, numbered from 0, with "*" on the current one. set selects a language
// by that number and checks the choice by reading the table again.
int Language(Context& c) {
  const QString action = c.Word(1);
  int exit = 0;
  if (action == "show") {
    if (!WordCount(c, 2, &exit)) return exit;
    if (!NoVerify(c, "language show", &exit)) return exit;
    if (!CheckInstrument(c)) return kExitFailed;
    LanguageTable table;
    if (!ReadLanguages(c, &table)) return kExitFailed;
    for (size_t i = 0; i < table.Names.size(); ++i)
      c.console.Out(Text(static_cast<int32_t>(i) == table.Current ? "* " : "  ") +
                    Text::number(static_cast<qulonglong>(i)) + "\t" + table.Names[i]);
    SetLanguages(c, table);
    return kExitOk;
  }
  if (action == "set") {
    if (!WordCount(c, 3, &exit)) return exit;
    // The number is first range-checked as 0..999, then looked up in the instrument's own list.
    const std::optional<int64_t> number = WholeNumber(c.Word(2), 0, 999);
    if (!number) return Usage(c, "language set: the number of a language (see \"language show\")");
    const auto position = static_cast<int32_t>(*number);
    if (!CheckInstrument(c)) return kExitFailed;
    LanguageTable table;
    if (!ReadLanguages(c, &table)) return kExitFailed;
    const std::optional<Text> command = SetLanguageCommandFor(table.Names, position);
    // A number past the instrument's languages is a usage error, even though the port is already
    // claimed by then.
    if (!command) return Usage(c, QStringLiteral("the instrument has no language %1").arg(position));
    if (!Glb->QueryInstrument(*command, nullptr)) {
      c.console.Err(Glb->StrBRNmsg->Item(8));
      return kExitFailed;
    }
    // Read back as the window does after its delay: this is the verification.
    Glb->Delay(400);
    if (!ReadLanguages(c, &table)) return kExitFailed;
    SetLanguages(c, table);
    // Verified when the current index read back is the one requested.
    if (table.Current != position) {
      c.console.Err("verify: Sprache im Ger\xE4t: " + table.CurrentName());
      c.console.Set("verified", false);
      return kExitFailed;
    }
    c.console.Set("verified", true);
    c.console.Note(table.CurrentName());
    return kExitOk;
  }
  return Usage(c, "language: show or set N");
}

// ---- ALV ----

void ShowAlv(Context& c, const AlvReading& reading) {
  // Prints the serial number as text followed by the raw answer when the answer parsed, otherwise
  // the raw answer alone. The JSON serial is null when it did not parse.
  if (reading.Serial)
    c.console.Out("Seriennr: " + SerialNumberToText(*reading.Serial) + " (" + reading.SerialAnswer + ")");
  else
    c.console.Out("Seriennr: " + reading.SerialAnswer);
  c.console.Out("Kal. B: " + AlvFieldText(reading.Params.B, 4, '.'));
  c.console.Out("Kal. A: " + AlvFieldText(reading.Params.A, 5, '.'));
  c.console.Out("Kal K1: " + Text::number(reading.Params.K1));
  c.console.Out("Kal K2: " + Text::number(reading.Params.K2));
  c.console.Set("serial", reading.Serial ? JsonText(SerialNumberToText(*reading.Serial)) : QJsonValue());
  c.console.Set("serialAnswer", JsonText(reading.SerialAnswer));
  c.console.Set("b", reading.Params.B);
  c.console.Set("a", reading.Params.A);
  c.console.Set("k1", reading.Params.K1);
  c.console.Set("k2", reading.Params.K2);
}

// Done passes. Refused is reported as a busy port, and any other result as no answer.
bool AlvDone(Context& c, AlvResult result) {
  if (result == AlvResult::Done) return true;
  c.console.Err(result == AlvResult::Refused ? Text(kPortBusyText) : TrimBlanks(Glb->NoAnswerText()));
  return false;
}

// show reads and prints the ALV values. set changes only the values given, writes them together
// with a serial number, and checks the instrument's answer. Both actions only claim the port;
// neither calls CheckInstrument.
int Alv(Context& c) {
  const QString action = c.Word(1);
  int exit = 0;
  if (action == "show") {
    if (!WordCount(c, 2, &exit)) return exit;
    if (!NoVerify(c, "alv show", &exit)) return exit;
    if (!ClaimPort(c)) return kExitFailed;
    AlvReading reading;
    if (!AlvDone(c, ReadAlv(&reading))) return kExitFailed;
    ShowAlv(c, reading);
    // show prints what it read first, then fails when the serial answer did not parse.
    if (!reading.Serial) {
      c.console.Err(AlvSerialAnswerError(reading.SerialAnswer));
      return kExitFailed;
    }
    return kExitOk;
  }
  if (action != "set") return Usage(c, "alv: show or set");
  if (!WordCount(c, 2, &exit)) return exit;

  std::optional<double> b, a;
  std::optional<int64_t> k1, k2;
  std::optional<int32_t> serial;
  // Each given value is converted and range-checked before anything is sent. A missing option
  // leaves its optional empty.
  if (c.args.values.count("b") && !(b = RealNumber(c.args.Value("b"))))
    return Usage(c, "--b: a number");
  if (c.args.values.count("a")) {
    a = RealNumber(c.args.Value("a"));
    // The converted value must lie within kAlvAMin..kAlvAMax. Because RealNumber accepts a comma
    // as the decimal sign, "-0,001" is read as -0.001.
    if (!a || *a < kAlvAMin || *a > kAlvAMax) return Usage(c, "--a: a number from -0.002 to 0");
  }
  if (c.args.values.count("k1") && !(k1 = WholeNumber(c.args.Value("k1"), kAlvKMin, kAlvKMax)))
    return Usage(c, "--k1: a whole number from -20 to 20");
  if (c.args.values.count("k2") && !(k2 = WholeNumber(c.args.Value("k2"), kAlvKMin, kAlvKMax)))
    return Usage(c, "--k2: a whole number from -20 to 20");
  if (c.args.values.count("serial") && !(serial = SerialArgument(c.args.Value("serial"))))
    return Usage(c, QStringLiteral("--serial: ") + kSerialForm);
  // At least one value must be given.
  if (!b && !a && !k1 && !k2 && !serial) return Usage(c, "alv set: nothing to set");
  // The port is claimed only after every argument has passed its check.
  if (!ClaimPort(c)) return kExitFailed;

  // What is not given stays as the instrument has it.
  AlvReading reading;
  if (!AlvDone(c, ReadAlv(&reading))) return kExitFailed;
  // The write needs a serial number, taken from --serial or else parsed from the instrument's
  // answer.
  if (!serial && !reading.Serial) {
    c.console.Err(AlvSerialAnswerError(reading.SerialAnswer) + " (--serial)");
    return kExitFailed;
  }
  // Starts from the instrument's values and overlays the given ones.
  AlvParams params = reading.Params;
  if (b) params.B = *b;
  if (a) params.A = *a;
  if (k1) params.K1 = static_cast<int32_t>(*k1);
  if (k2) params.K2 = static_cast<int32_t>(*k2);
  params = LimitAlvParams(params);
  // --serial wins over the serial number that was read.
  const int32_t serialNumber = serial ? *serial : *reading.Serial;
  if (!AlvDone(c, WriteAlv(params, SerialNumberToText(serialNumber)))) return kExitFailed;

  // The instrument's own answer tells whether it took the values: this is
  // the verification.
  AlvReading back;
  if (!AlvDone(c, ReadAlv(&back))) return kExitFailed;
  // The written and the read-back values are compared as AlvParameterLine texts, together with the
  // serial number.
  const bool same = AlvParameterLine(back.Params) == AlvParameterLine(params) && back.Serial == serialNumber;
  // Even with --quiet, a read-back that does not match is shown.
  if (!c.console.Quiet || !same) ShowAlv(c, back);
  c.console.Set("verified", same);
  if (!same) {
    c.console.Err("verify: ALV: das Ger\xE4t meldet andere Werte");
    return kExitFailed;
  }
  return kExitOk;
}

// ---- fuel table ----

int Fuel(Context& c) {
  // read saves the installed fuel table image; write loads an image file, sends it and may read it
  // back. Every protocol line goes to the console and to the JSON log.
  int exit = 0;
  if (!WordCount(c, 3, &exit)) return exit;
  const QString action = c.Word(1);
  const QString path = AbsolutePath(c.Word(2));
  if (action != "read" && action != "write") return Usage(c, "fuel: read or write");
  if (action == "read" && !NoVerify(c, "fuel read", &exit)) return exit;
  c.console.Set("file", path);
  QList<Text> log;
  // The whole log is set again after each line, so the JSON holds every line up to the point where
  // the command stopped.
  const auto protocol = [&](const Text& line) {
    log.append(line);
    c.console.Note(line);
    c.console.Set("log", JsonLines(log));
  };
  if (action == "read") {
    if (!CheckInstrument(c)) return kExitFailed;
    // On failure, the last protocol line, if there is one, is the error.
    if (!ReadFuelTable(protocol)) {
      // The protocol's last line says why; it is the error, on stderr too.
      c.console.Err(log.isEmpty() ? Text(kReceiveError) : log.last());
      return kExitFailed;
    }
    const QByteArray bytes = FuelImageFileBytes();
    c.console.Set("bytes", static_cast<int>(bytes.size()));
    QString target;
    if (!OutputPath(c, c.Word(2), &target)) return kExitFailed;
    if (!WriteFile(c, target, bytes)) return kExitFile;
    return kExitOk;
  }
  QString error;
  // The first protocol line is item 10 of StrBRNmsg followed by the file name.
  protocol(Glb->StrBRNmsg->Item(10) + " " + Q2T(QFileInfo(path).fileName()));
  // A missing file is reported without calling LoadFuelImage.
  if (!QFileInfo(path).isFile()) error = QStringLiteral("no such file");
  if (!error.isEmpty() || !LoadFuelImage(path, &error)) {
    c.console.Err(TrimBlanks(Glb->StrError->Item(9)) + " " + Q2T(path) + ": " + Q2T(error));
    return kExitFile;
  }
  protocol(Text::number(Glb->FuelMemoryLength) + " " + Glb->StrBRNmsg->Item(11));
  // An image that loaded but is marked invalid is a file error, reported before the instrument is
  // asked.
  if (!Glb->FuelMemoryValid) {
    c.console.Err(Glb->StrBRNmsg->Item(6));
    return kExitFile;
  }
  if (!CheckInstrument(c)) return kExitFailed;
  protocol(Glb->StrBRNmsg->Item(7));
  // The image goes out from Glb->FuelMemory.
  if (!Glb->WriteFuelMemory()) {
    c.console.Err(Glb->StrBRNmsg->Item(8));
    return kExitFailed;
  }
  protocol(Glb->StrBRNmsg->Item(9));
  // The write may have taken one byte more to make the length even.
  const QByteArray sent = Glb->FuelMemory.left(Glb->FuelMemoryLength);
  // bytes reports FuelMemoryLength, the length of the image that was loaded.
  c.console.Set("bytes", static_cast<int>(sent.size()));
  if (!c.Verify()) return kExitOk;
  // The memory read of "fuel read", over the length written.
  if (!Glb->ReadFuelMemory(static_cast<int32_t>(sent.size()))) {
    c.console.Err("verify: " + Glb->StrBRNmsg->Item(1));
    return kExitFailed;
  }
  // The read-back is cut to the shorter of what was read and what was sent.
  const QByteArray back = Glb->FuelMemory.left(std::min<qsizetype>(Glb->FuelMemoryLength, sent.size()));
  const int32_t address = FirstDifference(sent, back);
  // A first difference at or beyond the read length means the read stopped early. Sending 1000
  // bytes and reading 600 back reports the erased block at 600 and 400 bytes that cannot be read
  // back.
  if (address >= 0 && address >= back.size()) {
    // The read stops at an erased block after the header, as "fuel read" does.
    c.console.Err("verify: the read stops at the erased block at " + HexWord(static_cast<int32_t>(back.size())) +
                  "; " + Text::number(static_cast<qsizetype>(sent.size() - back.size())) +
                  " bytes after it cannot be read back");
    c.console.Set("verified", false);
    return kExitFailed;
  }
  // Otherwise the first differing byte is reported.
  if (address >= 0) return VerifyFailed(c, "fuel table", address);
  c.console.Set("verified", true);
  return kExitOk;
}

// ---- upload ----

class ConsoleUploadLog : public UploadLog {
 public:
  // Collects the upload's lines and echoes each one as a console note.
  explicit ConsoleUploadLog(Console& console) : console_(console) {}
  // Clear empties only the collected lines; notes already printed stay.
  void Clear() override { lines_.clear(); }
  void AddLine(const Text& line) override {
    lines_.append(line);
    console_.Note(line);
  }
  // Read after the upload for the JSON log and to find the reason for a failure.
  const QList<Text>& Lines() const { return lines_; }

 private:
  Console& console_;
  QList<Text> lines_;
};

// Restores a hook when the upload is over.
template <typename T>
class HookScope {
 public:
  // The current hook is moved into saved_ before the new value is installed. The destructor moves
  // it back, whichever way the enclosing scope is left.
  HookScope(T& hook, T value) : hook_(hook), saved_(std::move(hook)) { hook_ = std::move(value); }
  ~HookScope() { hook_ = std::move(saved_); }
  // Not copyable, because two copies would each restore the same hook.
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;

 private:
  T& hook_;
  T saved_;
};

// Uploads firmware through the bootloader. The variant, --hex and --region are settled first; then
// the port is claimed, the region and printer-text hooks are installed for the run, and one of
// four sequences runs. On failure, its log supplies the reason.
int Upload(Context& c) {
  int exit = 0;
  if (!WordCount(c, 1, &exit)) return exit;
  if (c.Verify())
    return Usage(c, "upload: --verify does not apply; the bootloader cannot read the program memory back");
  // Each variant flag counts 0 or 1, and more than one is refused.
  const size_t variants = c.args.flags.count("standard") + c.args.flags.count("emergency") +
                          c.args.flags.count("emergency-standard");
  if (variants > 1) return Usage(c, "upload: one of --standard, --emergency, --emergency-standard");
  // --standard and --emergency-standard take the standard data set, so --region is refused with
  // them.
  const bool standard = c.args.flags.count("standard") || c.args.flags.count("emergency-standard");
  if (standard && c.args.values.count("region"))
    return Usage(c, "upload: the standard uploads take the standard data set, no --region");

  if (c.args.values.count("hex")) {
    const QString hex = AbsolutePath(c.args.Value("hex"));
    // A missing program image is a file error, found before the port is touched.
    if (!QFileInfo(hex).isFile()) {
      c.console.Err(TrimBlanks(Glb->StrError->Item(8)) + ": " + Q2T(hex));
      return kExitFile;
    }
    // The chosen port is saved around ApplyHexFile and restored after it.
    const int32_t port = Glb->ComPort;
    ApplyHexFile(hex);
    Glb->ComPort = port;  // --port stays in force
  }
  // The program image in use, whether given or configured.
  c.console.Set("hex", Glb->HexFilePath);

  // The region is settled before the instrument is touched.
  QString region;
  if (!standard) {
    // The regional data sets available beside the program image.
    const QStringList candidates = RegionChoiceCandidates();
    if (c.args.values.count("region")) {
      const QFileInfo given(c.args.Value("region"));
      // Only the file name is compared with the candidates. A path containing a slash must also
      // lie in the image's folder; appending "x" to HexFileDir turns "/fw/" into "/fw/x", whose
      // absolutePath is "/fw".
      region = given.fileName();
      // The data sets are taken from the program image's folder only.
      if (c.args.Value("region").contains(u'/') &&
          given.absolutePath() != QFileInfo(Glb->HexFileDir + "x").absolutePath())
        return Usage(c, QStringLiteral("--region: the data set must be in %1").arg(Glb->HexFileDir));
      bool known = false;
      // Case is ignored, so "A.HEX" matches "a.hex".
      for (const QString& name : candidates) known = known || name.compare(region, Qt::CaseInsensitive) == 0;
      if (!known)
        return Usage(c, QStringLiteral("--region: %1 is no regional data set of %2 (%3)")
                            .arg(region, Glb->HexFileName, candidates.join(QStringLiteral(", "))));
    } else if (candidates.size() >= 2) {
      // With two or more data sets and no --region, the user must choose. With one data set or
      // none, the region stays empty.
      return Usage(c, QStringLiteral("upload: choose the regional data set with --region (%1)")
                          .arg(candidates.join(QStringLiteral(", "))));
    }
  }
  if (!ClaimPort(c)) return kExitFailed;
  // A station names every result by the instrument's serial number; the
  // normal upload talks to the instrument first anyway (an instrument in its
  // bootloader has none to tell).
  const bool normal = variants == 0;
  // The serial number is read only when the connection check succeeds; otherwise the upload goes
  // on without it.
  if (c.events && normal && Glb->CheckConnection(Glb->ComPort)) {
    c.serial = InstrumentSerial();
    if (c.serial) {
      SetSerial(c, *c.serial);
      c.events->Write(QStringLiteral("serial"), {{"serial", ToQt(SerialNumberToText(*c.serial))}});
    }
  }
  // Captures the region by value. An empty region accepts without making a choice.
  HookScope<std::function<bool()>> regionHook(ChooseRegionHook, [region] {
    return region.isEmpty() || ApplyRegionChoice(region);
  });
  // The printer texts are saved before a normal upload, without the window.
  HookScope<std::function<bool()>> printerHook(ReadPrinterTextsHook, [&c] {
    // Without a connection, the hook sets PrinterReadFailed and refuses.
    if (!Glb->CheckConnection(Glb->ComPort)) {
      Glb->PrinterReadFailed = true;
      return false;
    }
    if (!ReadPrinterMemory()) {
      c.console.Err(kReceiveError);
      return false;
    }
    // The file error was reported; without the backup nothing is sent.
    if (!UserImageSaved()) return false;
    // Prints the path the texts were saved to.
    c.console.Info("Druckertexte -> " + Q2T(Glb->UserBinPath));
    return true;
  });

  ConsoleUploadLog log(c.console);
  TUploadSequence sequence(&log);
  // Parent object for the upload texts created below.
  QObject texts;
  // With a language file, the upload texts are taken from its section FormloadProg.
  if (c.setup.language) {
    sequence.StrLaden = CreateStrLaden(&texts);
    if (const qsizetype at = c.setup.language->Find("FormloadProg"); at >= 0)
      ApplyTableEntries(c.setup.language->sections[at], &texts);
  }
  // Dispatch by variant; without one, RunAuto runs the normal upload.
  bool ran = false;
  if (c.args.flags.count("standard"))
    ran = sequence.RunStandard();
  else if (c.args.flags.count("emergency"))
    ran = sequence.RunEmergency();
  else if (c.args.flags.count("emergency-standard"))
    ran = sequence.RunEmergencyStandard();
  else
    ran = sequence.RunAuto();
  c.console.Set("log", JsonLines(log.Lines()));
  c.console.Set("completed", sequence.Completed);
  c.console.Set("uploadError", sequence.UploadError);
  // Precedence: refused, then file error, then completed, otherwise failed.
  c.console.Set("result", !ran                    ? "refused"
                          : sequence.UploadError  ? "file error"
                          : sequence.Completed    ? "completed"
                                                  : "failed");
  // A sequence that did not run is reported as a busy port.
  if (!ran) {
    c.console.Err(kPortBusyText);
    return kExitFailed;
  }
  // Success needs a completed upload with no file error.
  if (sequence.Completed && !sequence.UploadError) return kExitOk;
  // The upload log says why: its last line before the time taken and the
  // key prompt ("Fehler 3"), or for a file the line that names it (and the
  // program image's faulty line).
  Text why;
  // Walks the log backwards and keeps the first line that is neither the key prompt nor an
  // "hh:mm:ss" time.
  for (auto line = log.Lines().crbegin(); line != log.Lines().crend() && why.isEmpty(); ++line) {
    const bool elapsed = QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(ToQt(*line)).hasMatch();
    if (*line != kPressKeyLine && !elapsed) why = *line;
  }
  // For a file error, the first line that starts with "Error in " and is longer than "Error in
  // data!" replaces that line as the reason.
  if (sequence.UploadError) {
    for (const Text& line : log.Lines()) {
      if (line.startsWith("Error in ") && line.size() > Text("Error in data!").size()) {
        why = line;
        break;
      }
    }
  }
  if (!why.isEmpty()) c.console.Err(why);
  // A file error is exit 3; any other failure is exit 1.
  return sequence.UploadError ? kExitFile : kExitFailed;
}

// ---- station slots ----

int Slots(Context& c) { return SlotsCommand(c.args, c.console, c.setup.map, c.setup.devRoot, c.setup.sysfsRoot); }

// ---- link map ----

int MapFile(Context& c) {
  // Prints the report of a link map file, condensed or with --details, and returns its lines as
  // JSON. A file that does not load is exit 3.
  int exit = 0;
  if (!WordCount(c, 2, &exit)) return exit;
  std::vector<Text> report;
  const MapReportMode mode = c.args.flags.count("details") ? MapReportMode::Details : MapReportMode::Condensed;
  const QString path = AbsolutePath(c.Word(1));
  c.console.Set("file", path);
  if (!LoadMapReport(path, mode, &report)) return kExitFile;
  QJsonArray lines;
  for (const Text& line : report) {
    c.console.Out(line);
    lines.append(ToQt(line));
  }
  c.console.Set("report", lines);
  return kExitOk;
}

// Declared so that the Commands table can name it before its definition.
int Job(Context& c);

// How a command runs. The table below fills the fields by position, so fields left out keep the
// defaults given here.
struct Command {
  Handler run;
  std::set<QString> options;  // besides the global ones
  // Read through NeedsConfiguration.
  bool needsConfiguration = false;
  // Commands without a port run directly, without a record, and cannot take a station line.
  bool usesPort = true;
  const char* progressUnit = nullptr;  // what the transfer's steps count
  // When set, RunCommand reports the second word as "action".
  bool hasAction = true;
  bool recordsSteps = false;  // a record per step instead of one for the run
};

// The runnable commands, keyed by their first word. "language" lists only a handler and options,
// so it takes the defaults: no configuration, uses the port, no progress unit, has an action, and
// one record per run.
const std::map<QString, Command>& Commands() {
  static const std::map<QString, Command> commands = {
      {"ports", {Ports, {}, false, false, nullptr, false}},
      {"find", {Find, {"all"}, false, false, nullptr, false}},
      {"test", {Test, {}, false, true, nullptr, false}},
      {"ident", {Ident, {}, false, true, nullptr, false}},
      {"eeprom", {Eeprom, {"verify"}, false, true, "bytes"}},
      {"printer", {Printer, {"verify"}, true, true, "blocks"}},
      {"options", {Options, {"type-list", "type", "serial", "verify"}, false, true, "bytes"}},
      {"lists", {Lists, {"type-list", "type", "verify"}, false, true, "bytes"}},
      {"language", {Language, {"verify"}}},
      {"alv", {Alv, {"b", "a", "k1", "k2", "serial", "verify"}}},
      {"fuel", {Fuel, {"verify"}, false, true, "blocks"}},
      {"upload",
       {Upload, {"standard", "emergency", "emergency-standard", "hex", "region", "verify"}, true, true, "steps",
        false}},
      {"mapfile", {MapFile, {"details"}, false, false, nullptr, false}},
      {"snapshot",
       {[](Context& c) { return RunSnapshot(c.args, c.console, c.claim, c.dryRun, &c.reachedPort); },
        kSnapshotOptions}},
      {"records",
       {[](Context& c) { return RecordsCommand(c.args, c.console); },
        {"serial", "firmware", "since", "failed", "csv"}, false, false, nullptr, true}},
      {"slots", {Slots, {}, false, false, nullptr}},
      {"job", {Job, {}, true, true, nullptr, false, true}},
  };
  return commands;
}

// The command on the chosen port, with its production record when a target
// is configured.
int RunRecorded(const Handler& run, Context& c) {
  // Without a record target the handler runs alone. Otherwise Begin may end the run with a usage
  // code, and the record receives the port, its device and the USB serial. Finish gets the exit
  // code and whether the port was claimed.
  if (!c.setup.record) return run(c);
  RunRecorder recorder;
  if (const std::optional<int> usage = recorder.Begin(c.args, c.console)) return *usage;
  recorder.SetPort(Glb->ComPort, Glb->Serial.Backend().DeviceName(Glb->ComPort), c.usbSerial);
  Text busy;  // the command's own claim says so
  // When the recorder wants the serial number first, the port is claimed here unless it already
  // is, and the handler later reuses that claim.
  if (recorder.AsksSerialFirst() &&
      (c.claimed || (c.claimed = c.claim.Claim(Glb->Serial.Backend(), Glb->ComPort, &busy))))
    recorder.AskSerial();
  const int exit = run(c);
  return recorder.Finish(exit, c.claimed);
}

// ---- the station's job ----

// One step of the job: the line of the command it runs, and what it is
// called in its step line and in the job's error.
struct JobStep {
  QString id;  // "upload", "type", "serial", "printer", "compare"
  // The step's name in its announcement, in its status line, and as the prefix of the job's error.
  Text words;
  // The whole line the step's command parses: the run's options plus the step's own words and
  // values.
  Arguments args;
  // Usually the command's handler. The serial step and a refused scan replace it.
  Handler run;
};

// Used both for the serial step and for the scan announced before a type step.
const Text kSerialStepWords = "serial number";

// The steps of the stored job, in their order; false with *exit when a
// file it needs is not named.
bool JobSteps(Context& c, const StationJob& job, std::vector<JobStep>* steps, int* exit) {
  // The run's own options (records, --yes, --quiet) go to every step.
  Arguments base = c.args;
  // The words are cleared so that each step sets its own.
  base.words.clear();
  // Builds a step from the base options, the given words and the handler of the named command.
  const auto step = [&](const QString& id, const Text& words, const QStringList& line, const QString& command) {
    JobStep s{id, words, base, Commands().at(command).run};
    s.args.words = line;
    return s;
  };
  // A step whose file no key names is a usage error that names the key.
  const auto unnamed = [&](const char* key, const char* what) {
    *exit = Usage(c, QStringLiteral("job: no %1 named (%2 in [STATION] of %3)").arg(what, key, Glb->IniPath()));
    return false;
  };
  if (job.upload) {
    JobStep s = step("upload", "upload", {"upload"}, "upload");
    // Only non-empty entries are passed, so an empty image leaves the configured one in use.
    if (!job.image.isEmpty()) s.args.values["hex"] = job.image;
    if (!job.region.isEmpty()) s.args.values["region"] = job.region;
    steps->push_back(s);
  }
  if (job.type) {
    JobStep s = step("type", "device type", {"options", "write"}, "options");
    // An empty JobTypeList means the configured type list: UserFileDir (or DataDir when that is
    // empty) followed by UserFileName.
    const QString configured = (Glb->UserFileDir.isEmpty() ? Glb->DataDir : Glb->UserFileDir) + Glb->UserFileName;
    s.args.values["type-list"] = job.typeList.isEmpty() ? configured : job.typeList;
    s.args.values["type"] = QString::number(job.typeNumber);
    // Every write step is verified.
    s.args.flags.insert("verify");
    steps->push_back(s);
  } else if (job.serial) {
    JobStep s = step("serial", kSerialStepWords, {"options", "write"}, "options");
    // The line says "options write", which sets the record and the progress unit, but SerialWrite
    // is what runs.
    s.run = SerialWrite;
    s.args.flags.insert("verify");
    steps->push_back(s);
  }
  if (job.printer) {
    if (job.printerFile.isEmpty()) return unnamed("JobPrinterFile", "printer text file");
    JobStep s = step("printer", "printer texts", {"printer", "write", job.printerFile}, "printer");
    s.args.flags.insert("verify");
    steps->push_back(s);
  }
  if (job.compare) {
    if (job.reference.isEmpty()) return unnamed("JobReference", "reference dump");
    // The compare step gets no --verify, because eeprom compare refuses it.
    steps->push_back(step("compare", "EEPROM compare", {"eeprom", "compare", job.reference}, "eeprom"));
  }
  return true;
}

// Runs one step with a console of its own, so that its results are the
// step's; a dry run checks its line and files and stops at the port.
int RunJobStep(Context& job, const JobStep& step, bool dry, bool* reachedPort, QJsonObject* result) {
  // Copies the job console's settings into the step's own Console.
  Console console;
  // A dry run prints nothing.
  console.Quiet = dry || job.console.Quiet;
  console.Yes = job.console.Yes;
  console.Json = job.console.Json;
  console.ToStdout = job.console.ToStdout;
  console.ToStderr = job.console.ToStderr;
  // Only a real run forwards its lines.
  if (!dry) console.OnLine = job.console.OnLine;
  // Message boxes go to the step's console until the hook is restored after the run.
  const BoxHook boxes = SetBoxHook([&console](const BoxRequest& request) { return console.Box(request); });
  Context c(step.args, console, job.claim, job.setup);
  // The claim state is shared with the job in both directions, so the port is claimed only once.
  c.claimed = job.claimed;
  c.dryRun = dry;
  // Dry runs send no events.
  c.events = dry ? nullptr : job.events;
  c.serial = job.serial;
  c.usbSerial = job.usbSerial;
  // The progress unit comes from the command named by the step's first word, so the serial step
  // counts bytes, as options does.
  const auto unit = Commands().at(step.args.words[0]).progressUnit;
  if (!dry && job.setup.progress && unit) job.setup.progress->SetUnit(QString::fromLatin1(unit));
  // A dry run neither records nor claims. A real run goes through RunRecorded and leaves one
  // record per step.
  const int exit = dry ? step.run(c) : RunRecorded(step.run, c);
  SetBoxHook(boxes);
  job.claimed = c.claimed;
  *reachedPort = c.reachedPort;
  // The serial number the step wrote is the instrument's from now on.
  const QJsonObject results = console.Result();
  // A successful step that reports serialNumber has written it, and it becomes the job's serial
  // number. A station hears of it only when the number changed.
  if (!dry && exit == kExitOk && results.value("serialNumber").isDouble()) {
    const int32_t written = results.value("serialNumber").toInt();
    if (job.events && c.serial != written)
      job.events->Write(QStringLiteral("serial"), {{"serial", results.value("serial")}});
    c.serial = written;
  }
  job.serial = c.serial;
  *result = console.JsonObject(CommandName(step.args), exit);
  result->insert("step", step.id);
  // A dry run that reached the port has passed its check. Any other failure is handed to the job
  // console, prefixed with the step's words.
  if (exit != kExitOk && !(dry && c.reachedPort)) job.console.TakeFailure(console, ToQt(step.words) + ": ", exit);
  return exit;
}

// The scanned serial number the job waits for; nothing, with *why, when
// none comes or it is no serial number.
std::optional<int32_t> ScannedSerial(Context& c, Text* why) {
  // Announces that a serial number is wanted, then takes the next scanned line. With no source or
  // no line, it fails with a reason.
  if (c.events)
    c.events->Write(QStringLiteral("need"), {{"what", "serial"}});
  else
    c.console.Info("scan the serial number (or type it and Enter)");
  const std::optional<QString> given = c.setup.serials ? c.setup.serials->Next() : std::nullopt;
  if (!given) {
    *why = "no serial number scanned";
    return std::nullopt;
  }
  // A station gets the scanned text echoed back before it is checked.
  if (c.events) c.events->Write(QStringLiteral("scanned"), {{"serial", *given}});
  const std::optional<int32_t> serial = SerialArgument(*given);
  // Text that is not a serial number gives the text together with the expected form.
  if (!serial) *why = Q2T(QStringLiteral("\"%1\" is no serial number: ").arg(*given)) + kSerialForm;
  return serial;
}

// Runs the stored job: builds the steps, checks each one with a dry run that stops at the port,
// then runs them in order. When the job wants a serial number, it is scanned before the type or
// serial step. The first failing step ends the job.
int Job(Context& c) {
  int exit = 0;
  if (!WordCount(c, 1, &exit)) return exit;
  const StationJob job = LoadJob(Glb->IniPath());
  // An empty job is a usage error that lists the keys which choose steps.
  if (job.Empty())
    return Usage(c, QStringLiteral("job: the job has no step; choose them in [STATION] of %1 (JobUpload, JobType, "
                                   "JobSerial, JobPrinter, JobCompare)")
                        .arg(Glb->IniPath()));
  std::vector<JobStep> steps;
  if (!JobSteps(c, job, &steps, &exit)) return exit;
  QJsonArray planned;
  for (const JobStep& step : steps) planned.append(step.id);
  c.console.Set("job", planned);

  // Every step's line and files are checked before any port is touched.
  for (const JobStep& step : steps) {
    bool reached = false;
    QJsonObject result;
    const int checked = RunJobStep(c, step, true, &reached, &result);
    // A step that stops before reaching the port has failed its check. The job ends with that
    // step's code and names it.
    if (!reached) {
      c.console.Set("failedStep", step.id);
      return checked;
    }
  }
  // Under a station's own dry run, the job stops once every step is checked. reachedPort tells
  // RunCommand that the line is sound, so it goes on to RunStation.
  if (c.dryRun) {
    c.reachedPort = true;
    return kExitFailed;
  }

  QJsonArray results;
  // Sets the step results, the failed step and the serial number learned so far, then returns the
  // code.
  const auto finish = [&](int code, const QString& failed) {
    c.console.Set("steps", results);
    if (!failed.isEmpty()) c.console.Set("failedStep", failed);
    if (c.serial) SetSerial(c, *c.serial);
    return code;
  };
  // What the job does now: a step event for the station, a line on stderr
  // for a person.
  const auto announce = [&c](const Text& words, const QString& id) {
    // A station gets a step event; otherwise the words go to the console as information.
    if (c.events)
      c.events->Write(QStringLiteral("step"), {{"step", ToQt(words)}, {"jobStep", id}});
    else
      c.console.Info(words);
  };
  for (JobStep& step : steps) {
    // The scan comes only before the step that writes the serial number.
    const bool scan = job.serial && (step.id == QLatin1String("type") || step.id == QLatin1String("serial"));
    if (scan) {
      announce(kSerialStepWords, QStringLiteral("serial"));
      Text why;
      const std::optional<int32_t> serial = ScannedSerial(c, &why);
      if (!serial) {
        // The write that did not happen is recorded as failed, with the reason.
        JobStep refused = step;
        // The refused write is recorded as the serial step, whichever step it replaced.
        refused.id = QStringLiteral("serial");
        refused.words = kSerialStepWords;
        // Prints the scan's reason and fails, so RunJobStep records the step and passes the
        // failure on.
        refused.run = [why](Context& s) {
          s.console.Err(why);
          return static_cast<int>(kExitFailed);
        };
        bool reached = false;
        QJsonObject result;
        const int code = RunJobStep(c, refused, false, &reached, &result);
        results.append(result);
        c.console.Out(kSerialStepWords + ": failed");
        return finish(code, refused.id);
      }
      // The serial number is passed on in text form, and SerialArgument parses it again inside the
      // step.
      step.args.values["serial"] = ToQt(SerialNumberToText(*serial));
    }
    // The serial step was already announced together with the scan.
    if (step.id != QLatin1String("serial")) announce(step.words, step.id);
    bool reached = false;
    QJsonObject result;
    const int code = RunJobStep(c, step, false, &reached, &result);
    results.append(result);
    // One status line per step, ending in ok or failed.
    c.console.Out(step.words + (code == kExitOk ? ": ok" : ": failed"));
    // The first failure ends the job.
    if (code != kExitOk) return finish(code, step.id);
  }
  return finish(kExitOk, QString());
}

}  // namespace

// False for an unknown command. Only printer, upload and job need the configuration.
bool NeedsConfiguration(const Arguments& arguments) {
  const auto it = Commands().find(arguments.words.value(0));
  return it != Commands().end() && it->second.needsConfiguration;
}

// The first word, or an empty string when there is none.
QString CommandName(const Arguments& arguments) { return arguments.words.value(0); }

// The runnable commands in the map's sorted key order. "help" is not among them.
QStringList RunnableCommands() {
  QStringList names;
  for (const auto& [name, command] : Commands()) names << name;
  return names;
}

// An unknown command allows no options of its own.
std::set<QString> CommandOptions(const QString& command) {
  const auto it = Commands().find(command);
  return it == Commands().end() ? std::set<QString>() : it->second.options;
}

// Answers "help [COMMAND]" and "COMMAND --help", and returns nothing when neither applies. "help"
// or "--help" alone prints the program's usage. "help a b" and an unknown topic are usage errors.
std::optional<int> RunHelp(const Arguments& arguments, Console& console) {
  const bool helpWord = arguments.words.value(0) == QLatin1String("help");
  if (!helpWord && !arguments.Flag("help")) return std::nullopt;
  const QString topic = helpWord ? arguments.words.value(1) : arguments.words.value(0);
  if (helpWord && arguments.words.size() > 2) return console.Usage("help: one command at a time");
  QString text = UsageText();
  if (!topic.isEmpty()) {
    text = CommandHelp(topic);
    if (text.isEmpty()) return console.Usage(QStringLiteral("unknown command \"%1\"").arg(topic));
  }
  console.Print(text);
  // The help text also goes into the JSON result.
  console.Set("help", text);
  if (!topic.isEmpty()) console.Set("topic", topic);
  return kExitOk;
}

// Returns nothing unless --version was given. The revision is null in the JSON when SourceRevision
// is empty.
std::optional<int> RunVersion(const Arguments& arguments, Console& console) {
  if (!arguments.Flag("version")) return std::nullopt;
  console.Print(VersionLine(QStringLiteral("setup720-cli")) + u'\n');
  console.Set("version", QString::fromLatin1(kProgramVersion));
  const QString revision = SourceRevision();
  console.Set("revision", revision.isEmpty() ? QJsonValue() : QJsonValue(revision));
  return kExitOk;
}

// Runs one parsed line. Unknown commands and foreign options are usage errors. A station line is
// checked dry and passed to RunStation; any other line runs on the chosen port.
int RunCommand(const Arguments& arguments, Console& console, const RunSetup& setup) {
  if (arguments.words.isEmpty()) return console.Usage("no command");
  const auto it = Commands().find(arguments.words[0]);
  if (it == Commands().end())
    return console.Usage(QStringLiteral("unknown command \"%1\"").arg(arguments.words[0]));
  const Command& command = it->second;
  QString error;
  // Allowed are the command's own options plus the global ones. The error is prefixed with the
  // command name.
  if (!OnlyOptions(arguments, command.options, &error)) return console.Usage(arguments.words[0] + ": " + error);
  if (command.hasAction && arguments.words.size() > 1) console.Set("action", arguments.words[1]);

  // Set before any port choice, dry or real.
  SetUsbSysfsRoot(setup.sysfsRoot);
  if (IsStationLine(arguments)) {
    // A command without a port has nothing to run on several ports.
    if (!command.usesPort) return console.Usage(arguments.words[0] + ": one port at a time");
    // The line and every file it names are checked before any port is
    // touched: the command runs up to its port and stops there.
    const bool quiet = console.Quiet;
    // The dry run prints nothing, and the previous setting is restored after it.
    console.Quiet = true;
    // A dry run never claims, so this claim stays unused.
    PortClaim unused;
    Context dry(arguments, console, unused, setup);
    dry.dryRun = true;
    const int checked = command.run(dry);
    console.Quiet = quiet;
    // A line that fails before its port returns that exit code; only a line that reached the port
    // goes on.
    if (!dry.reachedPort) return checked;
    return RunStation(arguments, console, setup);
  }

  // The port comes from --port, --usb or the configuration. A usage error keeps exit 2, and other
  // failures keep their own code.
  const PortChoice choice = ChoosePort(arguments, setup.map, setup.sysfsRoot);
  if (choice.exit == kExitUsage) return console.Usage(choice.error);
  if (choice.exit != kExitOk) {
    console.Err(FromQt(choice.error));
    return choice.exit;
  }
  // A choice without a port keeps Glb->ComPort as configured.
  if (choice.port) Glb->ComPort = choice.port;
  // Port results are set only for commands that use a port.
  if (command.usesPort) {
    console.Set("port", Glb->ComPort);
    console.Set("device", Glb->Serial.Backend().DeviceName(Glb->ComPort));
    if (choice.usb) console.Set("usb", true);
  }
  if (setup.progress && command.progressUnit) setup.progress->SetUnit(QString::fromLatin1(command.progressUnit));

  PortClaim claim;
  Context c(arguments, console, claim, setup);
  c.events = setup.events;
  // The USB serial is kept only when the cable chose the port.
  if (choice.usb) c.usbSerial = choice.usbSerial;
  // Every run on an instrument leaves a record when a target is configured
  // (a job one for each of its steps).
  if (!command.usesPort || command.recordsSteps) return command.run(c);
  return RunRecorded(command.run, c);
}

// True only for the job command, when Glb exists and the stored job wants a scanned serial number.
bool TakesScannedSerials(const Arguments& arguments) {
  return arguments.words.value(0) == QLatin1String("job") && Glb && LoadJob(Glb->IniPath()).serial;
}
