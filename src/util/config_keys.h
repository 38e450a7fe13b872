#pragma once
// Every key of Setup720.INI and every key path of the settings store, with
// its type and default, and their loading and saving. Installations keep
// their files from one version to the next: a spelling, section or default
// changed here changes what an existing file means.
#include <cstdint>

#include <QString>

#include "text.h"

class IniFile;
class SettingsStore;

namespace config {

// ---- Setup720.INI ----

struct TextKey {
  const char* section;
  const char* name;
  const char* def;
};
struct IntKey {
  const char* section;
  const char* name;
  int32_t def;
};
struct BoolKey {
  const char* section;
  const char* name;
  bool def;
};

inline constexpr char kKonfigSection[] = "KONFIG";
inline constexpr char kMainSection[] = "Main";
inline constexpr char kPortsSection[] = "PORTS";
inline constexpr char kStationSection[] = "STATION";

// The base settings (TGlb::LoadBaseSettings/SaveBaseSettings).
inline constexpr TextKey kLanguage{"setup720", "language", ""};
inline constexpr IntKey kComport{kKonfigSection, "Comport", 1};
inline constexpr BoolKey kAutoCom{kKonfigSection, "AutoCom", false};
inline constexpr BoolKey kDisclaim{kMainSection, "Disclaim", false};

// The port configuration's files.
inline constexpr TextKey kHexFileName{kKonfigSection, "HexFileName", "orx720NT.h20"};
inline constexpr TextKey kHexFile{kKonfigSection, "HexFile", ""};
inline constexpr TextKey kBinFile{kKonfigSection, "BinFile", ""};
inline constexpr TextKey kUserFile{kKonfigSection, "UserFile", ""};
// Read as "TypListe" in older files; key names compare without case.
inline constexpr TextKey kTypeList{kKonfigSection, "Typliste", "Typlist.txt"};
// The two folders default to the data folder, a value of the run: the
// callers pass it.
inline constexpr TextKey kInitDir{kKonfigSection, "InitDir", ""};
inline constexpr TextKey kHexInitDir{kKonfigSection, "HexInitDir", ""};
inline constexpr TextKey kMapFile{kKonfigSection, "MAPFILE", ""};
// Where production records go: "sqlite:PATH", a path, or
// "postgresql://user@host:port/database"; empty: no records.
inline constexpr TextKey kRecordTarget{kKonfigSection, "RecordTarget", ""};

// The language region's position in its list.
inline constexpr IntKey kRegion{kKonfigSection, "Region", 0};

// The interface language.
inline constexpr TextKey kLanguageFile{kMainSection, "Languagefile", ""};
inline constexpr TextKey kLanguageName{kMainSection, "Language", ""};

// [PORTS]: "COM" + number = device path.
Text PortKey(int32_t com);
// [STATION]: "Slot" + number (from 1) = the physical USB path of a place of
// the station ("/dev/serial/by-path/...").
inline constexpr char kSlotKeyPrefix[] = "Slot";

// [STATION]: the job a station does to each instrument, the steps in this
// order: upload (program image, region file), device type of a type list,
// printer texts, parameter memory compared with a reference dump, and the
// serial number a scanner gives. An empty file name is the configured one.
inline constexpr BoolKey kJobUpload{kStationSection, "JobUpload", false};
inline constexpr TextKey kJobImage{kStationSection, "JobImage", ""};
inline constexpr TextKey kJobRegion{kStationSection, "JobRegion", ""};
inline constexpr BoolKey kJobType{kStationSection, "JobType", false};
inline constexpr TextKey kJobTypeList{kStationSection, "JobTypeList", ""};
inline constexpr IntKey kJobTypeNumber{kStationSection, "JobTypeNumber", 0};
inline constexpr BoolKey kJobPrinter{kStationSection, "JobPrinter", false};
inline constexpr TextKey kJobPrinterFile{kStationSection, "JobPrinterFile", ""};
inline constexpr BoolKey kJobCompare{kStationSection, "JobCompare", false};
inline constexpr TextKey kJobReference{kStationSection, "JobReference", ""};
inline constexpr BoolKey kJobSerial{kStationSection, "JobSerial", false};

Text Load(const IniFile& ini, const TextKey& key);
Text Load(const IniFile& ini, const TextKey& key, const Text& def);
int32_t Load(const IniFile& ini, const IntKey& key);
bool Load(const IniFile& ini, const BoolKey& key);
void Save(IniFile& ini, const TextKey& key, const Text& value);
void Save(IniFile& ini, const IntKey& key, int32_t value);
void Save(IniFile& ini, const BoolKey& key, bool value);
// File and folder names, converted at the Qt boundary.
QString LoadPath(const IniFile& ini, const TextKey& key);
QString LoadPath(const IniFile& ini, const TextKey& key, const QString& def);
void SavePath(IniFile& ini, const TextKey& key, const QString& value);

struct BaseSettings {
  Text languageName;
  int32_t comPort = 1;
  bool disclaimerAccepted = false;
  bool autoCom = false;
};
BaseSettings LoadBaseSettings(const IniFile& ini);
void SaveBaseSettings(IniFile& ini, const BaseSettings& settings);

// Section "KONFIG" as the port configuration loads and saves it.
struct FileSettings {
  int32_t comPort = 1;
  QString hexFile;
  QString binFile;
  QString userFile;
  QString typeList;
  QString initDir;
  QString hexFileName;
  QString hexInitDir;
  QString mapFile;
  bool autoCom = false;
};
FileSettings LoadFileSettings(const IniFile& ini, const QString& dataDir);
void SaveFileSettings(IniFile& ini, const FileSettings& settings);

// [STATION]: the job a station does to each instrument, file names as
// stored (relative ones are the program folder's).
struct StationJob {
  bool upload = false;
  QString image;   // program image; empty: the configured one
  QString region;  // data set beside the image; empty: the upload's own choice
  bool type = false;
  QString typeList;  // empty: the configured type list
  int32_t typeNumber = 0;
  bool printer = false;
  QString printerFile;
  bool compare = false;
  QString reference;
  bool serial = false;  // the serial number from the scanner

