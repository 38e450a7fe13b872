/*
 * Reads and writes the INI keys and settings-store values declared in the header, each typed
 * Load/Save overload passing the key's section, name and default to IniFile. The path overloads
 * convert between Text and QString around those same calls, and the grouped loaders fill a
 * settings struct with one Load per field. The store functions address a value by key path and
 * name through SettingsStore, and ResetStore uses them to clear the store root while carrying
 * three values across.
 */
#include "config_keys.h"

#include "inifile.h"
#include "settings_store.h"

namespace config {

// For example, com 3 gives the key "COM3".
Text PortKey(int32_t com) { return "COM" + Text::number(com); }

// Without an explicit default the key's own def is used, so a missing entry reads as that text.
Text Load(const IniFile& ini, const TextKey& key) { return Load(ini, key, Text(key.def)); }

Text Load(const IniFile& ini, const TextKey& key, const Text& def) {
  return ini.ReadString(key.section, key.name, def);
}

int32_t Load(const IniFile& ini, const IntKey& key) {
  return ini.ReadInteger(key.section, key.name, key.def);
}

bool Load(const IniFile& ini, const BoolKey& key) {
  return ini.ReadBool(key.section, key.name, key.def);
}

void Save(IniFile& ini, const TextKey& key, const Text& value) {
  ini.WriteString(key.section, key.name, value);
}

void Save(IniFile& ini, const IntKey& key, int32_t value) {
  ini.WriteInteger(key.section, key.name, value);
}

void Save(IniFile& ini, const BoolKey& key, bool value) {
  ini.WriteBool(key.section, key.name, value);
}

// The Text read from the file becomes a QString here, so callers never handle Text paths.
QString LoadPath(const IniFile& ini, const TextKey& key) { return ToQt(Load(ini, key)); }

QString LoadPath(const IniFile& ini, const TextKey& key, const QString& def) {
  return ToQt(Load(ini, key, FromQt(def)));
}

void SavePath(IniFile& ini, const TextKey& key, const QString& value) {
  Save(ini, key, FromQt(value));
}

BaseSettings LoadBaseSettings(const IniFile& ini) {
  BaseSettings s;
  s.languageName = Load(ini, kLanguage);
  s.comPort = Load(ini, kComport);
  s.disclaimerAccepted = Load(ini, kDisclaim);
  s.autoCom = Load(ini, kAutoCom);
  return s;
}

void SaveBaseSettings(IniFile& ini, const BaseSettings& s) {
  Save(ini, kLanguage, s.languageName);
  Save(ini, kComport, s.comPort);
  Save(ini, kDisclaim, s.disclaimerAccepted);
  Save(ini, kAutoCom, s.autoCom);
}

// Only the two folder keys fall back to dataDir; every other path falls back to its key's own def.
FileSettings LoadFileSettings(const IniFile& ini, const QString& dataDir) {
  FileSettings s;
  s.comPort = Load(ini, kComport);
  s.hexFile = LoadPath(ini, kHexFile);
  s.binFile = LoadPath(ini, kBinFile);
  s.userFile = LoadPath(ini, kUserFile);
  s.typeList = LoadPath(ini, kTypeList);
  // A file without InitDir gets dataDir, not the key's empty def.
  s.initDir = LoadPath(ini, kInitDir, dataDir);
  s.hexFileName = LoadPath(ini, kHexFileName);
  s.hexInitDir = LoadPath(ini, kHexInitDir, dataDir);
  s.mapFile = LoadPath(ini, kMapFile);
  s.autoCom = Load(ini, kAutoCom);
  return s;
}

// Both loaders read kComport and kAutoCom, so both structs carry the same two values.
void SaveFileSettings(IniFile& ini, const FileSettings& s) {
  // In this order, so a new file lists them as it always has.
  SavePath(ini, kHexFileName, s.hexFileName);
  SavePath(ini, kHexFile, s.hexFile);
  SavePath(ini, kBinFile, s.binFile);
  SavePath(ini, kUserFile, s.userFile);
  Save(ini, kComport, s.comPort);
  SavePath(ini, kTypeList, s.typeList);
  SavePath(ini, kHexInitDir, s.hexInitDir);
  SavePath(ini, kInitDir, s.initDir);
  SavePath(ini, kMapFile, s.mapFile);
  Save(ini, kAutoCom, s.autoCom);
}

StationJob LoadStationJob(const IniFile& ini) {
  // Paths are trimmed on load but saved untrimmed, so a value with spaces reads back trimmed.
  const auto path = [&ini](const TextKey& key) { return LoadPath(ini, key).trimmed(); };
  StationJob job;
  // Flags and the type number go through the plain overloads and are not trimmed.
  job.upload = Load(ini, kJobUpload);
  job.image = path(kJobImage);
  job.region = path(kJobRegion);
  job.type = Load(ini, kJobType);
  job.typeList = path(kJobTypeList);
  job.typeNumber = Load(ini, kJobTypeNumber);
  job.printer = Load(ini, kJobPrinter);
  job.printerFile = path(kJobPrinterFile);
  job.compare = Load(ini, kJobCompare);
  job.reference = path(kJobReference);
  job.serial = Load(ini, kJobSerial);
  return job;
}

void SaveStationJob(IniFile& ini, const StationJob& job) {
  Save(ini, kJobUpload, job.upload);
  SavePath(ini, kJobImage, job.image);
  SavePath(ini, kJobRegion, job.region);
  Save(ini, kJobType, job.type);
  SavePath(ini, kJobTypeList, job.typeList);
  Save(ini, kJobTypeNumber, job.typeNumber);
  Save(ini, kJobPrinter, job.printer);
  SavePath(ini, kJobPrinterFile, job.printerFile);
  Save(ini, kJobCompare, job.compare);
  SavePath(ini, kJobReference, job.reference);
  Save(ini, kJobSerial, job.serial);
}


Text Load(const SettingsStore& store, const StoreValue& value) {
  return store.ReadString(value.key, value.name);
}

bool Save(SettingsStore& store, const StoreValue& value, const Text& data) {
  return store.WriteString(value.key, value.name, data);
}

// The three values live below kStoreRoot, so they must be read before DeleteKey removes them.
bool ResetStore(SettingsStore& store) {
  const Text fid = Load(store, kStoredLevel);
  const Text id = Load(store, kLoadProgId);
  const Text set = Load(store, kLanguageItem);
  // If the delete fails, the short-circuits skip every write-back.
  bool ok = store.DeleteKey(kStoreRoot);
  // A missing value reads as empty text and is written back as an empty value.
  ok = ok && Save(store, kStoredLevel, fid);
  ok = ok && Save(store, kLoadProgId, id);
  ok = ok && Save(store, kLanguageItem, set);
  return ok;
}

}  // namespace config
