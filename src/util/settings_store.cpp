/*
 * Keeps a tree of keys in a UTF-8 text file: each key is a bracketed backslash path followed by
 * quoted name=value lines. Reads go through Refresh, which keeps the parsed copy in keys_ while
 * the file's stamp stays the same and reloads otherwise; a store built from bytes (base_) never
 * looks at the file. Every change runs through Change. It takes an flock on a .lock file beside
 * the store, rereads the file, applies the edit to a copy, writes the whole file and reloads it
 * while still holding the lock. Names and paths match without case, and a missing file reads as an
 * empty store.
 */
#include "settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "files.h"

namespace {

// Separates path parts in key names. NormalizeKey splits on it, and IsBelow expects it right after
// a parent path.
constexpr char kSeparator = '\\';

bool SameName(const Text& a, const Text& b) {
  return a.size() == b.size() && ToQt(a).compare(ToQt(b), Qt::CaseInsensitive) == 0;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Breaks on CR, LF or CR LF, with a CR LF pair counted as one break. A final line without an
// ending is kept, and no empty line is added after a trailing break.
QList<QByteArray> SplitLines(const QByteArray& data) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' || data[i] == '\n') {
      lines.append(data.mid(start, i - start));
      if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < data.size()) lines.append(data.mid(start));
  return lines;
}

int HexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - '0';
  if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
  return -1;
}

// A quoted token starting at line[*pos] == '"'; *pos ends after the closing
// quote (or at the end of the line when it is missing).
Text ParseQuoted(const QString& line, qsizetype* pos) {
  QString out;
  qsizetype i = *pos + 1;
  while (i < line.size() && line[i] != u'"') {
    QChar c = line[i++];
    // A backslash as the very last character is kept as itself.
    if (c == u'\\' && i < line.size()) {
      const QChar e = line[i++];
      if (e == u'r') c = u'\r';
      else if (e == u'n') c = u'\n';
      else if (e == u't') c = u'\t';
      else if (e == u'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 && HexDigit(line[i + 1]) >= 0) {
        // The byte is read as Windows-1252, so what Quote writes as \xHH reads back the same.
        // "\x4" without two hex digits gives "x4".
        c = Win1252ToUnicode(static_cast<unsigned char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1])));
        i += 2;
      } else {
        c = e;  // \\ and \" and anything else stand for the character itself
      }
    }
    out += c;
  }
  *pos = i < line.size() ? i + 1 : i;
  return FromQt(out);
}

// Escapes backslash, quote, CR, LF and tab by letter. Other control bytes, 0x7F and bytes that map
// into the C1 range become \xHH in upper case, and every other byte becomes its Windows-1252
// character. Example: the bytes a, tab, b give "a\tb" in quotes.
QString Quote(const Text& text) {
  QString out = QStringLiteral("\"");
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '\\': out += QStringLiteral("\\\\"); break;
      case '"': out += QStringLiteral("\\\""); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      default: {
        const QChar c = Win1252ToUnicode(b);
        if (b < 0x20 || b == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
          out += QStringLiteral("\\x") + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
          out += c;
      }
    }
  }
  out += u'"';
  return out;
}

// Accepts an optional sign and digits with blanks around them, from -2147483648 to 2147483647.
bool ParseDecimal(const Text& text, int32_t* value) {
  const Text s = text.trimmed();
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

// True when path lies strictly below key: "A\B" is below "a" but "AB" is not, because the next
// character must be the separator. Every non-empty path lies below the empty key.
bool IsBelow(const Text& path, const Text& key) {
  if (key.isEmpty()) return !path.isEmpty();
  return path.size() > key.size() && path[key.size()] == kSeparator && SameName(path.left(key.size()), key);
}

}  // namespace

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The exclusive lock of the writers, an flock on the lock file beside the
// store; held only for one read-change-write. The lock file stays: removing
// it would let two writers lock two different files.
// Polling gives no turn order: a writer in a tight loop may keep the lock
// for the whole of its run, so the bound is far above any honest run.
int g_lockWaitMs = 30000;

// Holds the lock while it lives. The constructor opens the lock file and polls a non-blocking
// exclusive flock every 2 ms until it is held, another error occurs or the wait limit passes. The
// destructor closes the descriptor, which releases the lock.
class WriterLock {
  static constexpr int kLockPauseMs = 2;

