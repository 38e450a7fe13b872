#include "region_choice.h"

#include <QFileInfo>

#include "image_files.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/inifile.h"

QString RegionFolder() {
  QString dir = Glb ? Glb->HexFileDir : QString();
  if (!dir.isEmpty() && !dir.endsWith(u'/')) dir += u'/';
  return dir;
}

// ---- the region file header without widgets ----

bool RegionLanguages(const QByteArray& header, QList<Text>* names) {
  const QByteArray data = header.left(kRegionHeaderSize);
  const auto byteAt = [&](qsizetype offset) -> uint8_t {
    // Past the data the buffer reads as erased memory.
    return offset < data.size() ? static_cast<uint8_t>(data[offset]) : 0xFF;
  };
  qsizetype start = 0;
  qsizetype entrySize = 0;
  switch (byteAt(2)) {
    case 3: start = 67; entrySize = 4; break;
    case 4: start = 70; entrySize = 6; break;
    default: return false;
  }
  const int count = byteAt(64);
  QList<Text> out;
  for (int i = 0; i < count; ++i) {
    const qsizetype entry = start + i * entrySize;
    const qsizetype offset = byteAt(entry) + 256 * byteAt(entry + 1);
    Text name;
    if (offset < data.size()) {
      const qsizetype end = data.indexOf('\0', offset);
      name = data.mid(offset, (end < 0 ? data.size() : end) - offset);
    }
    if (name.isEmpty()) name = out.isEmpty() ? Text() : out.last();
    out.append(name);
  }
  *names = out;
  return true;
}

// ---- the choice without widgets ----

QStringList RegionChoiceCandidates() {
  if (!Glb) return {};
  return RegionCandidates(RegionFolder(), Glb->HexFileName);
}

bool ApplyRegionChoice(const QStringList& candidates, int32_t row) {
  if (!Glb || row < 0 || row >= candidates.size()) return false;
  Glb->BinFilePath = RegionFolder() + candidates[row];
  // An INI file that is there but cannot be read stays as it is (IniFile
  // refuses); the choice holds for this run all the same.
  IniFile file(Glb->IniPath());
  config::Save(file, config::kRegion, row);
  file.UpdateFile();
  return true;
}

bool ApplyRegionChoice(const QString& fileName) {
  const QStringList candidates = RegionChoiceCandidates();
  qsizetype row = candidates.indexOf(fileName);
  if (row < 0)
    for (qsizetype i = 0; i < candidates.size() && row < 0; ++i)
      if (candidates[i].compare(fileName, Qt::CaseInsensitive) == 0) row = i;
  return ApplyRegionChoice(candidates, static_cast<int32_t>(row));
}
