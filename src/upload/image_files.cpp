#include "image_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/glb.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/msgbox.h"

namespace {

constexpr int32_t kBlock = 16;
constexpr qsizetype kDataSetMax = 65536;  // two reads of 32,768 bytes
constexpr qsizetype kUserDataMax = 16384;
constexpr char kNoFile[] = "No such file or directory";

uint8_t PairValue(const Text& pair) { return static_cast<uint8_t>(ParseInt("$" + pair) & 0xFF); }

// The data set has always been opened for reading and writing, so a file
// marked read-only (no write permission) is refused like a locked one.
bool WriteProtected(const QString& path, QString* error) {
  const QFileInfo info(path);
  // The mode bits, not only access(): root may write anything.
  const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
  if ((info.permissions() & writeBits) && info.isWritable()) return false;
  if (error) *error = QString::fromLocal8Bit(std::strerror(EACCES));
  return true;
}

// Reads a data file whole and keeps at most max bytes of it.
bool ReadDataFile(const QString& path, qsizetype max, bool needWrite, QByteArray* data,
                  QString* error) {
  if (path.isEmpty()) {  // QFile would name no file at all in its message
    *error = QString::fromLatin1(kNoFile);
    return false;
  }
  if (!ReadWholeFile(path, data, error)) return false;
  if (needWrite && WriteProtected(path, error)) return false;
  data->truncate(max);
  return true;
}

void ReportDataError(const QString& path, const QString& error, UploadFileState& state) {
  ShowInfo(FromQt(error) + "\r" + FromQt(path) + "!!");
  state.Log.append("Error in Data! " + FromQt(path));
  state.UploadError = true;
}

// Glb's message for files that differ only in case.
constexpr int32_t kCaseOnlyMessage = 15;
constexpr char kCaseOnlyText[] = "Mehrere Dateien unterscheiden sich nur in Gro\xDF-/Kleinschreibung:";

// Which of them was meant cannot be told: none is sent.
void ReportAmbiguous(const QString& path, const QStringList& names, UploadFileState& state) {
  Text message = Glb && Glb->StrGlobalmsg ? Glb->StrGlobalmsg->Item(kCaseOnlyMessage) : Text(kCaseOnlyText);
  for (const QString& name : names) message += "\r" + FromQt(name);
  ShowInfo(message + "!!");
  state.Log.append("Error in Data! " + FromQt(path));
  state.UploadError = true;
}

// The file of path ignoring case, or false after reporting an ambiguous name.
bool LookUp(const QString& path, QString* found, UploadFileState& state) {
  const DataFileLookup lookup = FindDataFile(path);
  if (!lookup.ambiguous.isEmpty()) {
    ReportAmbiguous(path, lookup.ambiguous, state);
    return false;
  }
  *found = lookup.path;
  return true;
}

}  // namespace

// ---- naming rules ----

void ApplyStandardDataSet(TGlb& glb) {
  glb.BinFilePath = StandardBinPath(glb.HexFileDir, glb.HexFileName, glb.BinFilePath);
}

// ---- records ----

Text RecordChecksum(const Text& hex) {
  uint8_t sum = 0;
  for (qsizetype i = 0; i < hex.size(); i += 2) sum = static_cast<uint8_t>(sum + PairValue(hex.mid(i, 2)));
  return HexByte(static_cast<uint8_t>(-sum));
}

QByteArray RecordBinary(const Text& line) {
  QByteArray out(1, ':');
  for (qsizetype i = 1; i < line.size(); i += 2) out.append(static_cast<char>(PairValue(line.mid(i, 2))));
  return out;
}

Text DataRecord(int32_t address, const char* data) {
  const auto a = static_cast<uint32_t>(address);
  Text hex = "10" + HexByte(static_cast<uint8_t>(a >> 8)) + HexByte(static_cast<uint8_t>(a)) + "00";
  for (int32_t i = 0; i < kBlock; ++i) hex += HexByte(static_cast<uint8_t>(data[i]));
  return ":" + hex + RecordChecksum(hex);
}

