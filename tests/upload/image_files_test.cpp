/*
 * Exercises the upload side's handling of firmware images and their data files through free
 * functions from the upload and util headers. Name helpers derive a stem, companion .bin paths and
 * region candidates from a hex file name, and record helpers compute Intel HEX checksums and byte
 * forms. Loading splits a file into lines and refuses it when the structural check reports a fault
 * with its 1-based line. The merge tests feed data set and user image binaries to
 * AppendDataRecords, which replaces the image's last line with 16-byte data records and an end
 * record and writes a check file. Message boxes are captured through Boxes, so each case clears
 * them first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "test_support.h"
#include "upload/image_files.h"
#include "util/files.h"
#include "util/helpers.h"

namespace {

// Fixture content of n equal bytes; filled with '\xFF' it gives blocks the merge leaves out.
QByteArray Bytes(qsizetype n, char value) { return QByteArray(n, value); }

// Writes a fixture file whole; a failed ASSERT here returns only from this helper, so the calling
// test keeps running and fails later at its own checks.
void WriteFixture(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(data), data.size());
}

QByteArray ReadFixture(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as "<missing>" rather than as empty, so a comparison
  // against expected contents, even empty ones, fails visibly.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ---- naming rules ----

TEST(ImageNames, StemCompanionsAndStandardDataSet) {
  // One row per name: the expected stem, the two companion paths and the path StandardBinPath
  // gives.
  struct Case {
    QString name, stem, bin, user, standard;
  };
  // The directory keeps its trailing slash, and the expected paths show it is joined to the file
  // names as it stands.
  const QString d = "/fw/";
  // The stem ends at the first dot, so "a.b.h20" gives "a", and keeps its case in the companions.
  // Here the plain name with extension .h20, in either case, gives the upper-case "_ESTD" path,
  // while a versioned stem or the .HEX extension keeps its own spelling. A name without any dot
  // yields an empty stem and makes StandardBinPath return its third argument.
  const std::vector<Case> cases = {
      {"orx720nt.h20", "orx720nt", "/fw/orx720nt.bin", "/fw/Userorx720nt.bin", "/fw/ORX720NT_ESTD.bin"},
      {"ORX720NT.H20", "ORX720NT", "/fw/ORX720NT.bin", "/fw/UserORX720NT.bin", "/fw/ORX720NT_ESTD.bin"},
      {"orx720nt_1_05.h20", "orx720nt_1_05", "/fw/orx720nt_1_05.bin", "/fw/Userorx720nt_1_05.bin",
       "/fw/orx720nt_1_05_ESTD.bin"},
      {"orx720nt.HEX", "orx720nt", "/fw/orx720nt.bin", "/fw/Userorx720nt.bin", "/fw/orx720nt_ESTD.bin"},
      {"a.b.h20", "a", "/fw/a.bin", "/fw/Usera.bin", "/fw/a_ESTD.bin"},
      {".h20", "", "/fw/.bin", "/fw/User.bin", "/fw/_ESTD.bin"},
      {"orx720nt", "", "/fw/.bin", "/fw/User.bin", "/fw/alt.bin"},  // no "." keeps BinFilePath
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(HexStem(c.name), c.stem);
    const CompanionPaths p = CompanionPathsFor(d, c.name);
    EXPECT_EQ(p.BinFilePath, c.bin);
    EXPECT_EQ(p.UserBinPath, c.user);
    EXPECT_EQ(StandardBinPath(d, c.name, "/fw/alt.bin"), c.standard);
  }
}

TEST(ImageNames, RegionCandidates) {
  struct Case {
    QString file, hex;
    bool candidate;
  };
  // A candidate must end in ".bin" and start with the hex file's stem, both ignoring case; a name
  // one letter short of the stem, a trailing ".bak" or a stem of another version is refused. A hex
  // name without a dot still refuses a file that has another letter before the prefix.
  const std::vector<Case> cases = {
      {"orx720nt_de.bin", "orx720nt.h20", true},
      {"ORX720NT_GB.BIN", "orx720nt.h20", true},  // both tests ignore case
      {"orx720nt.bin", "orx720nt.h20", true},
      {"other.bin", "orx720nt.h20", false},
      {"orx720nt_de.bin.bak", "orx720nt.h20", false},
      {"orx720n.bin", "orx720nt.h20", false},
      {"orx720nt_1_05_de.bin", "orx720nt_1_05.h20", true},
      {"orx720nt_de.bin", "orx720nt_1_05.h20", false},  // stem must match
      {"orx720nt_de.bin", "orx720nt", true},            // empty stem: any *.bin
      {"xorx720nt.bin", "orx720nt", false},             // still must begin with ORX720NT
      {"orx720nt", "orx720nt.h20", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsRegionCandidate(c.file, c.hex), c.candidate) << c.file.toStdString() << " / "
                                                           << c.hex.toStdString();

  TempDir dir;
  // The listing must skip the hex file itself and names that do not start with the stem, while the
  // folder made below shows entries are not limited to regular files.
  for (const char* name : {"orx720nt_de.bin", "ORX720NT_GB.BIN", "other.bin", "orx720nt.h20", ".orx720nt_h.bin"})
    WriteFixture(dir.File(name), "x");
  ASSERT_TRUE(QDir(dir.Path()).mkdir("orx720nt_ordner.bin"));  // a folder is listed, too
  // The expected order ignores case, so _de comes before _GB.
  EXPECT_EQ(RegionCandidates(dir.Path() + "/", "orx720nt.h20"),
            (QStringList{"orx720nt_de.bin", "ORX720NT_GB.BIN", "orx720nt_ordner.bin"}));
  // A directory that does not exist yields an empty list rather than an error.
  EXPECT_TRUE(RegionCandidates(dir.File("fehlt/"), "orx720nt.h20").isEmpty());
}

// ---- records ----

TEST(ImageRecords, ChecksumOfKnownAndMalformedRecords) {
  // RecordChecksum adds the hex digit pairs as bytes and returns the two's complement of the low
  // byte as two upper-case digits; e.g. "020000040800" sums to 0x0E, giving F2. A lone last digit
  // counts as its own value, a pair starting with a non-hex character counts 0, and "1G" reads
  // only its leading 1, giving FF.
  const std::vector<std::pair<Text, Text>> cases = {
      {"10010000214601360121470136007EFE09D21901", "40"},
      {"100110002146017E17C20001FF5F16002148011928", "00"},  // with its own checksum the sum is 0
      {"00000001", "FF"},
      {"020000040800", "F2"},
      {"10000000" + Text(33, '0'), "F0"},  // odd: last digit "0" alone
      {"0100000001", "FE"},
      {"01000000011", "FD"},  // odd last digit 1 counts as 1
      {"ff", "01"},           // lower case reads as hex
      {"G1", "00"},           // not hex: 0
      {"1G", "FF"},           // leading digit only
      {"", "00"},
  };
  for (const auto& [hex, sum] : cases) EXPECT_EQ(RecordChecksum(hex), sum) << hex.toStdString();
}

TEST(ImageRecords, BinaryFormOfLines) {
  // RecordBinary turns the first character into ':' whatever it was and each following digit pair
  // into one byte, parsed like the checksum: a lone last digit becomes a byte of its own value,
  // "G1" and "Z0" give 0 and "1G" gives 1. The record's byte count does not trim the output, and
  // an empty line still yields the colon.
  const std::vector<std::pair<Text, QByteArray>> cases = {
      {":00000001FF", QByteArray::fromHex("3A00000001FF")},
      {":0400000300003800C1", QByteArray::fromHex("3A0400000300003800C1")},
      {":01000000AABBCC", QByteArray::fromHex("3A01000000AABBCC")},  // longer than its count
      {":123", QByteArray::fromHex("3A1203")},                       // odd: one-digit value
      {":G1Z0", QByteArray::fromHex("3A0000")},                      // not hex
      {":1GA", QByteArray::fromHex("3A010A")},
      {"X10", QByteArray::fromHex("3A10")},  // the first character is always sent as ":"
      {":", QByteArray(":")},
      {"", QByteArray(":")},
  };
  for (const auto& [line, binary] : cases) EXPECT_EQ(RecordBinary(line), binary) << line.toStdString();

  // DataRecord(address, bytes) writes a 16-byte data record. Worked sum: 0x10 + 0xA0 + 0x10 + 0x00
  // + 16 × 0x5A = 0x660, low byte 0x60, so the checksum is 0xA0.
  const Text record = DataRecord(0xA010, Bytes(16, '\x5A').constData());
  EXPECT_EQ(record, ":10A01000" + Text(32, 'x').replace("xx", "5A") + "A0");
  // 22 bytes: the colon, four header bytes, sixteen data bytes and the checksum.
  EXPECT_EQ(RecordBinary(record).size(), 22);
}

// ---- loading ----

TEST(ImageLoading, LineEnds) {
  // CR LF, LF and a lone CR each end a line; "\r\r\n" is a CR then a CR LF, giving one blank line,
  // while "\n\r" is two ends. A final line end adds no empty entry, but "\n" alone yields one
  // empty line and empty content yields none.
  const std::vector<std::pair<QByteArray, UploadList>> cases = {
      {":A\r\n:B\r\n", {":A", ":B"}},
      {":A\n:B\n", {":A", ":B"}},
      {":A\r:B\r", {":A", ":B"}},
      {":A\r\n\r\n:B", {":A", "", ":B"}},  // blank lines stay, a last line without end counts
      {":A\r\r\n:B\n\r:C", {":A", "", ":B", "", ":C"}},
      {"\n", {""}},
      {"", {}},
  };
  for (const auto& [content, lines] : cases) EXPECT_EQ(SplitLines(content), lines) << content.toStdString();

  // A well-formed image is loaded line by line, as it stands, whatever its line ends.
  TempDir dir;
  // The same file is rewritten for each line-end style, with a blank line between the two records.
  for (const QByteArray end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
    WriteFixture(dir.File("p.h20"), ":020000040000fa" + end + end + ":00000001FF" + end);
    // The list starts non-empty to show that a successful load replaces its contents.
    UploadList list = {"alt"};
    UploadFileState state;
    EXPECT_TRUE(LoadProgramImage(dir.File("p.h20"), list, state));
    // Lower-case hex and the blank line come back unchanged; only the line ends are removed.
    EXPECT_EQ(list, (UploadList{":020000040000fa", "", ":00000001FF"}));
    EXPECT_FALSE(state.UploadError);
    EXPECT_TRUE(state.Log.isEmpty());
  }
}

TEST(ImageLoading, MissingProgramImage) {
  Boxes::Clear();
  TempDir dir;
  for (const QString& path : {dir.File("fehlt.h20"), QString()}) {
    // Cleared per iteration so the size check below counts only this path's box.
    Boxes::Clear();
    UploadList list = {"alt"};
    UploadFileState state;
    EXPECT_FALSE(LoadProgramImage(path, list, state));
    EXPECT_TRUE(state.UploadError);
    // A failed load leaves the caller's list untouched.
    EXPECT_EQ(list, UploadList{"alt"});
    EXPECT_EQ(state.Log, QList<Text>{"Error in data! " + FromQt(path)});
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
    // The system's message, then the file.
    EXPECT_TRUE(Boxes::Shown()[0].message.endsWith("\r" + FromQt(path) + "!!"));
    EXPECT_GT(Boxes::Shown()[0].message.indexOf('\r'), 0);
  }
}

// ---- the program image check ----

// A record with a correct length and checksum.
Text Record(int type, int address, const QByteArray& data) {
  // The header is the data length, the 16-bit address high byte first, and the type, each as two
  // hex digits; address bits above 0xFFFF are lost through the casts.
  Text hex = HexByte(static_cast<uint8_t>(data.size())) + HexByte(static_cast<uint8_t>(address >> 8)) +
             HexByte(static_cast<uint8_t>(address)) + HexByte(static_cast<uint8_t>(type));
  for (const char b : data) hex += HexByte(static_cast<uint8_t>(b));
  // The checksum covers the header and data digits only, without the colon.
  return ":" + hex + RecordChecksum(hex);
}

// An image as release tools write it: 32-byte records, extended and start
// address records, a blank line.
UploadList ReleaseImage() {
  QByteArray code(32, '\0');
  // 32 distinct byte values (3, 8, 13, ...), so a changed digit always changes the data.
  for (int i = 0; i < 32; ++i) code[i] = static_cast<char>(i * 5 + 3);
  return {Record(4, 0, QByteArray::fromHex("0000")), Record(2, 0, QByteArray::fromHex("1000")),
          Record(0, 0x0100, code), Record(0, 0x0120, code.left(7)), "",
          Record(3, 0, QByteArray::fromHex("12345678")), Record(5, 0, QByteArray::fromHex("00000100")),
          kEndRecord};
}

TEST(ImageCheck, WellFormedImagesPass) {
  UploadList lower;
  for (const Text& line : ReleaseImage()) lower.append(line.toLower());
  UploadList blanks = ReleaseImage();
  // A line of blanks inside the image and an empty last line are accepted, while blanks around a
  // record are refused in the next test.
  blanks.insert(2, "   ");
  blanks.append("");
  // The end record alone is the smallest image that passes.
  for (const UploadList& image : {ReleaseImage(), lower, blanks, UploadList{kEndRecord}}) {
    const HexCheck check = CheckProgramImage(image);
    EXPECT_EQ(check.fault, HexFault::None) << image.join('|').toStdString() << " line " << check.line;
  }
}

TEST(ImageCheck, DamagedImagesAreRefusedAtTheirLine) {
  auto with = [](int index, const Text& line) {
    UploadList image = ReleaseImage();
    image[index] = line;
    return image;
  };
  const Text code = ReleaseImage()[2];
  Text digit = code;
  // Character 12 falls in the second data byte, as data digits start at 9, so only the checksum no
  // longer fits.
  digit[12] = digit[12] == '0' ? '1' : '0';  // one data digit changed
  // line is 1-based; for NoEndRecord it is the count of lines, and 1 for an empty image. An odd
  // digit count, a missing colon, blanks around the record, a non-hex letter or fewer digits than
  // a header read as NotARecord, while an even but short record or a length byte that disagrees
  // with the data is a Length fault; cutting at 17 characters leaves 16 digits and so lands in
  // Length.
  const struct {
    const char* what;
    UploadList image;
    HexFault fault;
    int32_t line;
  } cases[] = {
      {"cut off in a record", ReleaseImage().mid(0, 3) + UploadList{code.left(26)}, HexFault::NotARecord, 4},
      {"cut off at a record's end", ReleaseImage().mid(0, 4), HexFault::NoEndRecord, 4},
      {"cut off after a blank line", ReleaseImage().mid(0, 5), HexFault::NoEndRecord, 5},
      {"cut off by an even number of digits", with(3, ReleaseImage()[3].left(17)), HexFault::Length, 4},
      {"a changed digit", with(2, digit), HexFault::Checksum, 3},
      {"a wrong length byte", with(3, Record(0, 0x120, QByteArray(7, '\1')).replace(1, 2, "08")),
       HexFault::Length, 4},
      {"record type 06", with(1, Record(6, 0, QByteArray::fromHex("1000"))), HexFault::Type, 2},
      {"an end record with data", with(7, Record(1, 0, QByteArray(1, '\0'))), HexFault::Length, 8},
      {"an address record of the wrong length", with(0, Record(4, 0, QByteArray(3, '\0'))), HexFault::Length, 1},
      {"no colon", with(1, ReleaseImage()[1].mid(1)), HexFault::NotARecord, 2},
      {"a letter that is no digit", with(2, Text(code).replace(9, 1, "G")), HexFault::NotARecord, 3},
      {"a blank before the colon", with(1, " " + ReleaseImage()[1]), HexFault::NotARecord, 2},
      {"a trailing blank", with(1, ReleaseImage()[1] + " "), HexFault::NotARecord, 2},
      {"too short for a record", with(1, ":00"), HexFault::NotARecord, 2},
      {"a record after the end record", ReleaseImage() + UploadList{code}, HexFault::AfterEnd, 9},
      {"no end record at all", UploadList{code}, HexFault::NoEndRecord, 1},
      {"an empty file", UploadList{}, HexFault::NoEndRecord, 1},
  };
  for (const auto& c : cases) {
    const HexCheck check = CheckProgramImage(c.image);
    EXPECT_EQ(check.fault, c.fault) << c.what;
    EXPECT_EQ(check.line, c.line) << c.what;
  }
}

TEST(ImageCheck, ADamagedImageIsNamedWithItsLine) {
  TempDir dir;
  const QString path = dir.File("orx720nt.h20");
  UploadList image = ReleaseImage();
  image[2][12] = image[2][12] == '0' ? '1' : '0';
  Text content;
  for (const Text& line : image) content += line + "\r\n";
  WriteFixture(path, content);
  Boxes::Clear();
  UploadList list = {"alt"};
  UploadFileState state;
  EXPECT_FALSE(LoadProgramImage(path, list, state));
  EXPECT_TRUE(state.UploadError);
  EXPECT_EQ(list, UploadList{"alt"});
  // The literal is split so the \xFC escape stops there; otherwise the following 'f' would be read
  // as a further hex digit of the escape.
  const Text where = "Zeile 3: Pr\xFC" "fsumme falsch";
  // On a check fault the log and the box add the line and fault text after the path, whereas the
  // missing-file case puts the system message first.
  EXPECT_EQ(state.Log, QList<Text>{"Error in data! " + FromQt(path) + ", " + where});
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Info);
  EXPECT_EQ(Boxes::Shown()[0].message, FromQt(path) + "\r" + where + "!!");

  // The window's table may give the texts in another language.
  ImageCheckTexts english;
  english.Line = "Line";
  english.Checksum = "wrong checksum";
  Boxes::Clear();
  EXPECT_FALSE(LoadProgramImage(path, list, state, english));
  EXPECT_EQ(Boxes::Shown()[0].message, FromQt(path) + "\rLine 3: wrong checksum!!");
}

// ---- merge ----

class MergeTest : public ::testing::Test {
 protected:
  // Each test gets its own temp folder with a "Daten" subfolder as DataDir, held with its trailing
  // slash, and the companion files in the folder's root.
  void SetUp() override {
    Boxes::Clear();
    ASSERT_TRUE(QDir(dir_.Path()).mkdir("Daten"));
    files_.HexFileName = "orx720nt.h20";
    files_.HexFilePath = dir_.File("orx720nt.h20");
    files_.BinFilePath = dir_.File("orx720nt.bin");
    files_.UserBinPath = dir_.File("Userorx720nt.bin");
    files_.DataDir = dir_.File("Daten/");
  }
  // Resets the hook so a test that set it cannot leak write faults into later tests.
  void TearDown() override { SetWriteFaultHook({}); }

  // The merge writes its check file into DataDir under this fixed name.
  QString CheckPath() const { return files_.DataDir + "check.h20"; }
  // Records that follow the program image lines (image's last line removed).
  UploadList Merge(bool expectOk = true) {
    // Each call starts from a fresh copy of image_, so repeated merges in one test do not pile up
    // records.
    list_ = image_;
    EXPECT_EQ(AppendDataRecords(list_, files_, state_), expectOk);
    // On success returns the records that replaced the image's last line; on failure the whole
    // list, which should then equal image_.
    return expectOk ? list_.mid(image_.size() - 1) : list_;
  }

  TempDir dir_;
  ImageFiles files_;
  // The third line is arbitrary text in the last line's place; the expected results show it does
  // not survive the merge.
  UploadList image_ = {":020000040000FA", ":10000000000102030405060708090A0B0C0D0E0F78", "beliebig"};
  UploadList list_;
  UploadFileState state_;
};

TEST_F(MergeTest, TwentyZeroBytesAndCheckFile) {
  WriteFixture(files_.BinFilePath, Bytes(20, '\0'));
  const UploadList added = Merge();
  // The 4-byte block is padded with 0xFF to 16 bytes; its checksum is 0x10 + 0x10 + 12 × 0xFF =
  // 0xC14, low byte 0x14, so 0xEC. The full zero block gives 0x100 - 0x10 = 0xF0.
  const UploadList expected = {":10000000" + Text(32, '0') + "F0",
                               ":10001000" + Text("00000000") + Text(24, 'F') + "EC", ":00000001FF"};
  EXPECT_EQ(added, expected);
  EXPECT_EQ(list_.mid(0, 2), image_.mid(0, 2));
  // The two kept image lines, two data records and the end record.
  EXPECT_EQ(list_.size(), 5);
  Text check;
  // The check file holds the whole merged list, each line ended with CR LF.
  for (const Text& line : list_) check += line + "\r\n";
  EXPECT_EQ(ReadFixture(CheckPath()), check);
  EXPECT_FALSE(state_.UploadError);
  EXPECT_TRUE(state_.Log.isEmpty());
  EXPECT_TRUE(Boxes::Shown().empty());
}

TEST_F(MergeTest, BlankLinesAfterTheEndRecordGoWithIt) {
  WriteFixture(files_.BinFilePath, Bytes(16, '\0'));
  image_ = {":020000040000FA", ":00000001FF", "", "  "};
  list_ = image_;
  ASSERT_TRUE(AppendDataRecords(list_, files_, state_));
  // The data record goes before the end record and the blank lines after it are dropped.
  EXPECT_EQ(list_, (UploadList{":020000040000FA", ":10000000" + Text(32, '0') + "F0", ":00000001FF"}));
}

TEST_F(MergeTest, AllFFBlocksAreLeftOut) {
  WriteFixture(files_.BinFilePath, Bytes(64, '\xFF'));
  // Four blocks of 0xFF send nothing, leaving only the end record.
  EXPECT_EQ(Merge(), UploadList{":00000001FF"});

  QByteArray data = Bytes(40, '\xFF');
  // Offset 0x1F is the last byte of the second block, at address 0x0010.
  data[0x1F] = 0x00;  // only the second block holds data; the partial third is all 0xFF
  WriteFixture(files_.BinFilePath, data);
  const UploadList added = Merge();
  ASSERT_EQ(added.size(), 2);
  EXPECT_TRUE(added[0].startsWith(":10001000" + Text(30, 'F') + "00")) << added[0].toStdString();

  // An empty program image and an empty data set still give a valid end.
  image_.clear();
  WriteFixture(files_.BinFilePath, QByteArray());
  // An empty image and an empty data set still produce the end record.
  EXPECT_EQ(Merge(), UploadList{":00000001FF"});
  EXPECT_EQ(list_, UploadList{":00000001FF"});
}

TEST_F(MergeTest, UserDataBaseByVersion) {
  struct Case {
    QString name;
    QByteArray versionText;  // stored at offset 16 of the data set
    int32_t base;
  };
  // The user image's base is 0x8000 or 0xA000, and the rows show versions from 1.3 up take 0xA000.
  // A name with "_major_minor" decides by itself, the lower-case default name always gives 0xA000,
  // and any other name falls back to the text at offset 16 of the data set, where 0xFF bytes are
  // skipped and a missing or non-digit part after the dot counts as 0.
  const std::vector<Case> cases = {
      {"orx720nt_1_02.h20", "V1.9", 0x8000},  // the name wins over the data set text
      {"orx720nt_1_03.h20", "V1.0", 0xA000},
      {"orx720nt_2_00.h20", "", 0xA000},
      {"orx720nt.h20", "V1.0", 0xA000},       // the default name always
      {"ORX720NT.H20", "V1.2", 0x8000},       // not the default name: the text counts
      {"ORX720NT.H20", "V1.4", 0xA000},
      {"orx720nt_105.h20", "V1.2", 0x8000},   // one "_": the text, not the name
      {"orx720nt_105.h20", "V1.3", 0xA000},
      {"ORX720NT.H20", "3", 0xA000},          // no ".": its first character
      {"ORX720NT.H20", "V1.", 0x8000},        // "." last: adds 0
      {"ORX720NT.H20", "\xFF\xFF" "1.\xFF" "5", 0xA000},  // 0xFF bytes are left out
      {"ORX720NT.H20", "V1.x", 0x8000},
  };
  QByteArray user = Bytes(32, '\xFF');
  // Offset 20 lies in the second 16-byte block, so the user image yields one record at base + 0x10
  // with 0x42 as its fifth data byte.
  user[20] = 0x42;  // one record, at base + 0x10
  WriteFixture(files_.UserBinPath, user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString() + " " + c.versionText.toStdString());
    QByteArray dataSet = Bytes(64, '\xFF');
    // With an empty text the data set is all 0xFF and gives no records, leaving the user and end
    // records; hence at least two lines.
    dataSet.replace(16, c.versionText.size(), c.versionText);
    WriteFixture(files_.BinFilePath, dataSet);
    files_.HexFileName = c.name;
    const UploadList added = Merge();
    ASSERT_FALSE(added.isEmpty());
    ASSERT_GE(added.size(), 2);
    const Text userRecord = added[added.size() - 2];
    // Characters 3 to 6 are the address, e.g. "A010" for base 0xA000; character 17 is the fifth
    // data byte, after the colon and eight header digits.
    EXPECT_EQ(userRecord.mid(3, 4), QByteArray::number(c.base + 0x10, 16).toUpper());
    EXPECT_EQ(userRecord.mid(17, 2), "42");
  }
}

TEST_F(MergeTest, SizeLimits) {
  // Data set: at most 65,536 bytes, offsets up to 0xFFF0. User data: cut at 16,384 bytes.
  WriteFixture(files_.BinFilePath, Bytes(65536 + 32, '\x11'));
  // The user image is cut after 16,384 bytes: 1024 records from 0xA000 to 0xDFF0, the base coming
  // from the default name.
  WriteFixture(files_.UserBinPath, Bytes(16384 + 48, '\x22'));
  const UploadList added = Merge();
  ASSERT_EQ(added.size(), 4096 + 1024 + 1);
  EXPECT_TRUE(added[0].startsWith(":10000000"));
  EXPECT_TRUE(added[4095].startsWith(":10FFF000"));
  EXPECT_TRUE(added[4096].startsWith(":10A00000"));
  EXPECT_TRUE(added[4096 + 1023].startsWith(":10DFF000"));
  EXPECT_EQ(added.last(), ":00000001FF");
  for (const Text& line : added.mid(0, added.size() - 1))
    EXPECT_EQ(RecordChecksum(line.mid(1, 40)), line.mid(41)) << line.toStdString();
}

TEST_F(MergeTest, MissingUserDataIsNoError) {
  WriteFixture(files_.BinFilePath, Bytes(16, '\x01'));
  // A missing user image and an empty user path both give just the data record and the end record.
  files_.UserBinPath = dir_.File("fehlt.bin");
  EXPECT_EQ(Merge().size(), 2);
  files_.UserBinPath.clear();
  EXPECT_EQ(Merge().size(), 2);
  EXPECT_TRUE(Boxes::Shown().empty());
  EXPECT_FALSE(state_.UploadError);
}

TEST_F(MergeTest, DataFileErrors) {
  const QString readOnly = dir_.File("schreibgeschuetzt.bin");
  WriteFixture(readOnly, Bytes(16, '\x01'));
  // Read permission only: as data set this file is refused, while the end of the test accepts it
  // as user image.
  ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadUser));
  ASSERT_TRUE(QDir(dir_.Path()).mkdir("ordner.bin"));
  const QString good = dir_.File("gut.bin");
  WriteFixture(good, Bytes(16, '\x01'));
  const QByteArray oldCheck = "alte Pruefdatei\r\n";

  struct Case {
    QString bin, user, failing;
  };
  // Each row gives the data set path, the user path and the path the error must name.
  const std::vector<Case> cases = {
      {dir_.File("fehlt.bin"), QString(), dir_.File("fehlt.bin")},
      {readOnly, QString(), readOnly},
      {dir_.File("ordner.bin"), QString(), dir_.File("ordner.bin")},
      {QString(), QString(), QString()},
      {good, dir_.File("ordner.bin"), dir_.File("ordner.bin")},  // user data exists but cannot be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing.toStdString());
    Boxes::Clear();
    state_ = {};
    // An old check file is put in place each time to show that a failed merge leaves it as it was.
    WriteFixture(CheckPath(), oldCheck);
    files_.BinFilePath = c.bin;
    files_.UserBinPath = c.user;
    EXPECT_EQ(Merge(false), image_);
    EXPECT_TRUE(state_.UploadError);
    EXPECT_EQ(state_.Log, QList<Text>{"Error in Data! " + FromQt(c.failing)});
    ASSERT_EQ(Boxes::Shown().size(), 1u);
    const BoxRequest& box = Boxes::Shown()[0];
    EXPECT_EQ(box.kind, BoxKind::Info);
    EXPECT_TRUE(box.message.endsWith("\r" + FromQt(c.failing) + "!!")) << box.message.toStdString();
    // The system's message comes first, then CR, the path and "!!".
    EXPECT_FALSE(box.message.startsWith("\r"));  // the system's message comes first
    EXPECT_EQ(ReadFixture(CheckPath()), oldCheck);
  }
  // A read-only user data image is read like any other.
  Boxes::Clear();
  files_.BinFilePath = good;
  files_.UserBinPath = readOnly;
  // Data record, user record and end record.
  EXPECT_EQ(Merge().size(), 3);
}

TEST_F(MergeTest, CheckFileThatCannotBeWritten) {
  WriteFixture(files_.BinFilePath, Bytes(16, '\x01'));
  const QByteArray oldCheck = "alte Pruefdatei\r\n";
  WriteFixture(CheckPath(), oldCheck);
  // The hook reports 10 bytes written for any path, which the merge must treat as a failed write.
  SetWriteFaultHook([](const QString&) { return qint64{10}; });  // a full disk part-way
  EXPECT_EQ(Merge(false), image_);
  EXPECT_TRUE(state_.UploadError);
  EXPECT_EQ(ReadFixture(CheckPath()), oldCheck);
  ASSERT_EQ(Boxes::Shown().size(), 1u);
  // A failed check file write shows an Error box, not an Info box, and leaves the old file in
  // place.
  EXPECT_EQ(Boxes::Shown()[0].kind, BoxKind::Error);
  EXPECT_TRUE(Boxes::Shown()[0].message.endsWith(FromQt(CheckPath())));

  SetWriteFaultHook({});
  Boxes::Clear();
  state_ = {};
  // A DataDir that does not exist is another way the check file cannot be written.
  files_.DataDir = dir_.File("fehlt/");
  EXPECT_EQ(Merge(false), image_);
  EXPECT_TRUE(state_.UploadError);
  EXPECT_EQ(Boxes::Shown().size(), 1u);
}

TEST_F(MergeTest, DataFilesAreFoundIgnoringCase) {
  // The names derived from "orx720nt.h20" are orx720nt.bin and
  // Userorx720nt.bin; the folder holds what a release folder holds.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, char>> files;  // name, the byte it is filled with
    char data;                                        // the data set's byte sent; 0: refused
    char user;                                        // the user image's byte sent; 0: none
    QStringList ambiguous;
  };
  // Upper-case files are found for the derived names and an exact match wins over a case variant,
  // but two variants without an exact match refuse the whole merge, whether data sets or user
  // images.
  const std::vector<Case> cases = {
      {"upper case", {{"ORX720NT.BIN", '\x01'}, {"USERORX720NT.BIN", '\x02'}}, '\x01', '\x02', {}},
      {"the exact name first", {{"orx720nt.bin", '\x03'}, {"ORX720NT.BIN", '\x04'}}, '\x03', 0, {}},
      {"two that differ only in case", {{"ORX720NT.BIN", '\x05'}, {"Orx720nt.Bin", '\x06'}}, 0, 0,
       {"ORX720NT.BIN", "Orx720nt.Bin"}},
      {"two user images", {{"orx720nt.bin", '\x07'}, {"USERorx720nt.bin", '\x08'}, {"userORX720NT.BIN", '\x09'}},
       0, 0, {"USERorx720nt.bin", "userORX720NT.BIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    ASSERT_TRUE(QDir(folder.Path()).mkdir("Daten"));
    files_.BinFilePath = folder.File("orx720nt.bin");
    files_.UserBinPath = folder.File("Userorx720nt.bin");
    files_.DataDir = folder.File("Daten/");
    for (const auto& [name, fill] : c.files) WriteFixture(folder.File(name), Bytes(16, fill));
    Boxes::Clear();
    state_ = {};
    // A refused row: no check file, one box naming both variants, and the log naming the derived
    // path.
    if (c.data == 0) {
      EXPECT_EQ(Merge(false), image_);
      EXPECT_TRUE(state_.UploadError);
      EXPECT_FALSE(QFileInfo::exists(files_.DataDir + "check.h20"));
      ASSERT_EQ(Boxes::Shown().size(), 1u);
      const QString message = ToQt(Boxes::Shown()[0].message);
      for (const QString& name : c.ambiguous)
        EXPECT_TRUE(message.contains(folder.File(name))) << message.toStdString();
      EXPECT_TRUE(message.contains(QString::fromUtf8("nur in Gro\u00df-/Kleinschreibung"))) << message.toStdString();
      // The log names the path derived from the hex name, not a file found; the first ambiguous
      // name tells which of the two paths that is.
      const QString derived = c.ambiguous[0].startsWith("ORX") ? files_.BinFilePath : files_.UserBinPath;
      EXPECT_EQ(state_.Log, QList<Text>{"Error in Data! " + FromQt(derived)});
      continue;
    }
    const UploadList added = Merge();
    ASSERT_EQ(added.size(), c.user ? 3 : 2);
    // The data set at address 0 and, for the default name, the user image at 0xA000.
    EXPECT_EQ(added[0], DataRecord(0, Bytes(16, c.data).constData()));
    if (c.user) EXPECT_EQ(added[1], DataRecord(0xA000, Bytes(16, c.user).constData()));
    EXPECT_TRUE(Boxes::Shown().empty());
  }
}

TEST(DataFileLookup, ExactNameFirstThenTheOneOtherCase) {
  TempDir dir;
  // Both c.bin and C.BIN exist, so matching must tell an exact name from a case variant.
  for (const char* name : {"a.bin", "B.BIN", "c.bin", "C.BIN", ".Hidden.bin"}) WriteFixture(dir.File(name), "x");
  ASSERT_TRUE(QDir(dir.Path()).mkdir("D.BIN"));  // a folder is no data file
  const struct {
    QString wanted, found;
    QStringList ambiguous;
  } cases[] = {
      {"a.bin", "a.bin", {}},
      {"A.BIN", "a.bin", {}},
      {"b.bin", "B.BIN", {}},
      {"c.bin", "c.bin", {}},  // exact, although C.BIN is there too
      {"C.bin", "C.bin", {"C.BIN", "c.bin"}},
      {".hidden.BIN", ".Hidden.bin", {}},
      {"d.bin", "d.bin", {}},
      {"fehlt.bin", "fehlt.bin", {}},
  };
  // FindDataFile returns the wanted path when it exists exactly, otherwise the single entry
  // matching ignoring case, otherwise the wanted path unchanged; two matches without an exact one
  // keep the path and list both in ambiguous. A folder is no match, and names starting with a dot
  // are matched too.
  for (const auto& c : cases) {
    const DataFileLookup r = FindDataFile(dir.File(c.wanted));
    EXPECT_EQ(r.path, dir.File(c.found)) << c.wanted.toStdString();
    QStringList ambiguous;
    for (const QString& name : c.ambiguous) ambiguous << dir.File(name);
    EXPECT_EQ(r.ambiguous, ambiguous) << c.wanted.toStdString();
  }
  // An empty path and a path in a missing folder come back unchanged.
  EXPECT_EQ(FindDataFile("").path, "");
  EXPECT_EQ(FindDataFile(dir.File("nicht/da.bin")).path, dir.File("nicht/da.bin"));
}

}  // namespace
