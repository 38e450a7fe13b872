/*
 * Converts the six printer header and footer lines between three forms and runs the instrument
 * exchanges through Glb. The three forms are the slotted text memory image, a CR LF text file, and
 * a list of strings. A read blanks Glb->TextMemory, reads it and, only on success, writes its
 * first 256 bytes as the user data image; g_userImageSaved keeps that outcome for UserImageSaved.
 * A write blanks the memory, places the lines, stores the returned length in Glb->TextMemoryLength
 * and then writes.
 */
#include "printer_texts.h"

#include <algorithm>

#include "link/configuration.h"
#include "link/glb.h"
#include "upload/image_files.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/msgbox.h"

// ---- the printer texts without widgets ----

Text TrimTrailing(const Text& text) {
  // The unsigned cast keeps bytes from 128 up out of the trim, so only codes 0..32 at the end are
  // dropped.
  qsizetype end = text.size();
  while (end > 0 && static_cast<uint8_t>(text[end - 1]) <= ' ') --end;
  return text.left(end);
}

QList<Text> PrinterTextsFromMemory(const QByteArray& memory) {
  QList<Text> lines;
  for (int32_t s = 0; s < kPrinterLines; ++s)
    lines.append(TrimTrailing(memory.mid(s * kPrinterSlotSize, kPrinterLineWidth)));
  return lines;
}

int32_t PutPrinterTexts(QByteArray& memory, const QList<Text>& lines) {
  const qsizetype needed = kPrinterLines * kPrinterSlotSize;
  // Six slots need 150 bytes; a shorter image is padded with blanks first so replace() and the
  // zero bytes stay inside the array.
  if (memory.size() < needed) memory.append(QByteArray(needed - memory.size(), ' '));
  int32_t length = 0;
  for (int32_t s = 0; s < kPrinterLines; ++s) {
    const int32_t offset = s * kPrinterSlotSize;
    memory.replace(offset, kPrinterLineWidth, FixLength(lines.value(s), kPrinterLineWidth));
    memory[offset + kPrinterLineWidth] = '\0';
    // Offsets only grow, so the result is always that of slot 5: 125 + 24 = 149.
    length = std::max(length, offset + kPrinterLineWidth);
  }
  return length;
}

QList<Text> PrinterTextsFromFile(const QByteArray& content) {
  const QList<Text> fileLines = SplitLines(content);
  QList<Text> lines;
  for (int32_t s = 0; s < kPrinterLines; ++s) lines.append(TrimTrailing(fileLines.value(s)));
  return lines;
}

QByteArray PrinterTextFile(const QList<Text>& lines) {
  QByteArray out;
  // A missing line gives an empty line, so the file always has six CR LF pairs.
  for (int32_t s = 0; s < kPrinterLines; ++s) out += lines.value(s) + "\r\n";
  return out;
}

QString UserImageTarget(const QString& userBinPath, const QString& programDir) {
  // For example "D:/none/user.bin" with no such folder becomes programDir + "user.bin"; programDir
  // is joined as given, without adding a separator.
  if (TGlb::FolderOfPathExists(userBinPath)) return userBinPath;
  QString name = userBinPath.mid(userBinPath.lastIndexOf(u'/') + 1);
  // The program folder itself is no file to write to.
  if (name.isEmpty()) name = QString::fromLatin1(kDefaultUserFileName);
  return programDir + name;
}

namespace {
bool g_userImageSaved = false;
}  // namespace

bool UserImageSaved() { return g_userImageSaved; }

bool ReadPrinterMemory() {
  // Cleared before the read so that a failed read also reports no saved image.
  g_userImageSaved = false;
  // fill() with a size resizes, so the memory is at least 16384 bytes of blanks and nothing of an
  // earlier read survives in parts not read.
  Glb->TextMemory.fill(' ', std::max<qsizetype>(Glb->TextMemory.size(), 16384));
  const bool ok = Glb->ReadTextMemory();
  // A failed save only clears the flag; ok stays true.
  if (ok) g_userImageSaved = SaveUserDataImage();
  Glb->PrinterReadFailed = !ok;
  return ok;
}

bool SaveUserDataImage() {
  Glb->UserBinPath = UserImageTarget(Glb->UserBinPath, Glb->ProgramDir);
  QString error;
  if (WriteWholeFile(Glb->UserBinPath, Glb->TextMemory.left(kUserImageSize), &error)) return true;
  ShowInfo(FromQt(error) + "\r" + FromQt(Glb->UserBinPath) + "!!");
  RepairConfiguration(false);
  return false;
}

bool WritePrinterMemory(const QList<Text>& lines) {
  Glb->TextMemoryLength = 0;
  Glb->TextMemory.fill(' ', std::max<qsizetype>(Glb->TextMemory.size(), 16384));
  Glb->TextMemoryLength = PutPrinterTexts(Glb->TextMemory, lines);
  return Glb->WriteTextMemory();
}
