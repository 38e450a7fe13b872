/*
 * Reads, parses, formats and writes interface language files, and works out which file the program
 * uses. ParseLanguageFile and FormatLanguageFile convert between bytes and LanguageSections. The
 * pilcrow conversions keep multi-line texts on one file line. The switch, path and INI helpers
 * choose the file, and ConfiguredLanguage chains ReadLanguageSettings, CompleteLanguagePath and
 * ReadLanguageFile into one step. ApplyTableEntries feeds a parsed section's Strings entries into
 * message tables.
 */
#include "language_file.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include "util/config_keys.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/msgtable.h"

namespace {

constexpr qsizetype kMaxSwitchFile = 200;
constexpr qsizetype kMaxMenuFileName = 255;

// A line break inside a line would split it in two when the file is read again.
Text OneLine(const Text& text) {
  // Text without CR or LF is returned as is; otherwise CR becomes the pilcrow and LF is dropped.
  return text.contains('\r') || text.contains('\n') ? TextToValue(text) : text;
}

bool HasFolderPart(const QString& path) {
  return path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char('/'));
}

}  // namespace

qsizetype LanguageSections::Find(const Text& name) const {
  // Both sides are upper-cased on every call, so "main" and "MAIN" match while "Ä" and "ä" do not.
  const Text wanted = UpperPlainAscii(name);
  for (qsizetype i = 0; i < sections.size(); ++i)
    if (UpperPlainAscii(sections[i].name) == wanted) return i;
  return -1;
}

qsizetype LanguageSections::Add(const Text& name) {
  sections.append(LanguageSection{name, {}});
  return sections.size() - 1;
}

void LanguageSections::Clear() {
  sections.clear();
  nameLine.reset();
}

QList<Text> SplitFileLines(const QByteArray& data) {
  return SplitTextLines(data);
}

Text UpperPlainAscii(const Text& text) {
  Text out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

LanguageSections ParseLanguageFile(const QByteArray& data, Text* firstLine) {
  LanguageSections result;
  const QList<Text> lines = SplitFileLines(data);
  for (const Text& line : lines) {
    if (line.startsWith('[')) {
      // the text between the brackets: characters 2 to length - 1
      result.Add(line.mid(1, std::max<qsizetype>(line.size() - 2, 0)));
    } else if (!result.sections.isEmpty()) {
      result.sections.last().lines.append(line);
    }
  }
  // A first line that is a header is not a language name; nameLine stays empty and Format writes
  // no name line.
  if (!lines.isEmpty() && !lines.first().startsWith('[')) result.nameLine = lines.first();
  if (firstLine) *firstLine = lines.isEmpty() ? Text() : lines.first();
  return result;
}

QByteArray FormatLanguageFile(const LanguageSections& sections) {
  QByteArray out;
  // A name line starting with "[" is skipped, because a read would take it as a section header.
  if (sections.nameLine && !sections.nameLine->startsWith('['))
    out += OneLine(*sections.nameLine) + "\r\n";
  for (const LanguageSection& section : sections.sections) {
    out += "[" + OneLine(section.name) + "]\r\n";
    for (const Text& line : section.lines) out += OneLine(line) + "\r\n";
  }
  return out;
}

bool ReadLanguageFile(const QString& path, LanguageSections* out, Text* firstLine) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  QByteArray data;
  if (!ReadWholeFile(path, &data)) return false;
  Text name;
  LanguageSections sections = ParseLanguageFile(data, &name);
  // The file is parsed fully before out is assigned, so out changes only after a successful read.
  if (out) *out = std::move(sections);
  if (firstLine) *firstLine = name;
  return true;
}

bool WriteLanguageFile(const QString& path, const LanguageSections& sections, QString* error) {
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("Kein Dateiname");
    return false;
  }
  return WriteWholeFile(path, FormatLanguageFile(sections), error);
}

LanguageEntry SplitEntry(const Text& line) {
  Tokenizer tokens;
  // The tokenizer splits at both "." and "=", so a value's own dots and equals signs survive only
  // in Rest.
  tokens.Start(line, MakeCharSet({'.', '='}));
  LanguageEntry entry;
  entry.component = tokens.Next();
  entry.property = tokens.Next();
  entry.value = tokens.Rest();
  return entry;
}

EntryProperty ClassifyProperty(const Text& property, int32_t* index) {
  const Text upper = UpperAscii(property);
  if (upper == "CAPTION") return EntryProperty::Caption;
  if (upper == "HINT") return EntryProperty::Hint;
  struct Indexed {
    const char* prefix;
    EntryProperty kind;
  };
  static constexpr Indexed kIndexed[] = {{"ITEM[", EntryProperty::Item},
                                         {"STRINGS[", EntryProperty::Strings},
                                         {"ITEMS[", EntryProperty::Items}};
  for (const Indexed& indexed : kIndexed) {
    const Text prefix(indexed.prefix);
    if (upper.startsWith(prefix)) {
      // At most three characters after "[" are parsed: "STRINGS[12]" passes "12]", "STRINGS[1234]"
      // passes "123".
      if (index) *index = ParseInt(upper.mid(prefix.size(), 3));
      return indexed.kind;
    }
  }
  return EntryProperty::Other;
}

Text EntryKey(const Text& line) {
  const qsizetype equal = line.indexOf('=');
  return equal < 0 ? line : line.left(equal);
}

Text ValueToText(const Text& value) {
  if (!value.contains(kLineBreakMark)) return value;
  Text out;
  // The reserve only saves reallocations; each pilcrow grows the text by one character.
  out.reserve(value.size() + 8);
  for (char c : value) {
    if (c == kLineBreakMark) out += "\r\n";
    else out += c;
  }
  return out;
}

