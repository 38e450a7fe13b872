#pragma once
// The region choice before an upload without widgets: the candidate files of
// the binary firmware, the display languages a region file carries, and the
// choice made (the window TFormRegion and the command line both use these).
#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "util/text.h"

// ---- the region file header without widgets ----

// How much of a region file the language table may address.
inline constexpr qsizetype kRegionHeaderSize = 65536;

// The language names of a region file, from its first bytes (at most
// kRegionHeaderSize are looked at). Header format at offset 2 (3: table at 67,
// 4 bytes an entry; 4: table at 70, 6 bytes an entry), count at offset 64;
// an entry's first two bytes are the name's offset, little-endian; a name
// ends at a zero byte or at the end of the data. An empty name repeats the
// one before (an empty line for the first). False for any other format.
bool RegionLanguages(const QByteArray& header, QList<Text>* names);

// ---- the choice without widgets ----

// The candidates of the region choice: RegionCandidates of Glb->HexFileDir.
QStringList RegionChoiceCandidates();
// Step 6 of the choice: candidates[row] in HexFileDir becomes
// Glb->BinFilePath and row is stored as "KONFIG"/"Region" (not when the INI
// file is there but unreadable). False, with nothing changed, for a row
// outside the list.
bool ApplyRegionChoice(const QStringList& candidates, int32_t row);
// The choice by file name (the command line): the candidate of that name,
// compared without regard to case as the candidates are found. False when it
// is none.
bool ApplyRegionChoice(const QString& fileName);

// The folder of the candidates, Glb->HexFileDir ending in "/" (empty without Glb).
QString RegionFolder();