  bool operator==(const StationJob&) const = default;
  bool Empty() const { return !upload && !type && !printer && !compare && !serial; }
};
StationJob LoadStationJob(const IniFile& ini);
void SaveStationJob(IniFile& ini, const StationJob& job);

// ---- the settings store ----

inline constexpr char kStoreRoot[] = "Software\\ORX\\Setup720";

struct StoreValue {
  const char* key;
  const char* name;
};
inline constexpr StoreValue kStoredLevel{"Software\\ORX\\Setup720\\keyf", "FID"};
inline constexpr StoreValue kLoadProgId{"Software\\ORX\\Setup720\\loadprog", "ID"};
// "1" shows the instrument language item of the service menu.
inline constexpr StoreValue kLanguageItem{"Software\\ORX\\Setup720\\lang", "Set"};

// Empty text when the key or value is missing.
Text Load(const SettingsStore& store, const StoreValue& value);
bool Save(SettingsStore& store, const StoreValue& value, const Text& data);

// Deletes kStoreRoot with everything below it (the window placements too)
// and writes back the three values above as they were (empty when missing),
// so the stored level survives. False when a write failed (store.LastError()).
bool ResetStore(SettingsStore& store);

// Window placements: key and subkey in the settings store.
struct PlacementKey {
  const char* key;
  const char* subkey;
};
inline constexpr PlacementKey kMainPlacement{kStoreRoot, "Main"};
inline constexpr PlacementKey kFuelPlacement{kStoreRoot, "Brennstoffe"};
inline constexpr PlacementKey kFileListPlacement{kStoreRoot, "Dateien"};
inline constexpr PlacementKey kPrinterPlacement{kStoreRoot, "Drucker"};
inline constexpr PlacementKey kEepromPlacement{kStoreRoot, "EEpromA"};
inline constexpr PlacementKey kUploadPlacement{kStoreRoot, "loadprog"};
inline constexpr PlacementKey kOptionPlacement{kStoreRoot, "Option"};
inline constexpr PlacementKey kOption1Placement{kStoreRoot, "Options1"};
inline constexpr PlacementKey kLanguagePlacement{kStoreRoot, "Sprache"};
inline constexpr PlacementKey kTerminalPlacement{kStoreRoot, "Termimal"};
inline constexpr PlacementKey kAlvPlacement{"Software\\ORX\\ORX720Tools", "ALV"};
inline constexpr PlacementKey kTextEditorPlacement{"Software\\ORX\\TQN", "Textedit"};
inline constexpr PlacementKey kMapPlacement{"SETUP720", "PROGLISTEN"};
// The language region window keeps its placement in the per-user INI file
// (ProgramUserIniPath), in this section.
inline constexpr char kRegionPlacementSection[] = "TFormRegion";

// The values of a placement, in the store and in the INI file alike.
inline constexpr char kPlacementFlags[] = "Flags";
inline constexpr char kPlacementShowCmd[] = "ShowCmd";
inline constexpr char kPlacementPixelsPerInch[] = "PixelsPerInch";
inline constexpr char kPlacementMinMaxPos[] = "MinMaxPos";
inline constexpr char kPlacementNormPos[] = "NormPos";

}  // namespace config
