/*
 * Reads a profile file into sections of raw lines, each line kept as read and, when it holds
 * name=value, also split into a trimmed key and value. Index 0 of sections_ always holds the lines
 * before the first header, so lookups by name start at 1 and UpdateFile writes those lines without
 * a header. Reads take the first matching section and key, compared without case. Writes change or
 * insert lines in place and leave every other line as it was. Nothing reaches the disk until
 * UpdateFile, which joins headers and raw lines with CR LF and refuses when the constructor
 * recorded a read error.
 */
#include "inifile.h"

#include <QFileInfo>

#include "files.h"

namespace {

// Blanks and tabs around names and values do not count, as in Windows profiles.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Only blanks and tabs are stripped, from both ends; an all-blank text gives an empty one once
// begin reaches end.
Text Trim(const Text& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// Lengths are compared first, then the texts converted by ToQt are compared without case, so
// "Farbe" and "FARBE" match.
bool SameName(const Text& a, const Text& b) {
  return a.size() == b.size() && ToQt(a).compare(ToQt(b), Qt::CaseInsensitive) == 0;
}

// A line break inside a name or value would split it into two lines of the file.
Text OneLine(const Text& text) {
  Text s = text;
  s.replace('\r', ' ');
  s.replace('\n', ' ');
  return s;
}

QList<Text> SplitLines(const QByteArray& data) {
  return SplitTextLines(data);
}

// Accepts an optional sign and decimal digits after trimming, and nothing else, not even inner
// blanks. The limit lets "-2147483648" through but rejects "2147483648". The check after each
// digit stops v before it can grow past int64. An empty text or a lone sign gives false and leaves
// *value unchanged.
bool ParseDecimal(const Text& text, int32_t* value) {
  const Text s = Trim(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= s.size()) return false;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > limit) return false;
  }
  *value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

}  // namespace

// A failed read leaves the data empty. readError_ is set only when the file exists, and falls back
// to the path when ReadWholeFile gave no message, so Readable() stays true for a missing file.
IniFile::IniFile(const QString& path) : path_(path) {
  QByteArray data;
  QString error;
  if (!ReadWholeFile(path, &data, &error)) {
    data.clear();
    // A file that is not there yet is simply empty.
    if (QFileInfo::exists(path)) readError_ = error.isEmpty() ? path : error;
  }
  Parse(data);
}

IniFile::IniFile(const QString& path, const QByteArray& data) : path_(path) { Parse(data); }

void IniFile::Parse(const QByteArray& data) {
  // Restarts from a single nameless section, so anything parsed before is discarded.
  sections_ = {Section{}};  // lines in front of the first header
  for (const Text& raw : SplitLines(data)) {
    const Text trimmed = Trim(raw);
    // A header needs a ']' after the '['. "[]" gives a section with an empty name, while "[abc"
    // with no ']' falls through and is kept as an ordinary line.
    if (trimmed.startsWith('[')) {
      const qsizetype close = trimmed.indexOf(']');
      if (close > 0) {
        sections_.append(Section{Trim(trimmed.mid(1, close - 1)), raw, {}});
        continue;
      }
    }
    // Every non-header line keeps its raw text. It gets a key only when '=' is not its first
    // character and it is not a ';' comment, so "=x" and "; a=b" stay keyless.
    Line line{raw, {}, {}};
    const qsizetype eq = trimmed.indexOf('=');
    if (!trimmed.startsWith(';') && eq > 0) {
      line.key = Trim(trimmed.left(eq));
      line.value = Trim(trimmed.mid(eq + 1));
    }
    sections_.last().lines.append(line);
  }
}