 public:
  explicit WriterLock(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Another user's lock file (one store shared by two users) locks as well
    // when it can only be read.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = SystemError(errno);
      return;
    }
    // Another writer holds it for one read-change-write, milliseconds; one
    // that is stopped or hung must not freeze this program, so the wait ends.
    int rc = -1;
    // waited counts only the pauses, not the time spent in flock, so the real wait can be somewhat
    // longer than g_lockWaitMs. With a wait of 0 there is exactly one try.
    for (int waited = 0;; waited += kLockPauseMs) {
      rc = flock(fd_, LOCK_EX | LOCK_NB);
      if (rc == 0 || (errno != EWOULDBLOCK && errno != EINTR) || waited >= g_lockWaitMs) break;
      const timespec pause{0, kLockPauseMs * 1000000L};
      nanosleep(&pause, nullptr);
    }
    if (rc != 0) {
      // After a timeout errno is still EWOULDBLOCK from the last try; any other errno is reported
      // as the system error.
      error_ = errno == EWOULDBLOCK ? QStringLiteral("held by another writer") : SystemError(errno);
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  const QString& Error() const { return error_; }

 private:
  int fd_ = -1;
  QString error_;
};

}  // namespace

SettingsStore::SettingsStore(const QString& path) : path_(path) { Load(); }

// A store made from bytes keeps them in base_, and Refresh never rereads the file until Reload or
// a successful Change resets base_.
SettingsStore::SettingsStore(const QString& path, const QByteArray& data) : path_(path), base_(data) {
  keys_ = Parse(data);
  loaded_ = true;
}

QString SettingsStore::DefaultPath() {
  const QString env = qEnvironmentVariable("SETUP720_REGISTRY");
  if (!env.isEmpty()) return env;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Setup720/registry.ini";
}

// Drops empty parts and turns CR and LF into blanks: "\A\\B\" becomes "A\B", and a key made only
// of separators becomes empty.
Text SettingsStore::NormalizeKey(const Text& key) {
  Text out;
  for (const QByteArray& part : key.split(kSeparator)) {
    const Text name = Text(part).replace('\r', ' ').replace('\n', ' ');
    if (name.isEmpty()) continue;
    if (!out.isEmpty()) out += kSeparator;
    out += name;
  }
  return out;
}

// Two missing files compare equal. Existing ones must match in device, inode, size and both times
// to the nanosecond, so a replaced file (new inode) counts as changed even at the same size.
bool SettingsStore::Stamp::operator==(const Stamp& other) const {
  if (exists != other.exists) return false;
  if (!exists) return true;
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

void SettingsStore::Reload() {
  base_.reset();
  error_.clear();
  Load();
}

bool SettingsStore::Readable() const {
  Refresh();
  return readable_;
}

// The stat is tried only when the last Load succeeded and was settled; an unsettled or failed load
// is always redone on the next read.
void SettingsStore::Refresh() const {
  if (base_) return;
  if (loaded_ && settled_) {
    struct stat st {};
    Stamp now;
    if (::stat(QFile::encodeName(path_).constData(), &st) == 0) {
      now.exists = true;
      now.device = st.st_dev;
      now.inode = st.st_ino;
      now.size = st.st_size;
      now.modified = st.st_mtim;
      now.changed = st.st_ctim;
    }
    if (now == stamp_) return;
  }
  Load();
}

// Sets error_ only when the file cannot be read: a read in between does not
// take the last write's error away.
void SettingsStore::Load() const {
  // State is reset first, so every early return leaves an empty key list with the matching
  // readable_ flag.
  keys_.clear();
  readable_ = true;
  loaded_ = true;
  stamp_ = Stamp{};
  timespec readAt{};
  // The clock is read before the file is opened, so settled_ is judged against a time no later
  // than the read.
  clock_gettime(CLOCK_REALTIME, &readAt);
  const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Missing is empty; present but unreadable must not be overwritten.
    const int code = errno;
    // ENOENT and ENOTDIR mean the file or its folder is missing: the store is readable and
    // settled, so the next Refresh only runs stat. Other errors make the store unreadable, and it
    // is loaded again on every read.
    readable_ = code == ENOENT || code == ENOTDIR;
    if (!readable_) error_ = SystemError(code);
    settled_ = readable_;
    return;
  }
  struct stat st {};
  QByteArray data;
  int code = 0;
  if (fstat(fd, &st) != 0) {
    code = errno;
  } else if (S_ISDIR(st.st_mode)) {
    // A directory at the path opens but does not count as a store.
    code = EISDIR;
  } else {
    char buffer[65536];
    for (;;) {
      // A read interrupted by a signal is retried; any other failure ends the loop with that
      // errno.
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) data.append(buffer, n);
      else if (n == 0) break;
      else if (errno != EINTR) {
        code = errno;
        break;
      }
    }
  }
  ::close(fd);
  if (code != 0) {
    readable_ = false;
    error_ = SystemError(code);
    settled_ = false;
    return;
  }
  stamp_.exists = true;
  stamp_.device = st.st_dev;
  stamp_.inode = st.st_ino;
  stamp_.size = st.st_size;
  stamp_.modified = st.st_mtim;
  stamp_.changed = st.st_ctim;
  // File times move in clock ticks: a change made in the tick this read saw
  // may leave size and times as they were, so such a copy is not kept.
  const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  const int64_t newest = std::max(ns(st.st_mtim), ns(st.st_ctim));
  // Example: a file last changed 50 ms before the read is loaded again on the next access even if
  // its stamp is unchanged. At 150 ms the copy is kept until the stamp changes.
  settled_ = ns(readAt) - newest > 100 * 1000000LL;
  keys_ = Parse(data);
}

