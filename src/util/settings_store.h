#pragma once
// The per-user settings store: keys in a tree addressed by backslash paths
// ("Software\ORX\Setup720\keyf"), each holding named text values. It lives in
// one readable text file,
//
//   [Software\ORX\Setup720\keyf]
//   "FID"="2"
//
// Key paths and value names are compared without case; leading, trailing
// and doubled backslashes in a path do not count. Values are kept byte for
// byte (blanks included); the file is UTF-8, the values Windows-1252.
//
// Several writers share the file (the program, setup720-cli, a technician
// with an editor): every write takes the lock file beside it (path + ".lock"),
// reads the file as it is now, changes only its own values (or the key tree
// it deletes) and replaces the file whole and atomically. Reads see what the
// file holds now; the parsed copy is kept while the file stays the same.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

#include <QList>
#include <QPair>
#include <QString>

#include "text.h"

class SettingsStore {
 public:
  // A missing file is an empty store; a file that exists but cannot be read
  // makes the store unreadable.
  explicit SettingsStore(const QString& path);
  // The store as a file holding data gives it, without reading the file:
  // data stands for the file's content until the first write, which replaces
  // the file with data and the change; from then on the file is read.
  SettingsStore(const QString& path, const QByteArray& data);

  // SETUP720_REGISTRY, else <user config>/Setup720/registry.ini.
  static QString DefaultPath();

  const QString& Path() const { return path_; }
  // False when the file exists but could not be read; such a store reads as
  // empty and refuses every write, so it never replaces what it could not read.
  bool Readable() const;
  // Reads the file again (also when it looks unchanged).
  void Reload();

  // True when the key or any key below it exists.
  bool KeyExists(const Text& key) const;
  bool ValueExists(const Text& key, const Text& name) const;
  // Empty text when the key or value is missing; *found tells which.
  Text ReadString(const Text& key, const Text& name, bool* found = nullptr) const;
  // A missing value or one that is not a decimal whole number gives def.
  int32_t ReadInteger(const Text& key, const Text& name, int32_t def) const;
  // Value names of the key, in file order.
  QList<Text> ValueNames(const Text& key) const;
  // Every key path below key (not key itself), in file order.
  QList<Text> SubKeys(const Text& key) const;

  // The writers return false when the file could not be written; the file
  // then stays as it was.
  bool CreateKey(const Text& key);
  bool WriteString(const Text& key, const Text& name, const Text& value);
  bool WriteInteger(const Text& key, const Text& name, int32_t value);
  // Several values of one key in one write of the file.
  bool WriteStrings(const Text& key, const QList<QPair<Text, Text>>& values);
  bool DeleteValue(const Text& key, const Text& name);
  // Deletes the key with everything below it.
  bool DeleteKey(const Text& key);

  QString LastError() const { return error_; }

  // How long a write waits for another writer's lock before it fails
  // (30 s; tests shorten it).
  static void SetLockWait(int milliseconds);

  // Key path in its stored form: no leading, trailing or doubled separators.
  static Text NormalizeKey(const Text& key);

 private:
  struct Value {
    Text name;
    Text data;
  };
  struct Key {
    Text path;
    QList<Value> values;
  };

  // What tells one state of the file from another.
  struct Stamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Stamp& other) const;
  };

  static QList<Key> Parse(const QByteArray& data);
  static Key* FindKey(QList<Key>& keys, const Text& normalized);
  static const Key* FindKey(const QList<Key>& keys, const Text& normalized);
  static Key& MakeKey(QList<Key>& keys, const Text& normalized);
  // Brings the parsed copy up to the file as it is now.
  void Refresh() const;
  void Load() const;
  // One write: under the lock, the file as it is now, changed by change
  // (which returns false when it changes nothing), written whole.
  bool Change(const std::function<bool(QList<Key>&)>& change);

  QString path_;
  mutable bool readable_ = true;
  mutable QString error_;
  mutable QList<Key> keys_;
  mutable Stamp stamp_;
  mutable bool loaded_ = false;
  // The copy may be kept only when the file was older than the timestamps'
  // granularity when it was read; a change within the same tick keeps size
  // and time.
  mutable bool settled_ = false;
  std::optional<QByteArray> base_;  // stands for the file until the first write
};

// The user's locale as the 8 hex digits of a Windows locale id ("00000407"),
// from LC_ALL, LC_MESSAGES or LANG (the first one set); empty when unknown.
Text MachineLocale();
// The same for one POSIX locale name ("de_DE.UTF-8", "it", "C").
Text WindowsLocaleId(const Text& posixLocale);
