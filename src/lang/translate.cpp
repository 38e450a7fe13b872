/*
 * Translates Qt windows from a language file held in one LanguageManager and, in manager mode,
 * adds a window's untranslated texts back into that file. A window's objectName picks its section,
 * and its named descendants are gathered depth first into Components. Each component carries a
 * Kind that decides which Qt setter or getter SetCaption, SetHint, Caption and Hint use. ApplyLine
 * splits one entry, finds its component by upper-cased name and writes the value; CollectTexts
 * goes the other way and appends "component.property=value" lines. TranslateWindow loads the INI
 * and command-line settings once before it applies anything, and Qt's own catalogue follows the
 * language that was loaded.
 */
#include "translate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "qt_language.h"
#include "util/helpers.h"
#include "util/msgtable.h"
#include "util/program_folder.h"

namespace {

// Chooses the setter and getter a component uses. KindOf assigns it by testing in a fixed order,
// and the first match wins.
enum class Kind {
  Label,
  Button,  // push button, tool button, flat speed button
  CheckBox,
  GroupBox,
  Action,  // menu item or toolbar button
  Menu,    // menu item with sub-items
  TabPage,
  ComboBox,
  ListBox,
  Table,  // message table
  Other
};

// The object is not owned. upperName holds the plain ASCII upper-case form that FindComponent
// compares, so language files may write names in any case.
struct Component {
  QObject* object;
  Text name;
  Text upperName;
  Kind kind;
};

// A tab page's parent is the tab widget's internal QStackedWidget, so the QTabWidget sits two
// levels up. The indexOf check makes sure the page really is one of its tabs; otherwise the result
// is null.
QTabWidget* TabWidgetOf(QWidget* page) {
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// Tab pages are tested before labels, buttons and group boxes. A QGroupBox placed directly as a
// tab is therefore TabPage, and its caption goes to the tab text rather than to its title.
Kind KindOf(QObject* object) {
  if (qobject_cast<MessageTable*>(object)) return Kind::Table;
  if (qobject_cast<QAction*>(object)) return Kind::Action;
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return Kind::Other;
  if (qobject_cast<QMenu*>(widget)) return Kind::Menu;
  if (TabWidgetOf(widget)) return Kind::TabPage;
  if (qobject_cast<QLabel*>(widget)) return Kind::Label;
  if (qobject_cast<QCheckBox*>(widget)) return Kind::CheckBox;
  if (qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget)) return Kind::Button;
  if (qobject_cast<QGroupBox*>(widget)) return Kind::GroupBox;
  if (qobject_cast<QComboBox*>(widget)) return Kind::ComboBox;
  if (qobject_cast<QListWidget*>(widget)) return Kind::ListBox;
  return Kind::Other;
}

// Windows inside a window (MDI children, dialogs) have components of their own.
bool IsOtherWindow(QObject* object) {
  if (qobject_cast<QMdiSubWindow*>(object)) return true;
  auto* widget = qobject_cast<QWidget*>(object);
  // A QMenu is a top-level widget whose type is Popup, not Window, Dialog or Sheet, so menus stay
  // part of the window that owns them.
  if (!widget || !widget->isWindow()) return false;
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

// Unnamed and "qt_" children are still descended into, so named components behind unnamed
// containers are found. An other window is skipped together with its whole subtree.
void AddComponents(QObject* parent, QList<Component>& out) {
  for (QObject* child : parent->children()) {
    if (IsOtherWindow(child)) continue;
    const QString name = child->objectName();
    // Qt's own helper objects carry names beginning with "qt_".
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
      const Text text = FromQt(name);
      out.append(Component{child, text, UpperPlainAscii(text), KindOf(child)});
    }
    AddComponents(child, out);
  }
}

// The components of a window in creation order (depth first).
QList<Component> Components(QObject* window) {
  QList<Component> out;
  AddComponents(window, out);
  return out;
}

// Linear search. If two components share a name apart from case, the first one met depth first
// wins. An empty name never matches.
const Component* FindComponent(const QList<Component>& components, const Text& name) {
  if (name.isEmpty()) return nullptr;
  const Text upper = UpperPlainAscii(name);
  for (const Component& component : components)
    if (component.upperName == upper) return &component;
  return nullptr;
}

// An action counts as a toolbar button when any of its associated objects is a QToolBar.
bool InToolBar(QAction* action) {
  const QList<QObject*> owners = action->associatedObjects();
  return std::any_of(owners.begin(), owners.end(),
                     [](QObject* owner) { return qobject_cast<QToolBar*>(owner) != nullptr; });
}

// An action without a tool tip of its own reports its text; that is no hint.
QString OwnToolTip(QAction* action) {
  // A fresh action with the same text reports the tool tip Qt derives from that text alone. If the
  // real tip equals it, the action has no tip of its own and an empty string is returned.
  QAction plain(action->text());
  const QString tip = action->toolTip();
  return tip == plain.toolTip() ? QString() : tip;
}

// ComboBox, ListBox, Table and Other take no caption and are left unchanged.
void SetCaption(const Component& c, const QString& text) {
  switch (c.kind) {
    case Kind::Label: static_cast<QLabel*>(c.object)->setText(text); break;
    case Kind::Button:
    case Kind::CheckBox: static_cast<QAbstractButton*>(c.object)->setText(text); break;
    case Kind::GroupBox: static_cast<QGroupBox*>(c.object)->setTitle(text); break;
    case Kind::Action: {
      auto* action = static_cast<QAction*>(c.object);
      action->setText(text);
      // A toolbar button shows its caption as given, an empty first line included.
      if (InToolBar(action)) action->setIconText(text);
      break;
    }
    case Kind::Menu: static_cast<QMenu*>(c.object)->setTitle(text); break;
    case Kind::TabPage: {
      auto* page = static_cast<QWidget*>(c.object);
      QTabWidget* tabs = TabWidgetOf(page);
      // The index is looked up at each call because the page's position among the tabs can change.
      tabs->setTabText(tabs->indexOf(page), text);
      break;
    }
    default: break;
  }
}

// A dynamic property that keeps the whole "short|long" hint, because the tool tip holds only the
// short part. Hint and ComponentHint read this property first.
constexpr char kHintProperty[] = "setup720Hint";

// The short hint: the text before the first "|".
QString ShortHint(const QString& hint) {
  // "Save|Writes the file" gives "Save"; text without a bar is returned whole.
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.left(bar);
}

void SetHint(const Component& c, const QString& text) {
  const QString shown = ShortHint(text);
  switch (c.kind) {
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::GroupBox: static_cast<QWidget*>(c.object)->setToolTip(shown); break;
    case Kind::Action: static_cast<QAction*>(c.object)->setToolTip(shown); break;
    case Kind::Menu: static_cast<QMenu*>(c.object)->menuAction()->setToolTip(shown); break;
    case Kind::TabPage: {
      auto* page = static_cast<QWidget*>(c.object);
      QTabWidget* tabs = TabWidgetOf(page);
      tabs->setTabToolTip(tabs->indexOf(page), shown);
      break;
    }
    // The default branch returns before the property is stored, so labels, combo boxes, lists and
    // tables keep no whole hint from here.
    default: return;  // labels take no hint
  }
  c.object->setProperty(kHintProperty, text);
}

QString Caption(const Component& c) {
  switch (c.kind) {
    case Kind::Label: return static_cast<QLabel*>(c.object)->text();
    case Kind::Button:
    case Kind::CheckBox: return static_cast<QAbstractButton*>(c.object)->text();
    case Kind::GroupBox: return static_cast<QGroupBox*>(c.object)->title();
    case Kind::Action: return static_cast<QAction*>(c.object)->text();
    case Kind::Menu: return static_cast<QMenu*>(c.object)->title();
    case Kind::TabPage: {
      auto* page = static_cast<QWidget*>(c.object);
      QTabWidget* tabs = TabWidgetOf(page);
      return tabs->tabText(tabs->indexOf(page));
    }
    default: return QString();
  }
}

// A stored whole hint wins. Otherwise the tool tip is read; for actions, OwnToolTip keeps a tip
// derived from the caption from being collected as a hint.
QString Hint(const Component& c) {
  const QVariant whole = c.object->property(kHintProperty);
  if (whole.isValid()) return whole.toString();
  switch (c.kind) {
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::GroupBox:
    case Kind::ComboBox: return static_cast<QWidget*>(c.object)->toolTip();
    case Kind::Action: return OwnToolTip(static_cast<QAction*>(c.object));
    default: return QString();
  }
}

// An entry for the window's own base name with property Caption sets the window title. The same
// entry is still looked up as a component afterwards. Indexed entries outside a control's current
// count are ignored.
void ApplyLine(const Text& line, QObject* window, const Text& baseName,
               const QList<Component>& components) {
  const LanguageEntry entry = SplitEntry(line);
  const Text value = ValueToText(entry.value);
  // Stays -1 unless ClassifyProperty stores an index, and the bounds checks below reject -1.
  int32_t index = -1;
  const EntryProperty property = ClassifyProperty(entry.property, &index);
  if (property == EntryProperty::Caption && !baseName.isEmpty() && entry.component == baseName)
    if (auto* widget = qobject_cast<QWidget*>(window)) widget->setWindowTitle(ToWidgetText(value));
  const Component* c = FindComponent(components, entry.component);
  if (!c) return;
  switch (property) {
    case EntryProperty::Caption: SetCaption(*c, ToWidgetText(value)); break;
    case EntryProperty::Hint: SetHint(*c, ToWidgetText(value)); break;
    case EntryProperty::Item:
      if (c->kind == Kind::ComboBox) {
        auto* combo = static_cast<QComboBox*>(c->object);
        if (index >= 0 && index < combo->count()) combo->setItemText(index, ToWidgetText(value));
      }
      break;
    case EntryProperty::Strings:
      if (c->kind == Kind::Table) {
        auto* table = static_cast<MessageTable*>(c->object);
        // The table takes the value as Text, without the newline conversion the widgets get.
        if (index >= 0 && index < table->Count()) table->SetItem(index, value);
      }
      break;
    case EntryProperty::Items:
      if (c->kind == Kind::ListBox) {
        auto* list = static_cast<QListWidget*>(c->object);
        if (index >= 0 && index < list->count()) list->item(index)->setText(ToWidgetText(value));
      }
      break;
    case EntryProperty::Other: break;
  }
}

Text BaseNameOf(const QObject* window) { return WindowBaseName(FromQt(window->objectName())); }

// "/opt/prog" becomes "/opt/prog/". An empty path stays empty, so EnsureConfigured still treats it
// as unset.
QString WithSeparator(QString dir) {
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

}  // namespace

// CR LF is replaced before a lone CR, so "a\r\nb\rc" becomes "a\nb\nc" and not "a\n\nb\nc".
QString ToWidgetText(const Text& text) {
  QString s = ToQt(text);
  if (s.contains(QLatin1Char('\r'))) {
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  return s;
}

// Every form is first brought to LF and then each LF becomes CR LF. "a\r\nb\nc" gives
// "a\r\nb\r\nc" with no doubled CR.
Text FromWidgetText(const QString& text) {
  Text s = FromQt(text);
  if (s.contains('\r')) {
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
  }
  s.replace("\n", "\r\n");
  return s;
}

// Works on any action or widget, whatever its Kind. The whole hint is stored even on an object
// that is neither.
void SetComponentHint(QObject* component, const Text& hint) {
  if (!component) return;
  const QString text = ToWidgetText(hint);
  const QString shown = ShortHint(text);
  if (auto* action = qobject_cast<QAction*>(component)) action->setToolTip(shown);
  else if (auto* widget = qobject_cast<QWidget*>(component)) widget->setToolTip(shown);
  component->setProperty(kHintProperty, text);
}

// Returns CR LF line ends, the form the language file uses.
Text ComponentHint(const QObject* component) {
  if (!component) return {};
  const QVariant whole = component->property(kHintProperty);
  if (whole.isValid()) return FromWidgetText(whole.toString());
  if (auto* action = qobject_cast<const QAction*>(component)) return FromWidgetText(action->toolTip());
  if (auto* widget = qobject_cast<const QWidget*>(component)) return FromWidgetText(widget->toolTip());
  return {};
}

// argumentsSet_ lets an empty argument list count as given, while an empty string field means
// unset.
void LanguageManager::Configure(const QString& programDir, const QString& iniPath,
                                const QStringList& arguments, const Text& programBaseName) {
  programDir_ = WithSeparator(programDir);
  iniPath_ = iniPath;
  arguments_ = arguments;
  argumentsSet_ = true;
  programBaseName_ = programBaseName;
}

// Each empty field is filled on its own. programDir_ comes first because the default INI path is
// built from it.
void LanguageManager::EnsureConfigured() {
  if (programDir_.isEmpty()) {
    programDir_ = ProgramFolderPath();
  }
  if (iniPath_.isEmpty()) iniPath_ = programDir_ + QStringLiteral("Setup720.INI");
  if (!argumentsSet_) {
    arguments_ = QCoreApplication::arguments();
    argumentsSet_ = true;
  }
  if (programBaseName_.isEmpty())
    programBaseName_ = ProgramBaseName(QCoreApplication::applicationFilePath());
}

const QString& LanguageManager::ProgramDir() {
  EnsureConfigured();
  return programDir_;
}

const QString& LanguageManager::IniPath() {
  EnsureConfigured();
  return iniPath_;
}

void LanguageManager::SetLanguageName(const Text& name) {
  LanguageName = name;
  if (LanguageNameChanged) LanguageNameChanged(LanguageName);
}

// Settings load once, on first use. The language menu is filled before the section is applied, so
// its new items already exist when entries for them are applied or collected.
void LanguageManager::TranslateWindow(QObject* window) {
  if (!window) return;
  if (!SettingsLoaded) LoadLanguageSettings();
  const Text baseName = BaseNameOf(window);
  qsizetype section = baseName.isEmpty() ? -1 : Sections.Find(baseName);
  if (auto* main = qobject_cast<QMainWindow*>(window)) BuildLanguageMenu(main);
  // In manager mode CollectTexts supplies the index and creates a missing section, so every named
  // window gets applied.
  if (ManagerMode) section = CollectTexts(window);
  if (section >= 0) ApplySection(window, section);
  // MDI children open inside this window get their own sections.
  const QList<QMdiArea*> areas = window->findChildren<QMdiArea*>();
  for (QMdiArea* area : areas) {
    const QList<QMdiSubWindow*> children = area->subWindowList();
    for (QMdiSubWindow* sub : children) {
      QWidget* child = sub->widget();
      if (!child) continue;
      const Text childBase = BaseNameOf(child);
      const qsizetype childSection = childBase.isEmpty() ? -1 : Sections.Find(childBase);
      if (childSection >= 0) ApplySection(child, childSection);
    }
  }
}

void LanguageManager::ApplySection(QObject* window, qsizetype section) {
  const Text baseName = BaseNameOf(window);
  const QList<Component> components = Components(window);
  // A copy: applying may run code that changes the sections.
  const QList<Text> lines = Sections.sections[section].lines;
  for (const Text& line : lines) ApplyLine(line, window, baseName, components);
}

void LanguageManager::ApplyEntry(const Text& line, QObject* window) {
  if (!window) return;
  ApplyLine(line, window, BaseNameOf(window), Components(window));
}

void LanguageManager::LoadLanguageSettings() { LoadSettings(std::nullopt); }

// The file setting comes from the caller or the INI file, and command-line switches may replace
// it. Then the path is completed and looked up without regard to case. If the fallback file is
// missing as well, its path is kept and the load below fails.
void LanguageManager::LoadSettings(const std::optional<QString>& fileSetting) {
  EnsureConfigured();
  SettingsLoaded = true;
  const LanguageSettings settings = ReadLanguageSettings(iniPath_);
  LanguageFile = fileSetting ? *fileSetting : settings.languageFile;
  SetLanguageName(settings.languageName);
  const LanguageSwitches switches =
      EvaluateLanguageSwitches(arguments_, LanguageFile, programDir_, programBaseName_);
  LanguageFile = CompleteLanguagePath(switches.languageFile, programDir_);
  // Manager mode is only switched on here, never off.
  if (switches.managerMode) ManagerMode = true;
  if (!LanguageFile.isEmpty()) {
    QString found = FindFileNoCase(LanguageFile);
    if (found.isEmpty()) {
      const QString fallback = FallbackLanguageFile(programDir_, programBaseName_);
      found = FindFileNoCase(fallback);
      if (found.isEmpty()) found = fallback;
    }
    LanguageFile = found;
  }
  // The result is ignored: when loading fails, the previous sections stay in use.
  LoadLanguageFile(LanguageFile);
  FollowWithQt();
  if (view_) view_->SetCaption(LanguageFile);
  if (ManagerMode && view_) view_->ShowManager();
}

void LanguageManager::FollowWithQt() { UseQtLanguage(InterfaceLanguage(LanguageName, LanguageFile)); }

// Reads into a local first, so a failed read leaves Sections as they were. On success the
// upper-cased first line of the file replaces the language name taken from the INI file.
bool LanguageManager::LoadLanguageFile(const QString& path) {
  const QString found = FindFileNoCase(path);
  if (found.isEmpty()) return false;
  LanguageSections loaded;
  Text firstLine;
  if (!ReadLanguageFile(found, &loaded, &firstLine)) return false;
  Sections = std::move(loaded);
  SetLanguageName(UpperPlainAscii(firstLine));
  FollowWithQt();
  if (view_) view_->SectionsLoaded();
  return true;
}

bool LanguageManager::SaveLanguageFile(const QString& path, QString* error) {
  return WriteLanguageFile(path, Sections, error);
}

bool LanguageManager::ChooseLanguage(QAction* item) {
  return item && ChooseLanguage(item->data().toInt());
}

// Tags are 1-based. With three entries, tags 1 to 3 are valid and tag 3 picks MenuTable[2]. A
// missing item data converts to 0 and is rejected.
bool LanguageManager::ChooseLanguage(int32_t tag) {
  if (tag < 1 || tag > MenuTable.size()) return false;
  const QString fileName = MenuTable[tag - 1].fileName;
  EnsureConfigured();
  const bool stored = WriteLanguageFileSetting(iniPath_, fileName);
  // Read back from the INI file, so a file named on the command line still
  // wins; when the file could not be written, the choice applies all the same.
  LoadSettings(stored ? std::nullopt : std::optional<QString>(fileName));
  // Stores the language name LoadSettings has just set, which is the file's first line when that
  // file loaded.
  const bool storedAll = WriteLanguageSettings(iniPath_, fileName, LanguageName);
  if (mainWindow_) TranslateWindow(mainWindow_.data());
  if (LanguageChosen) LanguageChosen();
  return stored && storedAll;
}

// Only a top menu captioned "&Sprache" or "S&prache" that is still empty is filled. Once filled it
// is no longer empty, so later TranslateWindow calls do not add its items again.
void LanguageManager::BuildLanguageMenu(QWidget* mainWindow) {
  if (!mainWindow) return;
  QMenuBar* bar = nullptr;
  if (auto* main = qobject_cast<QMainWindow*>(mainWindow))
    bar = qobject_cast<QMenuBar*>(main->menuWidget());
  if (!bar) bar = mainWindow->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (!bar) return;
  QMenu* languageMenu = nullptr;
  const QList<QAction*> topItems = bar->actions();
  for (QAction* top : topItems) {
    QMenu* menu = top->menu();
    const Text caption = FromQt(top->text());
    if (menu && (caption == "&Sprache" || caption == "S&prache") && menu->actions().isEmpty()) {
      languageMenu = menu;
      break;
    }
  }
  if (!languageMenu) return;
  mainWindow_ = mainWindow;
  MenuTable = ScanLanguageFiles(ProgramDir());
  // Items are added from the last entry back. With three entries, i runs 2, 1, 0, giving names
  // MnSprache2 to MnSprache0 and data 3 to 1.
  for (qsizetype i = MenuTable.size() - 1; i >= 0; --i) {
    QAction* item = languageMenu->addAction(ToWidgetText(MenuTable[i].name));
    item->setObjectName(QStringLiteral("MnSprache") + QString::number(i));
    item->setData(static_cast<int>(i + 1));
    // The item is the connection's context, so the connection ends when the item is destroyed.
    QObject::connect(item, &QAction::triggered, item, [this, item] { ChooseLanguage(item); });
  }
}

// Appends only keys the section lacks, so existing translations are never overwritten. The passes
// group new lines by kind in a fixed order. A toolbar action is met in both the button pass and
// the action pass, but the key check keeps a single caption line.
qsizetype LanguageManager::CollectTexts(QObject* window) {
  if (!window) return -1;
  const Text baseName = BaseNameOf(window);
  if (baseName.isEmpty()) return -1;
  qsizetype section = Sections.Find(baseName);
  bool changed = false;
  if (section < 0) {
    section = Sections.Add(baseName);
    changed = true;
  }
  QList<Text>& lines = Sections.sections[section].lines;
  QSet<Text> keys;
  // Keys already in the section, so that add can reject any text that already has a line.
  for (const Text& line : lines) keys.insert(EntryKey(line));
  auto add = [&](const Text& component, const Text& property, const Text& text) {
    const Text value = TextToValue(text);
    if (!HasText(value)) return;
    // Separators before a value are skipped on reading, so such a text would
    // come back changed (a "..." caption would come back empty).
    if (value.startsWith('.') || value.startsWith('=')) return;
    const Text key = component + "." + property;
    if (keys.contains(key)) return;
    keys.insert(key);
    lines.append(key + "=" + value);
    changed = true;
  };

  // Stored under the window's base name, which ApplyLine turns back into the window title.
  if (auto* widget = qobject_cast<QWidget*>(window))
    add(baseName, "Caption", FromWidgetText(widget->windowTitle()));
  const QList<Component> components = Components(window);
  auto each = [&](auto&& step) {
    for (const Component& c : components) step(c);
  };
  each([&](const Component& c) {
    if (c.kind == Kind::Label) add(c.name, "Caption", FromWidgetText(Caption(c)));
  });
  each([&](const Component& c) {
    const bool toolbarButton =
        c.kind == Kind::Action && InToolBar(static_cast<QAction*>(c.object));
    if (c.kind == Kind::Button || toolbarButton) {
      add(c.name, "Caption", FromWidgetText(Caption(c)));
      add(c.name, "Hint", FromWidgetText(Hint(c)));
    }
  });
  each([&](const Component& c) {
    if (c.kind == Kind::GroupBox) add(c.name, "Caption", FromWidgetText(Caption(c)));
  });
  each([&](const Component& c) {
    if (c.kind == Kind::Action && !static_cast<QAction*>(c.object)->isSeparator())
      add(c.name, "Caption", FromWidgetText(Caption(c)));
    else if (c.kind == Kind::Menu)
      add(c.name, "Caption", FromWidgetText(Caption(c)));
  });
  each([&](const Component& c) {
    if (c.kind == Kind::TabPage) add(c.name, "Caption", FromWidgetText(Caption(c)));
  });
  each([&](const Component& c) {
    if (c.kind == Kind::CheckBox) {
      // For check boxes the hint line comes before the caption line.
      add(c.name, "Hint", FromWidgetText(Hint(c)));
      add(c.name, "Caption", FromWidgetText(Caption(c)));
    }
  });
  each([&](const Component& c) {
    if (c.kind != Kind::ComboBox) return;
    auto* combo = static_cast<QComboBox*>(c.object);
    add(c.name, "Hint", FromWidgetText(Hint(c)));
    for (int i = 0; i < combo->count(); ++i)
      add(c.name, "Item[" + Text::number(i) + "]", FromWidgetText(combo->itemText(i)));
  });
  each([&](const Component& c) {
    if (c.kind != Kind::Table) return;
    auto* table = static_cast<MessageTable*>(c.object);
    for (int i = 0; i < table->Count(); ++i)
      add(c.name, "Strings[" + Text::number(i) + "]", table->Item(i));
  });
  each([&](const Component& c) {
    if (c.kind != Kind::ListBox) return;
    auto* list = static_cast<QListWidget*>(c.object);
    for (int i = 0; i < list->count(); ++i)
      add(c.name, "Items[" + Text::number(i) + "]", FromWidgetText(list->item(i)->text()));
  });
  // The view is told only when a section or a line was added.
  if (changed && view_) view_->SectionsChanged();
  return section;
}

// Also drops the callbacks, the view, the main window pointer and Qt's catalogue, so nothing from
// an earlier test reaches the next one.
void LanguageManager::Reset() {
  Sections.Clear();
  LanguageFile.clear();
  LanguageName.clear();
  ManagerMode = false;
  SettingsLoaded = false;
  MenuTable.clear();
  LanguageNameChanged = nullptr;
  LanguageChosen = nullptr;
  DropQtLanguage();
  programDir_.clear();
  iniPath_.clear();
  arguments_.clear();
  argumentsSet_ = false;
  programBaseName_.clear();
  view_ = nullptr;
  mainWindow_.clear();
}

// A function-local static, created on the first call and shared by every caller.
LanguageManager& Language() {
  static LanguageManager manager;
  return manager;
}

void TranslateWindow(QWidget* window) { Language().TranslateWindow(window); }
void TranslateWindow(QObject* window) { Language().TranslateWindow(window); }