QList<SettingsStore::Key> SettingsStore::Parse(const QByteArray& data) {
  QList<Key> keys;
  qsizetype current = -1;
  for (const QByteArray& raw : SplitLines(data)) {
    // Lines are decoded as UTF-8 and trimmed; blank lines and ';' or '#' comments are skipped.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      // Header paths are normalized, and a repeated header, in any case, continues the earlier key
      // instead of making a second one. A header that normalizes to empty leaves current at -1, so
      // its values are dropped.
      const Text path = NormalizeKey(FromQt(line.mid(1, line.size() - 2)));
      current = -1;
      if (path.isEmpty()) continue;
      for (qsizetype i = 0; i < keys.size() && current < 0; ++i)
        if (SameName(keys[i].path, path)) current = i;
      if (current < 0) {
        keys.append(Key{path, {}});
        current = keys.size() - 1;
      }
      continue;
    }
    if (current < 0) continue;  // values before the first key belong nowhere
    Text name;
    qsizetype pos = 0;
    // A quoted name must be followed, after blanks, by '='; otherwise the line is dropped. An
    // unquoted name runs to the first '='.
    if (line.startsWith(u'"')) {
      name = ParseQuoted(line, &pos);
      while (pos < line.size() && IsBlank(line[pos])) ++pos;
      if (pos >= line.size() || line[pos] != u'=') continue;
    } else {
      pos = line.indexOf(u'=');
      if (pos < 0) continue;
      name = FromQt(line.left(pos).trimmed());
    }
    ++pos;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    // A value starting with '"' is unquoted and anything after its closing quote is ignored;
    // otherwise the rest of the line is the value as it stands.
    const Text value = pos < line.size() && line[pos] == u'"' ? ParseQuoted(line, &pos)
                                                             : FromQt(line.mid(pos));
    // A later line for the same name overwrites the earlier value, so the last one wins.
    bool replaced = false;
    for (Value& v : keys[current].values) {
      if (SameName(v.name, name)) {
        v.data = value;
        replaced = true;
      }
    }
    if (!replaced) keys[current].values.append(Value{name, value});
  }
  return keys;
}

SettingsStore::Key* SettingsStore::FindKey(QList<Key>& keys, const Text& normalized) {
  for (Key& k : keys)
    if (SameName(k.path, normalized)) return &k;
  return nullptr;
}

const SettingsStore::Key* SettingsStore::FindKey(const QList<Key>& keys, const Text& normalized) {
  for (const Key& k : keys)
    if (SameName(k.path, normalized)) return &k;
  return nullptr;
}

SettingsStore::Key& SettingsStore::MakeKey(QList<Key>& keys, const Text& normalized) {
  if (Key* k = FindKey(keys, normalized)) return *k;
  keys.append(Key{normalized, {}});
  return keys.last();
}

bool SettingsStore::KeyExists(const Text& key) const {
  Refresh();
  const Text path = NormalizeKey(key);
  // The empty path stands for the root, which exists whenever the file can be read.
  if (path.isEmpty()) return readable_;
  // A key exists when it is stored itself or any stored key lies below it, so "A" exists when only
  // "A\B" is stored.
  for (const Key& k : keys_)
    if (SameName(k.path, path) || IsBelow(k.path, path)) return true;
  return false;
}

