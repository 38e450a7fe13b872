/*
 * Saves and restores a window's placement as five named values, plus extra named properties,
 * either in a SettingsStore key or in an IniFile section. CapturePlacement turns the window state
 * into a WindowPlacement and PlacementValues turns that into text pairs. ParsePlacement and
 * ApplyPlacement do the reverse, with range checks so that stored values cannot produce a huge or
 * off-screen window. Reading goes through a callback that reports whether a name was found, so
 * both stores share one parser. Extras are applied after the placement whether or not a placement
 * was found.
 */
#include "placement.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "config_keys.h"
#include "files.h"
#include "inifile.h"
#include "settings_store.h"

namespace {

[[maybe_unused]] constexpr int32_t kShowNormal = 1;  // the value a normal window stores
constexpr int32_t kShowMinimized = 2;
constexpr int32_t kShowMaximized = 3;
// Set only together with showCmd kShowMinimized. ApplyPlacement tests it with &, so other bits in
// flags do not matter.
constexpr int32_t kRestoreToMaximized = 2;  // flag: a minimised window was maximised before
// The largest width or height accepted for a stored rectangle, both when parsing and when
// applying.
constexpr int kMaxExtent = 32767;
// Stored coordinates beyond ±1000000 reject the placement, which also keeps right minus left well
// inside int32.
constexpr int32_t kMaxCoordinate = 1000000;

// Accepts an optional sign and digits, with blanks around them allowed. The bound is 2147483647 on
// both sides, so "-2147483648" is rejected.
bool ParseWhole(const Text& text, int32_t* value) {
  const Text s = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483647LL) return false;
  }
  *value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

// Needs exactly four comma-separated whole numbers, so "1,2,3" and "1,2,3,4,5" both fail. On
// failure out may already be partly written.
bool ParseFour(const Text& text, int32_t out[4]) {
  const QList<QByteArray> parts = text.split(',');
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!ParseWhole(parts[i], &out[i])) return false;
  return true;
}

Text JoinFour(const int32_t v[4]) {
  return Text::number(v[0]) + ',' + Text::number(v[1]) + ',' + Text::number(v[2]) + ',' +
         Text::number(v[3]);
}

// An extra whose name is absent, or whose set is empty, is left untouched.
void ApplyExtras(const QList<PlacementProperty>& extra,
                 const std::function<Text(const Text& name, bool* found)>& read) {
  for (const PlacementProperty& p : extra) {
    bool found = false;
    const Text value = read(p.name, &found);
    if (found && p.set) p.set(value);
  }
}

QList<QPair<Text, Text>> AllValues(QWidget* window, const QList<PlacementProperty>& extra) {
  QList<QPair<Text, Text>> values = PlacementValues(CapturePlacement(window));
  for (const PlacementProperty& p : extra)
    if (p.get) values.append({p.name, p.get()});
  return values;
}

}  // namespace

PlacementProperty WidthProperty(QWidget* component) {
  return PlacementProperty{
      FromQt(component->objectName()) + "_Width",
      [component] { return Text::number(component->width()); },
      [component](const Text& value) {
        int32_t width = 0;
        if (ParseWhole(value, &width) && width > 0 && width <= kMaxExtent)
          component->resize(width, component->height());
      }};
}

// The lambdas hold the QString pointer, so value must outlive the property.
PlacementProperty TextProperty(const Text& component, const Text& property, QString* value) {
  return PlacementProperty{component + "_" + property, [value] { return FromQt(*value); },
                           [value](const Text& text) { *value = ToQt(text); }};
}

WindowPlacement CapturePlacement(const QWidget* window) {
  WindowPlacement p;
  const Qt::WindowStates state = window->windowState();
  // A minimised window that was also maximised notes that in flags. A maximised window stores its
  // current top-left in minMax[2] and [3]. Otherwise showCmd and minMax keep what WindowPlacement
  // starts with.
  if (state & Qt::WindowMinimized) {
    p.showCmd = kShowMinimized;
    if (state & Qt::WindowMaximized) p.flags = kRestoreToMaximized;
  } else if (state & Qt::WindowMaximized) {
    p.showCmd = kShowMaximized;
    p.minMax[2] = window->geometry().x();
    p.minMax[3] = window->geometry().y();
  }
  // pixelsPerInch is only stored; ApplyPlacement does not read it.
  if (const QScreen* screen = window->screen()) p.pixelsPerInch = qRound(screen->logicalDotsPerInch());
  // Child windows have no normal geometry of their own; their rectangle is it.
  QRect r = window->isWindow() ? window->normalGeometry() : QRect();
  if (r.isEmpty()) r = window->geometry();
  p.normal = r;
  return p;
}

void ApplyPlacement(QWidget* window, const WindowPlacement& placement) {
  const QRect r = placement.normal;
  if (r.width() > 0 && r.height() > 0 && r.width() <= kMaxExtent && r.height() <= kMaxExtent) {
    // Child widgets are placed without a screen check. A top-level window is placed only when its
    // rectangle meets the available area of some screen.
    bool onScreen = !window->isWindow();
    if (!onScreen)
      for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(r);
    // A fixed-size window is only moved. When the rectangle is off every screen, a resizable
    // window takes just the size and keeps its position.
    const bool fixedSize = window->minimumSize() == window->maximumSize();
    if (onScreen) {
      if (fixedSize) window->move(r.topLeft());
      else window->setGeometry(r);
    } else if (!fixedSize) {
      window->resize(r.size());
    }
  }
  // Minimised is never restored: both bits are dropped, then maximised is added only for showCmd
  // 3, or for showCmd 2 with the restore flag.
  Qt::WindowStates state = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  // A window without a maximise button, or of fixed size, is never maximised
  // by what was stored (once maximised, it could not be restored).
  const bool maximisable = (window->windowFlags() & Qt::WindowMaximizeButtonHint) &&
                           window->minimumSize() != window->maximumSize();
  if (maximisable &&
      (placement.showCmd == kShowMaximized ||
       (placement.showCmd == kShowMinimized && (placement.flags & kRestoreToMaximized))))
    state |= Qt::WindowMaximized;
  window->setWindowState(state);
}