void AppendBlockRecords(UploadList& list, const QByteArray& data, int32_t base) {
  for (qsizetype o = 0; o < data.size(); o += kBlock) {
    QByteArray block = data.mid(o, kBlock);
    block.append(QByteArray(kBlock - block.size(), '\xFF'));
    if (block.count('\xFF') == kBlock) continue;
    list.append(DataRecord(static_cast<int32_t>((base + o) & 0xFFFF), block.constData()));
  }
}

// ---- firmware version ----

bool VersionFromName(const Text& hexFileName, int32_t* version) {
  *version = 100;
  const qsizetype first = hexFileName.indexOf('_');
  if (first < 0) return false;
  const Text a = hexFileName.mid(first + 1, 100);
  const qsizetype second = a.indexOf('_');
  if (second < 0) return false;
  const Text b = a.mid(second + 1);
  // Computed wide: ParseInt may return up to 2^31 - 1.
  const int64_t v = int64_t{ParseInt(a)} * 100 + ParseInt(b);
  *version = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return true;
}

int32_t VersionDigitFromDataSet(const QByteArray& dataSet) {
  Text text;
  for (qsizetype i = 16; i <= 48; ++i) {
    const char c = i < dataSet.size() ? dataSet[i] : '\xFF';
    if (c != '\xFF') text += c;
  }
  if (text.isEmpty()) return 0;
  const qsizetype dot = text.indexOf('.');
  char digit = text[0];
  if (dot >= 0) digit = dot + 1 < text.size() ? text[dot + 1] : '\0';
  return ParseInt(Text(1, digit));
}

int32_t UserDataBase(int32_t version, const Text& hexFileName) {
  return (version >= 103 || hexFileName == kDefaultHexFileName) ? 0xA000 : 0x8000;
}

// ---- loading and merging ----

ImageFiles ImageFilesFromGlb(const TGlb& glb) {
  return {glb.HexFilePath, glb.HexFileName, glb.BinFilePath, glb.UserBinPath, glb.DataDir};
}

UploadList SplitLines(const QByteArray& text) {
  return SplitTextLines(text);
}