bool SettingsStore::ValueExists(const Text& key, const Text& name) const {
  bool found = false;
  ReadString(key, name, &found);
  return found;
}

// found tells an empty value from a missing one; the first matching name is returned.
Text SettingsStore::ReadString(const Text& key, const Text& name, bool* found) const {
  Refresh();
  if (found) *found = false;
  if (const Key* k = FindKey(keys_, NormalizeKey(key))) {
    for (const Value& v : k->values) {
      if (SameName(v.name, name)) {
        if (found) *found = true;
        return v.data;
      }
    }
  }
  return Text();
}

int32_t SettingsStore::ReadInteger(const Text& key, const Text& name, int32_t def) const {
  bool found = false;
  const Text text = ReadString(key, name, &found);
  int32_t value = 0;
  // def is used when the name is missing or its value is not a decimal number in int32 range.
  return found && ParseDecimal(text, &value) ? value : def;
}

QList<Text> SettingsStore::ValueNames(const Text& key) const {
  Refresh();
  QList<Text> names;
  if (const Key* k = FindKey(keys_, NormalizeKey(key)))
    for (const Value& v : k->values) names.append(v.name);
  return names;
}

// Returns the full stored path of every descendant, not only direct children, in stored order; the
// empty key lists every key.
QList<Text> SettingsStore::SubKeys(const Text& key) const {
  Refresh();
  QList<Text> paths;
  const Text path = NormalizeKey(key);
  for (const Key& k : keys_)
    if (IsBelow(k.path, path)) paths.append(k.path);
  return paths;
}

bool SettingsStore::CreateKey(const Text& key) {
  const Text path = NormalizeKey(key);
  return Change([&](QList<Key>& keys) {
    // An empty path or an existing key makes the edit return false. Change then writes nothing and
    // still returns true.
    if (path.isEmpty() || FindKey(keys, path)) return false;
    MakeKey(keys, path);
    return true;
  });
}

bool SettingsStore::WriteString(const Text& key, const Text& name, const Text& value) {
  return WriteStrings(key, {{name, value}});
}

bool SettingsStore::WriteStrings(const Text& key, const QList<QPair<Text, Text>>& values) {
  const Text path = NormalizeKey(key);
  // The root holds no values. Refresh still runs, so the cached copy is as current as after any
  // other call.
  if (path.isEmpty()) {
    Refresh();
    return false;
  }
  return Change([&](QList<Key>& keys) {
    // The key is created when missing. Each name replaces every match, in any case, or else is
    // appended, so all values land in one write.
    Key& k = MakeKey(keys, path);
    for (const auto& [name, value] : values) {
      bool replaced = false;
      for (Value& v : k.values) {
        if (SameName(v.name, name)) {
          v.data = value;
          replaced = true;
        }
      }
      if (!replaced) k.values.append(Value{name, value});
    }
    return true;
  });
}

bool SettingsStore::WriteInteger(const Text& key, const Text& name, int32_t value) {
  return WriteString(key, name, Text::number(value));
}

bool SettingsStore::DeleteValue(const Text& key, const Text& name) {
  const Text path = NormalizeKey(key);
  return Change([&](QList<Key>& keys) {
    Key* k = FindKey(keys, path);
    // With no such key or no such name the edit returns false and nothing is written, yet the call
    // returns true.
    return k && k->values.removeIf([&](const Value& v) { return SameName(v.name, name); }) > 0;
  });
}

bool SettingsStore::DeleteKey(const Text& key) {
  const Text path = NormalizeKey(key);
  return Change([&](QList<Key>& keys) {
    // Removes the key itself and every key below it.
    return keys.removeIf([&](const Key& k) { return SameName(k.path, path) || IsBelow(k.path, path); }) > 0;
  });
}

// Negative waits become 0, which means a single try at the lock.
void SettingsStore::SetLockWait(int milliseconds) { g_lockWaitMs = std::max(0, milliseconds); }

