#pragma once
// The printer texts without widgets: the three header and three footer lines
// of the instrument's printouts in their six slots of the text memory, their
// file, the user data image saved with every read, and the exchanges (the
// window TFormDrucker and the command line both use these).
#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QString>

#include "util/text.h"

// ---- the printer texts without widgets ----

inline constexpr int32_t kPrinterLines = 6;
inline constexpr int32_t kPrinterLineWidth = 24;
inline constexpr int32_t kPrinterSlotSize = 25;
inline constexpr int32_t kUserImageSize = 256;

// The text without its trailing blanks and control characters (codes up to 32).
Text TrimTrailing(const Text& text);
// The six lines from a text memory image (short images give empty lines).
QList<Text> PrinterTextsFromMemory(const QByteArray& memory);
// Puts the six lines into their slots (cut or padded to 24, zero byte after
// each) and returns the offset of the last zero byte, the length to write.
// memory is grown with blanks to hold all six slots.
int32_t PutPrinterTexts(QByteArray& memory, const QList<Text>& lines);
// The six lines of a printer text file (missing lines empty, later ones
// ignored, trailing blanks and control characters removed).
QList<Text> PrinterTextsFromFile(const QByteArray& content);
// Six lines ended by CR LF, each as given.
QByteArray PrinterTextFile(const QList<Text>& lines);
// Where the user data image goes: userBinPath, or the program folder with
// its file name when its folder does not exist (the default name when it
// has none).
QString UserImageTarget(const QString& userBinPath, const QString& programDir);

// The exchanges of the window without it (the window, the upload's printer
// backup on the command line). The caller has checked the connection.
// Reads the text memory and, on success, saves the user data image; sets
// Glb->PrinterReadFailed to the outcome. A user data image that cannot be
// written is shown and the configuration repaired; the read still counts.
bool ReadPrinterMemory();
// The last ReadPrinterMemory saved its user data image. An upload needs it:
// without the saved image the merge would send none, or an older one.
bool UserImageSaved();
// Writes the first 256 bytes of the text memory to the user data image
// (UserImageTarget becomes Glb->UserBinPath). False when it failed.
bool SaveUserDataImage();
// Puts the six lines into the blank text memory and writes it.
bool WritePrinterMemory(const QList<Text>& lines);
