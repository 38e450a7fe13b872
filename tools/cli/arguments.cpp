/*
 * Turns the command line into words, flags and valued options, checks them and supplies the help
 * texts. ParseArguments sorts each argument by the two option-name sets below. A command's handler
 * then calls OnlyOptions with its own names to refuse the rest, and WholeNumber and RealNumber
 * convert option values. UsageText and CommandHelp format the same kCommands table, each followed
 * by the shared option and exit-code texts. WantsJson reads the raw arguments, so it can answer
 * even when ParseArguments has failed.
 */
#include "arguments.h"

#include <cmath>

namespace {

// Options that take a value, as "--name=value" or as the next argument. ParseArguments tests
// kFlagOptions first, so a name listed in both sets would be parsed as a flag. AllOptionNames
// returns the union of the two sets.
const std::set<QString> kValueOptions = {"port",   "usb",     "log",      "type-list", "type",     "serial",
                                         "b",      "a",       "k1",       "k2",        "hex",      "region",
                                         "only",   "record",  "station",  "operator",  "slot",     "firmware",
                                         "since"};
// Options that stand alone. ParseArguments refuses a flag written with "=value", and a repeated
// flag is merged silently because the flags form a set.
const std::set<QString> kFlagOptions = {"quiet",     "progress",  "yes",       "json",
                                        "verify",    "details",   "standard",  "emergency",
                                        "emergency-standard",     "help",      "version",
                                        "keep-serial", "force",   "failed",    "csv",
                                        "events",    "watch",     "all"};

// The help of one command. Every field is read through QString::fromLatin1, so the texts must be
// Latin-1. A synopsis holds one usage form per line, split at each newline.
struct CommandText {
  const char* name;
  const char* synopsis;     // the usage lines, without the program name
  const char* summary;      // one line for the program's help
  const char* description;  // the rest of the command's own help
};

// The help table, in the order the program's usage lists the commands and CommandNames returns
// them. It is separate from the Commands table that runs them: "help" has an entry here only, and
// RunHelp answers it through CommandHelp.
const CommandText kCommands[] = {
    {"ports", "ports", "the usable COM ports, their devices, the USB cable",
     "Lists the COM ports 1..99 that can be opened, with their device paths; the\n"
     "instrument's USB cable is marked. A port held by another program is not\n"
     "listed.\n"
     "JSON: ports [{com, device, usb}], usbCable {com} or null, status.\n"},
    {"find", "find [--all]", "search all ports; the first instrument found",
     "Asks every usable port at once and prints \"COMn<TAB>identity\" of the\n"
     "first instrument that answers; it takes one port's time-out however many\n"
     "ports are silent.\n"
     "--all    prints every instrument found: \"COMn<TAB>device<TAB>identity\"\n"
     "JSON: port, device, identity; --all: instruments [{port, device,\n"
     "identity}].\n"},
    {"test", "test [--port N | --port usb | --usb SERIAL]", "test one port",
     "Asks the port (default: the configured one) for the instrument and prints\n"
     "what answered. Exit 1 when nothing did.\n"
     "JSON: port, found, message.\n"},
    {"ident", "ident", "check the connection, print the identity",
     "JSON: port, device, identity.\n"},
    {"eeprom", "eeprom read FILE.dat\neeprom write FILE.dat [--verify]\neeprom compare FILE.dat",
     "parameter memory 0..255 as an EEPROM dump",
     "read     saves the parameter memory as a dump (16 lines of 16 bytes)\n"
     "write    checks every line of the dump, then writes it; a malformed dump\n"
     "         is refused (exit 3) before the instrument is asked\n"
     "compare  exit 0 when the instrument holds the dump, 1 when it differs\n"
     "--verify reads the memory back and names the first differing address\n"
     "JSON: file, serial, serialNumber; compare: equal, first, differences\n"
     "[addresses]; write: verified.\n"},
    {"printer", "printer read FILE.txt\nprinter write FILE.txt [--verify]",
     "printer header and footer texts",
     "The three header and three footer lines, 24 characters each, one per line\n"
     "of the file (Windows-1252, CR LF). A read also saves the user data image\n"
     "that the next firmware upload writes back.\n"
     "--verify reads the texts back (as a read does) and names the first\n"
     "differing line.\n"
     "JSON: file, lines; write: verified.\n"},
    {"options",
     "options show\noptions write --type-list FILE --type N [--serial KRxx-nnnn] [--verify]",
     "serial number, device type, option bits, lists; apply a device type",
     "show   the option record (serial number, device type, the 31 option bits\n"
     "       numbered 0 to 30 as the instrument and the type list number them)\n"
     "       and the display and printout lists\n"
     "write  writes type N of the type list: its option bits and lists, with\n"
     "       the instrument's serial number unless --serial is given\n"
     "--verify reads both records back and names the first differing field.\n"
     "JSON: serial, serialNumber, type, bits [{bit, set, name}], display\n"
     "[[{code, name}]], print [{code, name}]; write: type, typeName, serial,\n"
     "verified.\n"},
    {"lists", "lists write --type-list FILE --type N [--verify]",
     "write only the display and printout lists",
     "Writes the display and printout lists of type N of the type list to an\n"
     "instrument whose option record is sound.\n"
     "--verify reads the list record back and names the first differing row.\n"
     "JSON: type, typeName, serial, verified.\n"},
    {"language", "language show\nlanguage set N [--verify]", "the instrument's display language",
     "show  the instrument's languages, the one in use marked with \"*\"\n"
     "set   selects language N (the number \"language show\" prints); the\n"
     "      table is always read back afterwards, --verify is accepted for\n"
     "      symmetry with the other writes\n"
     "JSON: languages [names], current, name; set: verified.\n"},
    {"alv",
     "alv show\nalv set [--b X] [--a X] [--k1 N] [--k2 N] [--serial KRxx-nnnn] [--verify]",
     "the ALV parameters",
     "show  the ALV serial number and calibration values\n"
     "set   writes the values given and keeps the others as the instrument has\n"
     "      them; the values are always read back and compared (--verify is\n"
     "      accepted for symmetry); --a from -0.002 to 0, --k1 and --k2 from\n"
     "      -20 to 20\n"
     "JSON: serial, serialAnswer, b, a, k1, k2; set: verified.\n"},
    {"fuel", "fuel read FILE.bin\nfuel write FILE.bin [--verify]", "the fuel table image",
     "read   saves the installed fuel table (header and table) as a file\n"
     "write  writes the file's bytes (at most 16 KB are read from it)\n"
     "--verify reads the written bytes back and names the first differing one.\n"
     "JSON: file, bytes, log [lines]; write: verified.\n"},
    {"upload",
     "upload [--standard | --emergency | --emergency-standard] [--hex FILE] [--region FILE]",
     "firmware upload through the bootloader",
     "Without a variant: the normal upload (printer texts saved first, then the\n"
     "program image, the data set and the user data image). --hex names the\n"
     "program image (default: the configured one); with more than one regional\n"
     "data set beside it, --region chooses one. --verify is refused: the\n"
     "bootloader has no way to read the program memory back.\n"
     "JSON: log [lines], completed, uploadError, result (completed, failed,\n"
     "file error, refused).\n"},
    {"mapfile", "mapfile FILE [--details]", "the link map report",
     "Prints the report of a link map file (--details: every entry).\n"
     "JSON: file, report [lines].\n"},
    {"records",
     "records [--serial KRxx-nnnn] [--firmware FILE-or-SHA] [--since DATE] [--station NAME] [--failed] [--csv]\n"
     "records flush",
     "production records: which instrument got what, when, where",
     "Asks the record target (--record TARGET, or RecordTarget in [KONFIG] of\n"
     "Setup720.INI) for the records of the runs, oldest first, as a table\n"
     "(--csv: comma-separated, --json: every field).\n"
     "--serial     the history of one instrument\n"
     "--firmware   the runs that used that file (program image, data set, type\n"
     "             list, ...): the file itself, or its SHA-256\n"
     "--since      runs started at or after a date or a UTC time\n"
     "--station    the runs of one station\n"
     "--failed     the failed runs only\n"
     "flush        sends the records waiting in the spool beside Setup720.INI\n"
     "             (exit 1 while any is left)\n"
     "JSON: target, count, records [{id, started, ended, program, station,\n"
     "operator, slot, port, device, usbSerial, identity, serial, serialNumber,\n"
     "command, options, files [{role, name, sha256}], type, optionBits, lists,\n"
     "result, exit, error}]; flush: sent, left.\n"},
    {"snapshot",
     "snapshot save FILE.s720\nsnapshot show FILE.s720\nsnapshot diff A B\n"
     "snapshot restore FILE.s720 [--only PARTS] [--keep-serial] [--force]",
     "everything of one instrument in one file, compared and restored",
     "save     reads identity, version, parameter memory, printer texts, fuel\n"
     "         table, ALV values and display language into one JSON file\n"
     "show     prints a snapshot file decoded\n"
     "diff     names every difference (serial, type, option bits, list rows,\n"
     "         printer lines, fuel table, ALV values, language, parameter\n"
     "         addresses no field covers); A or B \"-\" is the connected\n"
     "         instrument; exit 0 when equal, 1 when not\n"
     "restore  shows what will change, asks (--yes answers), writes only the\n"
     "         parts that differ, reads everything back and names what still\n"
     "         differs; --only params,printer,fuel,alv,language limits the\n"
     "         parts; --keep-serial keeps the connected instrument's serial\n"
     "         number; a snapshot of another instrument family is refused\n"
     "         unless --force\n"
     "A malformed file is refused naming the field (exit 3), nothing is sent; a\n"
     "file changed after it was saved (SHA-256) is only warned about.\n"
     "JSON: file; save: serial, identity; show: snapshot; diff: equal,\n"
     "differences [{part, field, left, right}]; restore: changes, parts\n"
     "{part: written, unchanged, failed, not written, skipped}, remaining,\n"
     "verified.\n"},
    {"slots", "slots\nslots save", "the station's places: USB-serial devices by physical path",
     "Lists the stored slots (Slot1, ... in [STATION] of Setup720.INI) and the\n"
     "USB-serial devices by their physical USB path (/dev/serial/by-path), with\n"
     "the device and COM port each stands for now.\n"
     "save   stores each device not yet stored as the next slot: plug one cable\n"
     "       after the other and save after each.\n"
     "\"--port slots\" runs a command on every stored slot.\n"
     "JSON: slots [{slot, path, device, com, added}].\n"},
    {"job", "job", "the station's job on the instrument: the steps stored in [STATION]",
     "Runs the job stored in section [STATION] of Setup720.INI, its steps in\n"
     "this order, each through the command a script would run:\n"
     "  upload          (JobUpload) upload --hex JobImage [--region JobRegion]\n"
     "  serial number   (JobSerial) waits for a scanned serial number: a line on\n"
     "                  stdin, the number alone or \"serial NUMBER\"\n"
     "  device type     (JobType) options write --type-list JobTypeList\n"
     "                  --type JobTypeNumber [--serial the scanned one] --verify\n"
     "                  (without it the scanned number goes into the option\n"
     "                  record the instrument has, read back)\n"
     "  printer texts   (JobPrinter) printer write JobPrinterFile --verify\n"
     "  EEPROM compare  (JobCompare) eeprom compare JobReference\n"
     "Relative file names are taken from the folder of Setup720.INI; an empty\n"
     "program image or type list is the configured one. Every step's files are\n"
     "checked before the instrument is asked (exit 3); the first step that\n"
     "fails ends the job, and its error is the step's name and what its command\n"
     "says alone (\"printer texts: Sendefehler\"). A number that is not a serial\n"
     "number, or none (end of stdin, Ctrl+C), fails the job with nothing\n"
     "written. Each step leaves its own production record. With a station\n"
     "(--port slots --watch --events) the numbers come as \"serial SLOT NUMBER\"\n"
     "lines on the station's stdin.\n"
     "JSON: job [step names], steps [each step's own result with step],\n"
     "failedStep, serial, serialNumber.\n"},
    {"help", "help [COMMAND]", "this text, or the help of one command",
     "\"setup720-cli COMMAND --help\" does the same.\n"},
};

// Appended to the program's usage and to every command's help. The fifteen names it describes are
// exactly the ones GlobalOptions accepts for every command.
const char* const kGlobalOptionsText =
    "Options for every command:\n"
    "  --port N       use COM port N (or COMn) instead of the configured one\n"
    "  --port usb     use the port of the instrument's USB cable\n"
    "  --usb SERIAL   use the port of the USB cable with that serial number\n"
    "  --port LIST    a station: the command on every port at once, one process\n"
    "                 each (\"1,3,5-8\"; \"all\": every port where an instrument\n"
    "                 answers; \"slots\": every stored slot; --usb all: every\n"
    "                 instrument USB cable); a file read per instrument names it\n"
    "                 with {port} or {serial}\n"
    "  --events       a station's events as JSON lines on stdout\n"
    "  --watch        a station that runs until Ctrl+C and starts the command\n"
    "                 on each slot when an instrument appears there\n"
    "  --json         print one JSON object on stdout: ok, command, exit, error\n"
    "                 and the command's results\n"
    "  --quiet        print results only\n"
    "  --progress     draw the transfer progress on stderr even when it is no\n"
    "                 terminal (never with --quiet or --json)\n"
    "  --log FILE     save the \"Diagnose\" lines (commands and answers) in FILE,\n"
    "                 also when the command fails; \"--log -\" prints them on stderr\n"
    "  --yes          answer questions with yes (default: no)\n"
    "  --help         the help of the program or of the command\n"
    "  --version      the program's version and the source revision it was built\n"
    "                 from\n"
    "  --record TARGET  keep a production record of the run: sqlite:PATH (or a\n"
    "                 path) or postgresql://user@host:port/database; default:\n"
    "                 RecordTarget in [KONFIG] of Setup720.INI\n"
    "  --station NAME the station in the record (default: the host name)\n"
    "  --operator NAME  the operator in the record (default: the login name)\n"
    "  --slot N       the station's slot in the record\n";

// The last block of both the program's usage and each command's help.
const char* const kExitCodesText =
    "Exit codes: 0 success, 1 instrument or exchange failure (no instrument,\n"
    "port busy, time-out, wrong checksum, read-back differs; eeprom compare:\n"
    "the data sets differ; a station: any port failed), 2 usage error, 3 file\n"
    "error.\n";

}  // namespace