// Starts at 1, so the leading nameless section is never found by name; an empty name matches only
// a "[]" header.
IniFile::Section* IniFile::FindSection(const Text& name) {
  for (qsizetype i = 1; i < sections_.size(); ++i)
    if (SameName(sections_[i].name, name)) return &sections_[i];
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(const Text& name) const {
  for (qsizetype i = 1; i < sections_.size(); ++i)
    if (SameName(sections_[i].name, name)) return &sections_[i];
  return nullptr;
}

// The first matching key in the first matching section wins; later duplicates are ignored.
Text IniFile::ReadString(const Text& section, const Text& key, const Text& def) const {
  if (const Section* s = FindSection(section))
    for (const Line& line : s->lines)
      if (!line.key.isEmpty() && SameName(line.key, key)) return line.value;
  return def;
}

int32_t IniFile::ReadInteger(const Text& section, const Text& key, int32_t def) const {
  int32_t value = 0;
  // An absent key reads as an empty text, which ParseDecimal rejects, so def comes back both for a
  // missing value and for a malformed one.
  return ParseDecimal(ReadString(section, key, Text()), &value) ? value : def;
}

bool IniFile::ReadBool(const Text& section, const Text& key, bool def) const {
  // def becomes 1 or 0, so a missing or non-numeric value yields def back, while "-1" or "2" read
  // as true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const Text& section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(const Text& section, const Text& key) const {
  if (const Section* s = FindSection(section))
    for (const Line& line : s->lines)
      if (!line.key.isEmpty() && SameName(line.key, key)) return true;
  return false;
}

// Keys that differ only in case are listed once, under the spelling of their first appearance.
QList<Text> IniFile::ReadSection(const Text& section) const {
  QList<Text> keys;
  const Section* s = FindSection(section);
  if (!s) return keys;
  for (const Line& line : s->lines) {
    if (line.key.isEmpty()) continue;
    bool seen = false;
    for (const Text& k : keys) seen = seen || SameName(k, line.key);
    if (!seen) keys.append(line.key);
  }
  return keys;
}

QList<Text> IniFile::ReadSections() const {
  QList<Text> names;
  for (qsizetype i = 1; i < sections_.size(); ++i) {
    bool seen = false;
    for (const Text& n : names) seen = seen || SameName(n, sections_[i].name);
    if (!seen) names.append(sections_[i].name);
  }
  return names;
}

// The key is made one line and trimmed. The value is only made one line, so the raw line keeps its
// blanks while value holds the trimmed form, as a reread would give. A missing section is appended
// at the end, with a header built from the given name.
void IniFile::WriteString(const Text& section, const Text& key, const Text& value) {
  const Text name = Trim(OneLine(key));
  if (name.isEmpty()) return;  // would not read back as a key
  const Text text = OneLine(value);
  Section* s = FindSection(section);
  if (!s) {
    const Text title = OneLine(section);
    sections_.append(Section{title, "[" + title + "]", {}});
    s = &sections_.last();
  }
  // Example: in lines "a=1", "", "; note", "b=2", "" a new key goes in at index 4, after "b=2". In
  // a section holding only "; note" and a blank line it goes in at index 1, after the comment.
  qsizetype insertAt = 0;  // after the last key line, else after the last non-blank line
  bool haveKey = false;
  for (qsizetype i = 0; i < s->lines.size(); ++i) {
    Line& line = s->lines[i];
    if (!line.key.isEmpty()) {
      if (SameName(line.key, name)) {
        line.value = Trim(text);
        // Only the first match is rewritten, keeping the stored key spelling. The raw line is
        // rebuilt, so any spacing it had around the '=' is lost.
        line.raw = line.key + "=" + text;
        return;
      }
      insertAt = i + 1;
      haveKey = true;
    } else if (!haveKey && !Trim(line.raw).isEmpty()) {
      insertAt = i + 1;
    }
  }
  s->lines.insert(insertAt, Line{name + "=" + text, name, Trim(text)});
}

void IniFile::WriteInteger(const Text& section, const Text& key, int32_t value) {
  WriteString(section, key, Text::number(value));
}

void IniFile::WriteBool(const Text& section, const Text& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(const Text& section, const Text& key) {
  // Every copy goes, so an older duplicate cannot reappear.
  if (Section* s = FindSection(section))
    s->lines.removeIf([&](const Line& line) { return !line.key.isEmpty() && SameName(line.key, key); });
}

void IniFile::EraseSection(const Text& section) {
  // Walks backwards so that removeAt does not shift entries still to be checked. Every section of
  // that name goes, but never the leading nameless one.
  for (qsizetype i = sections_.size() - 1; i >= 1; --i)
    if (SameName(sections_[i].name, section)) sections_.removeAt(i);
}

bool IniFile::UpdateFile(QString* error) {
  if (!Readable()) {
    if (error) *error = readError_;
    return false;
  }
  QByteArray data;
  for (qsizetype i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    // Section 0 has no header line of its own, and every line, the last included, ends in CR LF.
    if (i > 0) data += s.header + "\r\n";
    for (const Line& line : s.lines) data += line.raw + "\r\n";
  }
  return WriteWholeFile(path_, data, error);
}