bool SettingsStore::Change(const std::function<bool(QList<Key>&)>& change) {
  // error_ is cleared first, so afterwards it holds only this change's failure.
  error_.clear();
  const QFileInfo info(path_);
  if (!QDir().mkpath(info.absolutePath())) {
    Refresh();
    error_ = QStringLiteral("cannot create ") + info.absolutePath();
    return false;
  }
  // The lock file is the store path plus ".lock", in the folder that mkpath has just ensured.
  const WriterLock lock(path_ + QStringLiteral(".lock"));
  if (!lock.Held()) {
    Refresh();
    error_ = lock.Error() + QStringLiteral(": ") + path_ + QStringLiteral(".lock");
    return false;
  }
  // What the file holds now: another writer may have changed it since it
  // was last read here.
  if (!base_) Load();
  // An unreadable file is left as it is, with error_ set by the load under the lock.
  if (!readable_) return false;
  // The edit works on a copy, so an edit that returns false leaves keys_ exactly as just loaded.
  QList<Key> keys = keys_;
  if (!change(keys)) return true;

  // Writes a comment line, then for each key a blank line, its header and one quoted name=value
  // line per value, the form that Parse reads back.
  QString text = QStringLiteral("; Setup720 settings (UTF-8)\n");
  for (const Key& k : keys) {
    text += u'\n';
    text += u'[' + ToQt(k.path) + QStringLiteral("]\n");
    for (const Value& v : k.values) text += Quote(v.name) + u'=' + Quote(v.data) + u'\n';
  }
  // On a failed write error_ holds the message from WriteWholeFile, and keys_ stays as loaded
  // under the lock.
  if (!WriteWholeFile(path_, text.toUtf8(), &error_)) return false;
  // A store built from bytes is backed by the file from here on.
  base_.reset();
  // The file is this store's own until the lock goes: reading it back gives
  // what was written, with the stamp of this very file.
  Load();
  return true;
}

// ---- the user's locale ----

Text WindowsLocaleId(const Text& posixLocale) {
  // "ll_CC.codeset@modifier": only language and country matter.
  Text name = posixLocale;
  // Example: "de_AT.UTF-8@euro" is cut to "de_AT", then lowered to "de_at", giving language "de"
  // and country "at"; '-' is turned into '_' so "en-GB" splits the same way.
  for (char stop : {'.', '@'}) {
    const qsizetype at = name.indexOf(stop);
    if (at >= 0) name.truncate(at);
  }
  name = name.toLower().replace('-', '_');
  const qsizetype bar = name.indexOf('_');
  const Text language = bar >= 0 ? name.left(bar) : name;
  const Text country = bar >= 0 ? name.mid(bar + 1) : Text();

  struct Entry {
    const char* language;
    const char* country;  // nullptr: any country
    const char* id;
  };
  // Every German, Italian and Swedish locale counts as the main one of its
  // language; the others keep their own country where it has an id.
  static const Entry kTable[] = {
      {"de", nullptr, "00000407"}, {"it", nullptr, "00000410"}, {"sv", nullptr, "0000041D"},
      {"en", "gb", "00000809"},    {"en", "au", "00000C09"},    {"en", "ca", "00001009"},
      {"en", "ie", "00001809"},    {"en", "nz", "00001409"},    {"en", nullptr, "00000409"},
      {"fr", "be", "0000080C"},    {"fr", "ca", "00000C0C"},    {"fr", "ch", "0000100C"},
      {"fr", nullptr, "0000040C"}, {"es", nullptr, "0000040A"}, {"pt", "br", "00000416"},
      {"pt", nullptr, "00000816"}, {"nl", "be", "00000813"},    {"nl", nullptr, "00000413"},
      {"da", nullptr, "00000406"}, {"fi", nullptr, "0000040B"}, {"nb", nullptr, "00000414"},
      {"no", nullptr, "00000414"}, {"nn", nullptr, "00000814"}, {"pl", nullptr, "00000415"},
      {"cs", nullptr, "00000405"}, {"sk", nullptr, "0000041B"}, {"hu", nullptr, "0000040E"},
      {"ru", nullptr, "00000419"}, {"tr", nullptr, "0000041F"}, {"el", nullptr, "00000408"},
      {"ja", nullptr, "00000411"}, {"ko", nullptr, "00000412"}, {"zh", "tw", "00000404"},
      {"zh", nullptr, "00000804"}, {"sl", nullptr, "00000424"}, {"hr", nullptr, "0000041A"},
      {"ro", nullptr, "00000418"},
  };
  // The first match wins, and each entry with a country comes before its language's catch-all; an
  // unknown language gives an empty text.
  for (const Entry& e : kTable)
    if (language == e.language && (e.country == nullptr || country == e.country)) return e.id;
  return Text();
}

// Takes the first non-empty of LC_ALL, LC_MESSAGES and LANG. A set but unknown locale gives an
// empty text without trying the next variable.
Text MachineLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray value = qgetenv(variable);
    if (!value.isEmpty()) return WindowsLocaleId(value);
  }
  return Text();
}