// Builds the program's help: each command's forms from kCommands, then the global options, the
// exit codes and a closing line that points to the help of one command.
QString UsageText() {
  QString text = QStringLiteral("Usage: setup720-cli [options] COMMAND [ARGUMENTS]\n\nCommands:\n");
  // Every form of every command; the summary beside the first form, or
  // below the forms when the first one is too long for the column.
  constexpr int kColumn = 26;
  for (const CommandText& c : kCommands) {
    // A synopsis without a newline gives a single form. "eeprom" has three forms, each printed on
    // its own line.
    const QStringList forms = QString::fromLatin1(c.synopsis).split(u'\n');
    const QString summary = QString::fromLatin1(c.summary);
    // The column is 26 characters wide. "eeprom read FILE.dat" (20) takes the summary beside it,
    // while the long first form of "upload" does not, so its summary goes on a line of its own
    // below the forms.
    const bool besideFirst = forms[0].size() <= kColumn;
    for (qsizetype i = 0; i < forms.size(); ++i) {
      // leftJustified pads to the column without cutting, so a form of exactly 26 characters still
      // lines up. The space in the pattern separates it from the summary.
      if (i == 0 && besideFirst)
        text += QStringLiteral("  %1 %2\n").arg(forms[i].leftJustified(kColumn), summary);
      else
        text += QStringLiteral("  ") + forms[i] + u'\n';
    }
    // An indent of 2, plus the 26-character column, plus the separating space makes 29. A summary
    // printed below the forms therefore starts where the others start beside theirs.
    if (!besideFirst) text += QString(kColumn + 3, u' ') + summary + u'\n';
  }
  // The help ends with the shared texts, each separated by a blank line.
  text += QStringLiteral("\n") + QString::fromLatin1(kGlobalOptionsText) + QStringLiteral("\n") +
          QString::fromLatin1(kExitCodesText) +
          QStringLiteral("\n\"setup720-cli help COMMAND\" tells more about a command.\n");
  return text;
}

