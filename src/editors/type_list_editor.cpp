/*
 * Holds the options editor's state apart from its widgets: the TTypeList, the type shown, its
 * ticks, the locks the access level imposes and the changed flag. SwitchTo reads a type's content,
 * recomputes the locks from the level at that moment, and clears the flag. SetBit only changes
 * unlocked bits and sets the flag. BeforeSwitch and Save or Discard end an edit. Locks build up
 * across switches: ResetBits clears them all, and at production level a switch can also unlock a
 * clear bit whose label is assigned.
 */
#include "type_list_editor.h"

#include <algorithm>
#include <utility>

#include "editors/option_transfer.h"

namespace {
// Values Level() is compared with; any other level, including the 0 returned without a level
// function, gets neither lock rule and is always told to discard.
constexpr int32_t kProductionLevel = 2;
constexpr int32_t kDeveloperLevel = 3;
constexpr int kUnassignedEntry = 20;  // StrMain: "n.b."

// Guards every index into bits_, locked_ and labels_, so a bad bit number is ignored instead of
// indexing past the arrays.
bool ValidBit(int32_t bit) { return bit >= 0 && bit < kOptionBitCount; }
}  // namespace

TypeListEditor::TypeListEditor(std::function<int32_t()> level, const MessageTable* strMain)
    : level_(std::move(level)), strMain_(strMain) {}

TTypeList::LoadStatus TypeListEditor::Load(const QString& path, QString* error) {
  const TTypeList::LoadStatus status = list_.Load(path, error);
  // Only a fully loaded list lets the box show entry 0 while the list is empty; any other status
  // leaves that to the list's own count.
  listed_ = status == TTypeList::LoadStatus::Loaded;
  changed_ = false;
  currentType_ = 0;
  return status;
}

bool TypeListEditor::LoadOther(const QString& path, QString* error) {
  if (!list_.LoadOther(path, error)) return false;
  listed_ = true;
  changed_ = false;
  return true;
}

QList<int32_t> TypeListEditor::BoxTypes() const {
  QList<int32_t> types;
  if (!listed_ && list_.Count() == 0) return types;
  types.append(0);
  // Lines without a name stay out of the box; every entry keeps its line's number.
  for (int32_t type = 1; type <= list_.Count(); ++type)
    if (list_.HasName(type)) types.append(type);
  return types;
}

int32_t TypeListEditor::AddType(const Text& name) {
  listed_ = true;
  return list_.AddEntry(name);
}

bool TypeListEditor::DeleteType(int32_t type, Text* message) {
  if (!list_.DeleteEntry(type, message)) return false;
  changed_ = false;
  return true;
}

OptionContent TypeListEditor::SwitchTo(int32_t type) {
  currentType_ = type;
  const OptionContent content = TypeContent(list_, type);
  // Locks are computed from the new type's bits before bits_ is replaced, and Level() is read now,
  // so a changed level takes effect at the next switch.
  ApplyLocks(content.Bits);
  bits_ = content.Bits;
  changed_ = false;
  return content;
}

void TypeListEditor::KeepInstrumentType(int32_t type) {
  currentType_ = type;
  changed_ = false;
}

OptionContent TypeListEditor::CopyFrom(int32_t type) {
  // currentType_ stays, so a later Save stores the copied content into the type shown, not into
  // the source.
  const OptionContent content = TypeContent(list_, type);
  bits_ = content.Bits;
  return content;
}

bool TypeListEditor::AnyBit() const {
  return std::any_of(bits_.begin(), bits_.end(), [](bool b) { return b; });
}

bool TypeListEditor::MayToggle(int32_t bit) const {
  return ValidBit(bit) && !locked_[static_cast<std::size_t>(bit)];
}

bool TypeListEditor::SetBit(int32_t bit, bool ticked) {
  // An unchanged tick returns false before the flag is touched, so ticking a bit to its current
  // state never marks the type changed.
  if (!MayToggle(bit) || bits_[static_cast<std::size_t>(bit)] == ticked) return false;
  bits_[static_cast<std::size_t>(bit)] = ticked;
  changed_ = true;
  return true;
}

void TypeListEditor::ShowBits(const OptionBits& bits) { bits_ = bits; }

void TypeListEditor::ResetBits() {
  bits_ = {};
  locked_ = {};
}

void TypeListEditor::SetBitLabel(int32_t bit, const Text& label) {
  if (ValidBit(bit)) labels_[static_cast<std::size_t>(bit)] = label;
}

void TypeListEditor::ApplyLocks(const OptionBits& bits) {
  const int32_t level = Level();
  // Without a table the labels are compared with an empty Text.
  const Text unassigned = strMain_ ? strMain_->Item(kUnassignedEntry) : Text();
  for (std::size_t bit = 0; bit < bits.size(); ++bit) {
    bool& locked = locked_[bit];
    if (!bits[bit]) {
      // Production may tick any assigned bit that is clear.
      if (level == kProductionLevel) locked = IsUnassignedLabel(labels_[bit], unassigned, true);
    } else if (level == kProductionLevel) {
      locked = true;  // and may not clear a set one
    } else if (level == kDeveloperLevel && IsUnassignedLabel(labels_[bit], unassigned, false)) {
      // Nothing unlocks a bit again at this level while the window is open.
      locked = true;
    }
  }
}

TypeListEditor::SaveDecision TypeListEditor::BeforeSwitch() const {
  // Below the developer level the list is never written: edits are dropped unasked.
  if (Level() != kDeveloperLevel) return SaveDecision::Discard;
  return changed_ ? SaveDecision::Ask : SaveDecision::Stay;
}

bool TypeListEditor::Save(const OptionContent& content, Text* message) {
  // The flag is cleared even when StoreEntry fails, so the save question is not asked again for
  // the same edits.
  const bool stored = list_.StoreEntry(currentType_, content, message);
  changed_ = false;
  return stored;
}
