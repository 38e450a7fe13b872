#pragma once
// The firmware file set and its merge into one upload list: program image
// (Intel HEX text), data set (raw bytes), optional user data image (the saved
// printer text memory). The program image lines are sent as they stand, but
// only an image every Intel-HEX reader takes is sent at all: a bootloader
// fed a cut-off or damaged image is left waiting and must be recovered with
// an emergency upload.
#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "link/firmware_names.h"
#include "util/text.h"

class TGlb;

// The lines sent to the bootloader, in order.
using UploadList = QList<Text>;

inline constexpr char kCheckFileName[] = "check.h20";
inline constexpr char kEndRecord[] = ":00000001FF";

// ---- naming rules ----

// The names themselves: link/firmware_names.h.

// Applies the standard rule (StandardBinPath) to Glb->BinFilePath.
void ApplyStandardDataSet(TGlb& glb);

// ---- records ----

// Intel-HEX checksum of a record given as its hex digits without ":": the two's
// complement of the sum of its pairs, as two upper-case digits. Pairs are read
// leniently (ParseInt of "$" + pair); an odd last digit counts on its own.
Text RecordChecksum(const Text& hex);

// The bytes sent for a record line: ":" followed by one byte per pair of
// characters from the second character on (same lenient reading). Nothing is
// validated: an unusual line is sent as it stands and the bootloader judges it.
QByteArray RecordBinary(const Text& line);

// ":10" + address (4 digits) + "00" + 16 bytes + checksum. data must hold 16 bytes.
Text DataRecord(int32_t address, const char* data);

// Appends one record per 16-byte block of data (a last partial block is
// padded with 0xFF), addresses from base (modulo 65,536); blocks that are all
// 0xFF are left out.
void AppendBlockRecords(UploadList& list, const QByteArray& data, int32_t base);

// ---- firmware version and user data base address ----

// major * 100 + minor from a name such as orx720nt_1_05.h20. Returns false
// (version 100) when the name holds fewer than two "_".
bool VersionFromName(const Text& hexFileName, int32_t* version);
// The digit after the first "." of the version text stored at offsets 16..48
// of the data set (0xFF bytes left out); 0 when there is none.
int32_t VersionDigitFromDataSet(const QByteArray& dataSet);
// 0xA000 for version 103 and up or for the name "orx720nt.h20" exactly, else 0x8000.
int32_t UserDataBase(int32_t version, const Text& hexFileName);

// ---- checking the program image ----

enum class HexFault {
  None,
  NotARecord,   // not ":" followed by pairs of hex digits
  Length,       // the length byte does not match the record (or its type)
  Checksum,     // the record's bytes do not add up to 0
  Type,         // a record type other than 00..05
  NoEndRecord,  // the last record is not an end record (a copy cut off)
  AfterEnd,     // a record after the end record
};
struct HexCheck {
  HexFault fault = HexFault::None;
  int32_t line = 0;  // 1-based line of the file; for NoEndRecord its last line
};
// Checks the lines of a program image: every line that holds a non-blank
// character is a record, digits of either case; the last one, and only it,
// is the end record.
HexCheck CheckProgramImage(const UploadList& lines);

// The texts of the check's message (the upload window's table may replace them).
struct ImageCheckTexts {
  Text Line = "Zeile";
  Text NotARecord = "kein Intel-HEX-Satz";
  Text Length = "L\xE4ngenangabe falsch";
  Text Checksum = "Pr\xFC" "fsumme falsch";
  Text Type = "unbekannter Satztyp";
  Text NoEndRecord = "Endesatz fehlt (Datei unvollst\xE4ndig)";
  Text AfterEnd = "Satz nach dem Endesatz";
  Text Of(HexFault fault) const;
};

// ---- loading and merging ----

// The paths the file steps use; filled from Glb by ImageFilesFromGlb().
struct ImageFiles {
  QString HexFilePath;
  QString HexFileName;
  QString BinFilePath;
  QString UserBinPath;
  QString DataDir;  // with a trailing separator; the check file goes here
};
ImageFiles ImageFilesFromGlb(const TGlb& glb);

// What the file steps report to the upload window. UploadError is set by any
// file error and stays set (the caller clears it before each preparation);
// while it is set nothing may be sent. Log holds lines for the window's log.
struct UploadFileState {
  bool UploadError = false;
  QList<Text> Log;
};

// Splits text into lines ended by CR LF, LF or CR; a last line without an
// ending counts, an ending at the very end adds no empty line.
UploadList SplitLines(const QByteArray& text);

// Loads the program image as lines, unchanged (blank ones included), and
// checks it. On failure: an information box naming the file (the system's
// message + CR + path + "!!", or path + CR + "Zeile" n + ": " + the fault +
// "!!"), the log line "Error in data! " + path (and the line and fault),
// UploadError set, list left as it was.
bool LoadProgramImage(const QString& hexFilePath, UploadList& list, UploadFileState& state,
                      const ImageCheckTexts& texts = {});

// Merges data set and user data image into list (which holds the program image
// lines: its end record, with any blank lines after it, is replaced by the
// data records and a new end record) and writes DataDir + "check.h20". Both
// data files are found ignoring case (FindDataFile); an ambiguous one shows
// the names and fails like a data file error.
// A data file error shows the information box (system's message + "\r" + path
// + "!!"), adds "Error in Data! " + path to the log and sets UploadError; a
// check file that cannot be written shows an error box and sets UploadError.
// On any failure the list is left as it was and no check file is written.
bool AppendDataRecords(UploadList& list, const ImageFiles& files, UploadFileState& state);
bool AppendDataRecords(UploadList& list, UploadFileState& state);  // paths from Glb