// Finds the command by its exact, case-sensitive name and returns its full help. An unknown name
// gives an empty string, which RunHelp reports as an unknown command.
QString CommandHelp(const QString& command) {
  for (const CommandText& c : kCommands) {
    if (command != QLatin1String(c.name)) continue;
    QString text = QStringLiteral("Usage:\n");
    // Each form is prefixed with the program name here, unlike the program's usage, where the
    // forms stand alone.
    for (const QString& line : QString::fromLatin1(c.synopsis).split(u'\n'))
      text += QStringLiteral("  setup720-cli ") + line + u'\n';
    // The summary becomes a sentence with a full stop. The description already ends in a newline,
    // so the extra newline leaves a blank line before the global options.
    text += u'\n' + QString::fromLatin1(c.summary) + QStringLiteral(".\n") + QString::fromLatin1(c.description) +
            u'\n' + QString::fromLatin1(kGlobalOptionsText) + u'\n' + QString::fromLatin1(kExitCodesText);
    return text;
  }
  // The empty result is the only signal of an unknown command.
  return {};
}

// Every name of the help table in its order, "help" included.
QStringList CommandNames() {
  QStringList names;
  for (const CommandText& c : kCommands) names << QString::fromLatin1(c.name);
  return names;
}

// An absent option and one given as "--name=" both yield an empty string. Callers that must tell
// the two apart test values.count first, as TypeArguments and Alv do.
QString Arguments::Value(const QString& name) const {
  const auto it = values.find(name);
  return it == values.end() ? QString() : it->second;
}