Text TextToValue(const Text& text) {
  Text out;
  out.reserve(text.size());
  for (char c : text) {
    // CR LF becomes one pilcrow, so "a\r\nb" gives "a" + pilcrow + "b", and ValueToText turns it
    // back into "a\r\nb"; a lone LF is lost.
    if (c == '\r') out += kLineBreakMark;
    else if (c != '\n') out += c;
  }
  return out;
}

Text WindowBaseName(const Text& name) {
  const qsizetype underscore = name.indexOf('_');
  return underscore < 0 ? name : name.left(underscore);
}

Text ProgramBaseName(const QString& programFile) {
  const Text upper = UpperPlainAscii(FromQt(QFileInfo(programFile).fileName()));
  const qsizetype exe = upper.indexOf(".EXE");
  return exe < 0 ? upper : upper.left(exe);
}

LanguageSwitches EvaluateLanguageSwitches(const QStringList& arguments, const QString& languageFile,
                                          const QString& programDir, const Text& programBaseName) {
  LanguageSwitches result{languageFile, false};
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // With base name "SETUP720", argument "eng_" gives programDir + "ENG_SETUP720.LNG". The "-L"
    // test below runs on the same argument, so "-Lx_..." ends up as the "-L" file.
    if (argument.size() >= 4 && argument[3] == QLatin1Char('_'))
      result.languageFile =
          programDir + ToQt(UpperAscii(FromQt(argument)) + programBaseName + ".LNG");
    const Text upper = UpperAscii(FromQt(argument));
    if (upper == "-CL")
      result.managerMode = true;
    else if (upper.startsWith("-L"))
      result.languageFile = argument.mid(2, kMaxSwitchFile);
  }
  return result;
}

QString CompleteLanguagePath(const QString& languageFile, const QString& programDir) {
  // programDir is joined without a separator, so it must end with one; blank names and paths with
  // a folder part are returned unchanged.
  if (HasText(FromQt(languageFile)) && !HasFolderPart(languageFile))
    return programDir + languageFile;
  return languageFile;
}

QString FallbackLanguageFile(const QString& programDir, const Text& programBaseName) {
  return programDir + ToQt("DEU_" + programBaseName + ".LNG");
}

QString FindFileNoCase(const QString& path) {
  if (path.isEmpty()) return QString();
  const QFileInfo info(path);
  if (info.isFile()) return path;
  const QDir dir = info.dir();
  if (!dir.exists()) return QString();
  // Hidden files are included, and names are compared in name order, so of two case variants the
  // first in that order wins.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names)
    if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return QString();
}

QList<LanguageMenuEntry> ScanLanguageFiles(const QString& programDir, qsizetype maxEntries) {
  QList<LanguageMenuEntry> entries;
  QDir dir(programDir);
  dir.setNameFilters({QStringLiteral("*.lng")});
  // Sorted, so the menu does not depend on the order of the directory entries.
  const QFileInfoList files =
      dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& file : files) {
    // Unreadable or empty files are skipped before the limit is checked, so they do not use up the
    // maxEntries places.
    if (entries.size() >= maxEntries) break;
    QByteArray data;
    if (!ReadWholeFile(file.filePath(), &data)) continue;
    const QList<Text> lines = SplitFileLines(data);
    if (lines.isEmpty()) continue;
    entries.append(LanguageMenuEntry{lines.first(), file.fileName().left(kMaxMenuFileName)});
  }
  return entries;
}

LanguageSettings ReadLanguageSettings(const QString& iniPath) {
  const IniFile ini(iniPath);
  return LanguageSettings{config::LoadPath(ini, config::kLanguageFile),
                          config::Load(ini, config::kLanguageName)};
}

bool WriteLanguageFileSetting(const QString& iniPath, const QString& languageFile,
                              QString* error) {
  IniFile ini(iniPath);
  config::SavePath(ini, config::kLanguageFile, languageFile);
  return ini.UpdateFile(error);
}

bool WriteLanguageSettings(const QString& iniPath, const QString& languageFile,
                           const Text& languageName, QString* error) {
  IniFile ini(iniPath);
  config::SavePath(ini, config::kLanguageFile, languageFile);
  config::Save(ini, config::kLanguageName, languageName);
  return ini.UpdateFile(error);
}

void ApplyTableEntries(const LanguageSection& section, QObject* owner) {
  for (const Text& line : section.lines) {
    const LanguageEntry entry = SplitEntry(line);
    int32_t index = -1;
    // Entries other than Strings, and a negative index, which stays -1 when none was parsed, are
    // skipped.
    if (ClassifyProperty(entry.property, &index) != EntryProperty::Strings || index < 0) continue;
    // Only direct children whose objectName equals the component are searched; an index past the
    // table's count is ignored.
    auto* table = owner->findChild<MessageTable*>(ToQt(entry.component), Qt::FindDirectChildrenOnly);
    if (table && index < table->Count()) table->SetItem(index, ValueToText(entry.value));
  }
}

std::optional<LanguageSections> ConfiguredLanguage(const QString& iniPath, const QString& programDir) {
  const LanguageSettings settings = ReadLanguageSettings(iniPath);
  // A blank setting means no language file, so the built-in texts stay; a relative name is
  // completed against programDir before reading.
  if (settings.languageFile.trimmed().isEmpty()) return std::nullopt;
  LanguageSections sections;
  if (!ReadLanguageFile(CompleteLanguagePath(settings.languageFile, programDir), &sections)) return std::nullopt;
  return sections;
}