QList<QPair<Text, Text>> PlacementValues(const WindowPlacement& placement) {
  const QRect& r = placement.normal;
  // Right and bottom are written exclusive, so a window at 10,20 of size 300x200 stores
  // "10,20,310,220".
  const int32_t norm[4] = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return {{config::kPlacementFlags, Text::number(placement.flags)},
          {config::kPlacementShowCmd, Text::number(placement.showCmd)},
          {config::kPlacementPixelsPerInch, Text::number(placement.pixelsPerInch)},
          {config::kPlacementMinMaxPos, JoinFour(placement.minMax)},
          {config::kPlacementNormPos, JoinFour(norm)}};
}

bool ParsePlacement(const std::function<Text(const Text& name, bool* found)>& read,
                    WindowPlacement* placement) {
  bool found = false;
  int32_t norm[4];
  // NormPos is required. The other four values are optional and keep the WindowPlacement defaults
  // when missing or malformed.
  if (!ParseFour(read(config::kPlacementNormPos, &found), norm) || !found) return false;
  // Right and bottom are exclusive. Coordinates far off any desktop are not
  // a placement (and would overflow the rectangle).
  for (int32_t v : norm)
    if (v < -kMaxCoordinate || v > kMaxCoordinate) return false;
  // Example: "10,20,310,220" passes as a 300x200 rectangle, while "10,20,10,220" (zero width) or
  // any width above 32767 rejects the whole placement.
  if (norm[2] - norm[0] <= 0 || norm[2] - norm[0] > kMaxExtent || norm[3] - norm[1] <= 0 ||
      norm[3] - norm[1] > kMaxExtent)
    return false;
  WindowPlacement p;
  p.normal = QRect(norm[0], norm[1], norm[2] - norm[0], norm[3] - norm[1]);
  int32_t value = 0;
  if (ParseWhole(read(config::kPlacementFlags, &found), &value)) p.flags = value;
  if (ParseWhole(read(config::kPlacementShowCmd, &found), &value)) p.showCmd = value;
  if (ParseWhole(read(config::kPlacementPixelsPerInch, &found), &value)) p.pixelsPerInch = value;
  int32_t minMax[4];
  if (ParseFour(read(config::kPlacementMinMaxPos, &found), minMax)) std::copy(minMax, minMax + 4, p.minMax);
  *placement = p;
  return true;
}

bool SavePlacement(QWidget* window, SettingsStore& store, const Text& key, const Text& subkey,
                   const QList<PlacementProperty>& extra) {
  // All values go below key\subkey in one WriteStrings call, so they are written together under
  // one lock.
  return store.WriteStrings(key + '\\' + subkey, AllValues(window, extra));
}

bool RestorePlacement(QWidget* window, const SettingsStore& store, const Text& key,
                      const Text& subkey, const QList<PlacementProperty>& extra) {
  const Text path = key + '\\' + subkey;
  const auto read = [&](const Text& name, bool* found) { return store.ReadString(path, name, found); };
  WindowPlacement p;
  const bool placed = ParsePlacement(read, &p);
  if (placed) ApplyPlacement(window, p);
  ApplyExtras(extra, read);
  return placed;
}

bool SavePlacement(QWidget* window, const QString& iniPath, const Text& section,
                   const QList<PlacementProperty>& extra) {
  // A file that is there but cannot be read is not replaced (IniFile refuses).
  IniFile ini(iniPath);
  for (const auto& [name, value] : AllValues(window, extra)) ini.WriteString(section, name, value);
  // The folder is made only after the values are set; a failed mkpath returns false before
  // anything is written.
  if (!QDir().mkpath(QFileInfo(iniPath).absolutePath())) return false;
  return ini.UpdateFile();
}

bool RestorePlacement(QWidget* window, const QString& iniPath, const Text& section,
                      const QList<PlacementProperty>& extra) {
  const IniFile ini(iniPath);
  // An IniFile read gives no found flag, so ValueExists supplies it; a present but empty value
  // counts as found.
  const auto read = [&](const Text& name, bool* found) {
    *found = ini.ValueExists(section, name);
    return ini.ReadString(section, name, Text());
  };
  WindowPlacement p;
  const bool placed = ParsePlacement(read, &p);
  if (placed) ApplyPlacement(window, p);
  ApplyExtras(extra, read);
  return placed;
}

// The INI sits beside the settings store and is named after the program file: /usr/bin/setup720
// gives <store folder>/setup720.INI. The fixed name is used when the program file has no base
// name.
QString ProgramUserIniPath() {
  const QString folder = QFileInfo(SettingsStore::DefaultPath()).absolutePath();
  QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  if (name.isEmpty()) name = QStringLiteral("Setup720");
  return folder + "/" + name + ".INI";
}