// Resets *out, then takes the arguments from left to right. Options may stand anywhere among the
// words, so "eeprom read a.dat --verify" gives the words eeprom, read and a.dat plus the flag
// verify. On failure *error names the reason, and *out keeps what was parsed up to that point.
bool ParseArguments(const QStringList& arguments, Arguments* out, QString* error) {
  *out = {};
  // Set by a bare "--". Every argument after it is a word.
  bool wordsOnly = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    // Anything that does not start with two dashes is a word, including "-" and single-dash text.
    // This is what lets "snapshot diff A -" pass "-" through.
    if (wordsOnly || !arg.startsWith(QLatin1String("--"))) {
      out->words << arg;
      continue;
    }
    if (arg == QLatin1String("--")) {  // what follows are words, even "--name"
      wordsOnly = true;
      continue;
    }
    // The name without its dashes, which may still carry "=value".
    QString name = arg.mid(2);
    std::optional<QString> value;
    // Only the first '=' splits: "--log=a=b" gives the name log and the value "a=b". "--=x" leaves
    // an empty name, which neither set holds, so it is reported as an unknown option.
    const qsizetype eq = name.indexOf(u'=');
    if (eq >= 0) {
      value = name.mid(eq + 1);
      name = name.left(eq);
    }
    // Flags are tested before value options; see kValueOptions.
    if (kFlagOptions.count(name)) {
      if (value) {
        *error = QStringLiteral("--%1 takes no value").arg(name);
        return false;
      }
      out->flags.insert(name);
    } else if (kValueOptions.count(name)) {
      // Without "=", the next argument is the value whatever it looks like. "--log --json" sets
      // log to "--json", and the flag json is not set.
      if (!value) {
        // A value option given as the last argument has nothing to take.
        if (i + 1 >= arguments.size()) {
          *error = QStringLiteral("--%1 needs a value").arg(name);
          return false;
        }
        // The index steps past the consumed value, so the loop does not read it again as a word.
        value = arguments[++i];
      }
      // A value option may appear only once. A second "--port" is an error, not an override.
      if (out->values.count(name)) {
        *error = QStringLiteral("--%1 given twice").arg(name);
        return false;
      }
      // The value is stored as given, and an empty value is allowed. Conversion and range checks
      // are left to the handlers.
      out->values[name] = *value;
    } else {
      *error = QStringLiteral("unknown option \"%1\"").arg(arg);
      return false;
    }
  }
  // Reached only when every argument was a word, a known flag, or a known value option with its
  // value.
  return true;
}

