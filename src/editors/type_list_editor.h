#pragma once
// The options editor's type-list editing without widgets: the device type
// list, the type shown, the ticks and which of them the access level may
// toggle, the changed flag, and what leaving an edited type needs. The
// window (TFormOption) renders this state and forwards the user's clicks; it
// asks the save question only when BeforeSwitch() says so.
#include <cstdint>
#include <array>
#include <functional>

#include <QList>
#include <QPointer>
#include <QString>

#include "editors/option_catalogue.h"
#include "editors/type_list.h"
#include "util/msgtable.h"
#include "util/text.h"

class TypeListEditor {
 public:
  // "Save before switching?": Ask means the user decides (Yes is Save, No is
  // Stay); the other values are the decision itself.
  enum class SaveDecision {
    Ask,
    Save,     // store the shown content into the type it was made for
    Discard,  // drop the edits: the flag is cleared, nothing is stored
    Stay,     // nothing to do: the flag and the list stay as they are
  };

  // level: the access level at the time of each step (it may change while
  // the window is open). strMain: the table whose entry 20 is the label of an
  // unassigned bit ("n.b."); it must outlive the editor or be null.
  TypeListEditor(std::function<int32_t()> level, const MessageTable* strMain);

  // ---- the list ----
  // The list the window starts with: changed flag cleared, type 0 shown.
  TTypeList::LoadStatus Load(const QString& path, QString* error = nullptr);
  // Another list ("Aus Datei laden"); on success the flag is cleared and the
  // box lists entry 0 even where the window started without a list.
  bool LoadOther(const QString& path, QString* error = nullptr);
  bool Write(const QString& path, QString* error = nullptr) const { return list_.Save(path, error); }
  const TTypeList& List() const { return list_; }
  // The type numbers the type box lists, in order: 0 ("Aktuelles Gerät")
  // first, then every line with a name. Empty while there is no list.
  QList<int32_t> BoxTypes() const;
  Text DefaultNewName() const { return list_.DefaultNewName(); }
  // A new type (the list gets a line, the box lists it); returns its number.
  int32_t AddType(const Text& name);
  // Removes the type's line; on success the flag is cleared.
  bool DeleteType(int32_t type, Text* message = nullptr);

  // ---- the type shown ----
  int32_t CurrentType() const { return currentType_; }
  bool Changed() const { return changed_; }
  // A list cell chosen, a new type made: the content waits to be stored.
  void MarkChanged() { changed_ = true; }
  // Applies a type: it becomes the current one, its bits are ticked and
  // locked as the level rules, the flag is cleared. Returns its content for
  // the lists.
  OptionContent SwitchTo(int32_t type);
  // The instrument reports a type the box does not list: it becomes current
  // without applying anything.
  void KeepInstrumentType(int32_t type);
  // A copy's source: its bits are ticked, locks and flag stay. Returns its content.
  OptionContent CopyFrom(int32_t type);

  // ---- the bits ----
  const OptionBits& Bits() const { return bits_; }
  bool AnyBit() const;
  bool MayToggle(int32_t bit) const;
  // The user's tick; false (nothing changes) for a locked bit, a bit outside
  // 0..30 or a tick that is already so. A change sets the flag.
  bool SetBit(int32_t bit, bool ticked);
  // Bits from the instrument: ticked as given, locks and flag stay.
  void ShowBits(const OptionBits& bits);
  // No tick and no lock (a fresh bit list).
  void ResetBits();
  // The bit's label as shown; the lock rules compare it with "n.b.".
  void SetBitLabel(int32_t bit, const Text& label);

  // ---- leaving the type shown ----
  SaveDecision BeforeSwitch() const;
  static SaveDecision Answer(bool yes) { return yes ? SaveDecision::Save : SaveDecision::Stay; }
  // Save: content into the current type's line; false and *message where it
  // has none. The flag is cleared either way; the caller writes the file.
  bool Save(const OptionContent& content, Text* message = nullptr);
  void Discard() { changed_ = false; }

 private:
  void ApplyLocks(const OptionBits& bits);
  int32_t Level() const { return level_ ? level_() : 0; }

  std::function<int32_t()> level_;
  QPointer<const MessageTable> strMain_;
  TTypeList list_;
  bool listed_ = false;  // the file existed (or types were added): the box lists entry 0
  int32_t currentType_ = 0;
  bool changed_ = false;
  OptionBits bits_{};
  OptionBits locked_{};
  std::array<Text, kOptionBitCount> labels_{};
};