// ---- checking the program image ----

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The record's bytes, or nothing when the line is not ":" and hex pairs.
std::optional<QByteArray> RecordBytes(const Text& line) {
  if (line.size() < 3 || line[0] != ':' || (line.size() - 1) % 2 != 0) return std::nullopt;
  QByteArray bytes;
  bytes.reserve((line.size() - 1) / 2);
  for (qsizetype i = 1; i < line.size(); i += 2) {
    const int high = HexValue(line[i]);
    const int low = HexValue(line[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.append(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

// The data length a record type must have; -1 for any.
int FixedLength(int type) {
  switch (type) {
    case 1: return 0;         // end of file
    case 2: case 4: return 2;  // extended segment and linear address
    case 3: case 5: return 4;  // start segment and linear address
    default: return -1;
  }
}

HexFault RecordFault(const Text& line, int* type) {
  const std::optional<QByteArray> bytes = RecordBytes(line);
  // Length, address (2), type and checksum at least.
  if (!bytes || bytes->size() < 5) return HexFault::NotARecord;
  const int length = static_cast<uint8_t>(bytes->at(0));
  if (length != bytes->size() - 5) return HexFault::Length;
  uint8_t sum = 0;
  for (const char b : *bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(b));
  if (sum != 0) return HexFault::Checksum;
  *type = static_cast<uint8_t>(bytes->at(3));
  if (*type > 5) return HexFault::Type;
  if (FixedLength(*type) >= 0 && length != FixedLength(*type)) return HexFault::Length;
  return HexFault::None;
}

}  // namespace

HexCheck CheckProgramImage(const UploadList& lines) {
  int32_t endLine = 0;
  int32_t lastLine = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (!HasText(lines[i])) continue;
    const auto number = static_cast<int32_t>(std::min<qsizetype>(i + 1, INT32_MAX));
    if (endLine > 0) return {HexFault::AfterEnd, number};
    int type = -1;
    const HexFault fault = RecordFault(lines[i], &type);
    if (fault != HexFault::None) return {fault, number};
    if (type == 1) endLine = number;
    lastLine = number;
  }
  if (endLine == 0) {
    const auto last = static_cast<int32_t>(std::min<qsizetype>(lines.size(), INT32_MAX));
    return {HexFault::NoEndRecord, std::max({last, lastLine, 1})};
  }
  return {};
}

Text ImageCheckTexts::Of(HexFault fault) const {
  switch (fault) {
    case HexFault::NotARecord: return NotARecord;
    case HexFault::Length: return Length;
    case HexFault::Checksum: return Checksum;
    case HexFault::Type: return Type;
    case HexFault::NoEndRecord: return NoEndRecord;
    case HexFault::AfterEnd: return AfterEnd;
    case HexFault::None: break;
  }
  return {};
}

bool LoadProgramImage(const QString& hexFilePath, UploadList& list, UploadFileState& state,
                      const ImageCheckTexts& texts) {
  QByteArray content;
  QString error;
  if (hexFilePath.isEmpty()) error = QString::fromLatin1(kNoFile);
  if (!error.isEmpty() || !ReadWholeFile(hexFilePath, &content, &error)) {
    ShowInfo(FromQt(error) + "\r" + FromQt(hexFilePath) + "!!");
    state.Log.append("Error in data! " + FromQt(hexFilePath));
    state.UploadError = true;
    return false;
  }
  UploadList lines = SplitLines(content);
  const HexCheck check = CheckProgramImage(lines);
  if (check.fault != HexFault::None) {
    const Text where = texts.Line + " " + Text::number(check.line) + ": " + texts.Of(check.fault);
    ShowInfo(FromQt(hexFilePath) + "\r" + where + "!!");
    state.Log.append("Error in data! " + FromQt(hexFilePath) + ", " + where);
    state.UploadError = true;
    return false;
  }
  list = std::move(lines);
  return true;
}

bool AppendDataRecords(UploadList& list, const ImageFiles& files, UploadFileState& state) {
  UploadList merged = list;
  // The program image's end record; blank lines after it would otherwise
  // leave it in the middle, where the bootloader would stop.
  while (!merged.isEmpty() && !HasText(merged.last())) merged.removeLast();
  if (!merged.isEmpty()) merged.removeLast();

  const Text hexName = FromQt(files.HexFileName);
  int32_t version = 100;
  const bool versionInName = VersionFromName(hexName, &version);

  QString binPath;
  if (!LookUp(files.BinFilePath, &binPath, state)) return false;
  QByteArray dataSet;
  QString error;
  if (!ReadDataFile(binPath, kDataSetMax, true, &dataSet, &error)) {
    ReportDataError(binPath, error, state);
    return false;
  }
  if (!versionInName) version += VersionDigitFromDataSet(dataSet);
  AppendBlockRecords(merged, dataSet, 0);

  QString userPath;
  if (!LookUp(files.UserBinPath, &userPath, state)) return false;
  if (QFileInfo::exists(userPath)) {
    QByteArray userData;
    if (!ReadDataFile(userPath, kUserDataMax, false, &userData, &error)) {
      ReportDataError(userPath, error, state);
      return false;
    }
    AppendBlockRecords(merged, userData, UserDataBase(version, hexName));
  }
  merged.append(kEndRecord);

  Text check;
  for (const Text& line : merged) check += line + "\r\n";
  const QString checkPath = files.DataDir + kCheckFileName;
  if (!WriteWholeFile(checkPath, check, &error)) {
    ShowError(FromQt(error) + "\r" + FromQt(checkPath));
    state.UploadError = true;
    return false;
  }
  list = std::move(merged);
  return true;
}

bool AppendDataRecords(UploadList& list, UploadFileState& state) {
  if (!Glb) {
    state.UploadError = true;
    return false;
  }
  return AppendDataRecords(list, ImageFilesFromGlb(*Glb), state);
}