// Decides the output form before ParseArguments runs and independently of it. It stops at "--"
// because everything after that is a word, and only the exact "--json" counts, not "--json=...".
bool WantsJson(const QStringList& arguments) {
  for (const QString& arg : arguments) {
    // A "--json" after "--" is a word, so it does not ask for JSON.
    if (arg == QLatin1String("--")) return false;
    if (arg == QLatin1String("--json")) return true;
  }
  return false;
}

// Decimal only, surrounding blanks allowed, bounds inclusive. With 1..255, " 12 " gives 12, while
// "0x10", "1.5" and "256" give nothing. Text too large for a qlonglong fails the conversion and
// also gives nothing.
std::optional<int64_t> WholeNumber(const QString& text, int64_t lo, int64_t hi) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok, 10);
  // Both a failed conversion and a value out of range give nothing, so callers report one usage
  // message for both.
  if (!ok || v < lo || v > hi) return std::nullopt;
  return v;
}

// Accepts a decimal comma as well as a point, and refuses text that does not convert.
std::optional<double> RealNumber(const QString& text) {
  QString s = text.trimmed();
  // Every comma becomes a point: "-0,0015" reads as -0.0015, and "1,000" reads as 1, not a
  // thousand.
  s.replace(u',', u'.');
  bool ok = false;
  const double v = s.toDouble(&ok);
  // Infinite and NaN results are refused, so callers that compare with a range need not handle
  // them.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The options every command accepts besides its own. The set is built once, on the first call.
const std::set<QString>& GlobalOptions() {
  static const std::set<QString> global = {"port",     "usb",     "quiet",   "progress", "log",   "yes",
                                           "help",     "json",    "version", "record",   "station",
                                           "operator", "slot",    "events",  "watch"};
  return global;
}

// Fails on the first option that is neither global nor in allowed, and names it. Valued options
// are checked before flags. RunCommand passes the command's own set from the Commands table.
bool OnlyOptions(const Arguments& arguments, const std::set<QString>& allowed, QString* error) {
  const std::set<QString>& global = GlobalOptions();
  for (const auto& [name, value] : arguments.values)
    if (!global.count(name) && !allowed.count(name)) {
      *error = QStringLiteral("--%1 does not apply here").arg(name);
      return false;
    }
  for (const QString& name : arguments.flags)
    if (!global.count(name) && !allowed.count(name)) {
      *error = QStringLiteral("--%1 does not apply here").arg(name);
      return false;
    }
  return true;
}

// All known option names, value and flag alike, returned as a new set on each call.
std::set<QString> AllOptionNames() {
  std::set<QString> names = kValueOptions;
  names.insert(kFlagOptions.begin(), kFlagOptions.end());
  return names;
}
