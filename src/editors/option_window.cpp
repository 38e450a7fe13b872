/*
 * Builds the device options windows. TOptionFormBase supplies the tool bar, the tab control with
 * the display and print grids and their value choosers, the size rules and a disabled, busy window
 * during exchanges. TFormOption adds the option bit list, the type box, the serial number fields
 * and the maintenance of the type list. A type chosen in the box goes through the editor member
 * into the bits and grid codes; a send builds records from the window through option_transfer, and
 * a receive reads the option record and then the list record. Before a type switch, a page change
 * by the user or a close, SaveQuestion lets the editor store, drop or ask.
 */
#include "option_window.h"

#include <algorithm>
#include <tuple>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/option_transfer.h"
#include "editors/records.h"
#include "editors/serial_number.h"
#include "lang/translate.h"
#include "link/glb.h"
#include "link/service_record.h"
#include "util/dialogs.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/config_keys.h"
#include "util/inifile.h"
#include "util/msgbox.h"
#include "util/icons.h"

namespace {

constexpr int32_t kToolButtonWidth = 60;
constexpr int32_t kToolButtonHeight = 50;
constexpr int32_t kGridRowHeight = 20;
constexpr int32_t kChooserColumnWidth = 100;
constexpr int32_t kOptlistColumnWidth = 130;
// Pixels kept free so that a row of list entries, or a chooser beside its grid, does not fill its
// width to the last pixel.
constexpr int32_t kRowSlack = 2;
constexpr int32_t kBodyMargin = 8;
// What lies right of the type box: the serial number fields and their gaps.
constexpr int32_t kRightOfTypeBox = 220;

// Short forms for converting between the application's Text and widget strings.
QString Q(const Text& text) { return ToWidgetText(text); }
Text FromWidget(const QString& text) { return FromWidgetText(text); }

// A cell that has no item reads as empty text instead of failing.
Text CellText(const QTableWidget* grid, int32_t row, int32_t column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? FromQt(item->text()) : Text();
}

// Creates the item on first use. Cells are selectable and enabled, but the user cannot edit them,
// because ItemIsEditable is never set.
void SetCellText(QTableWidget* grid, int32_t row, int32_t column, const Text& text) {
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    grid->setItem(row, column, item);
  }
  item->setText(ToQt(text));
}

// Builds a read-only grid with fixed 20-pixel rows. widths gives the leading column widths in
// order; columns past its end keep Qt's default width. Every cell gets an empty item, so CellText
// and Choose find an item everywhere.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int32_t rows, int32_t columns,
                       int32_t rowHeaderWidth, std::initializer_list<int32_t> widths) {
  auto* grid = new QTableWidget(rows, columns, parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
  grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  grid->verticalHeader()->setFixedWidth(rowHeaderWidth);
  grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grid->horizontalHeader()->setFixedHeight(kGridRowHeight);
  int32_t column = 0;
  for (int32_t width : widths) grid->setColumnWidth(column++, width);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) SetCellText(grid, r, c, Text());
  // The first cell starts as the current cell, so a chooser double-click before any click goes to
  // row 1 of the first column.
  grid->setCurrentCell(0, 0);
  return grid;
}

QListWidget* MakeChooser(QWidget* parent, const char* name, const Text& hint) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setToolTip(Q(hint));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

// The width a grid needs to show all its columns.
int32_t GridWidth(const QTableWidget* grid) {
  // Adds the row header, both sides of the frame and room for a vertical scroll bar, so the
  // columns still fit when a scroll bar appears.
  int32_t width = grid->verticalHeader()->width() + 2 * grid->frameWidth() +
                  grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int32_t c = 0; c < grid->columnCount(); ++c) width += grid->columnWidth(c);
  return width;
}

// The width a cell needs for text: the item view's text margins and the grid line.
int32_t CellWidth(const QTableWidget* grid, const QString& text) {
  const int32_t margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  // For example, with a margin metric of 2, text 50 pixels wide needs 50 + 2*3 + 1 = 57 pixels.
  return grid->fontMetrics().horizontalAdvance(text) + 2 * margin + 1;
}

// A chooser whose page was never shown keeps the width it was given.
Text ChooserWidthText(int32_t pending, const QListWidget* list) {
  // A pending value of 0 or more is a stored width not yet applied and is saved as it is. Once it
  // has been applied (negative), the list's real width is saved. Without a list the value is 0.
  return Text::number(pending >= 0 || !list ? std::max(0, pending) : list->width());
}

}  // namespace

// ---------------------------------------------------------------------------

void InsertListCell(QList<Text>& column, int32_t row, const Text& cell) {
  // row counts from 1, and rows outside 1..size are ignored. Cells from row on move down one, and
  // the last cell drops off, so the column keeps its length: inserting X at row 2 of [A,B,C] gives
  // [A,X,B].
  if (row < 1 || row > column.size()) return;
  for (qsizetype r = column.size() - 1; r >= row; --r) column[r] = column[r - 1];
  column[row - 1] = cell;
}

// Removes the row (counted from 1) and moves the cells below it up by one. The freed last cell is
// filled with emptyCell: deleting row 2 of [A,B,C] gives [A,C,empty].
void DeleteListCell(QList<Text>& column, int32_t row, const Text& emptyCell) {
  if (row < 1 || row > column.size()) return;
  for (qsizetype r = row - 1; r + 1 < column.size(); ++r) column[r] = column[r + 1];
  column.last() = emptyCell;
}

// ---------------------------------------------------------------------------

TOptionFormBase::TransferScope::TransferScope(TOptionFormBase* form)
    : form_(form), busy_(Glb->Port.TryAcquire(PortUse::Window)) {
  // The focus is noted before the tool bar and body are disabled, and the destructor restores it
  // after enabling them again. Until then no button or field takes clicks.
  form->KeepFocus();
  form->toolBar_->setEnabled(false);
  form->body_->setEnabled(false);
}

TOptionFormBase::TransferScope::~TransferScope() {
  // The port use is released first; the widgets are enabled again only when the scope has a form.
  busy_.Release();
  if (form_) {
    form_->toolBar_->setEnabled(true);
    form_->body_->setEnabled(true);
    form_->RestoreFocus();
  }
}

// Shared window setup. It sets the title and size, and centres the window on the primary screen
// when there is no window host. It builds a tool bar row above a body that takes the remaining
// height, the tab control, the start timer, and the two chooser widths as extra placement
// properties.
TOptionFormBase::TOptionFormBase(const char* objectName, const Text& placementSubkey,
                                 int32_t width, int32_t height, QWidget* parent)
    : TChildForm(objectName, config::kOptionPlacement.key, placementSubkey, parent) {
  setWindowTitle(Q("Ger\xE4teoptionen"));
  resize(width, height);
  if (!CurrentWindowHost())
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  toolBar_ = new QWidget(this);
  auto* tools = new QHBoxLayout(toolBar_);
  tools->setContentsMargins(2, 2, 2, 2);
  tools->setSpacing(0);
  // The stretch always stays last. MakeToolButton inserts each button before it, so the buttons
  // line up from the left in the order they were created.
  tools->addStretch(1);
  body_ = new QWidget(this);
  outer->addWidget(toolBar_);
  outer->addWidget(body_, 1);

  PageControl1 = new QTabWidget(body_);
  PageControl1->setObjectName("PageControl1");
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    // Only a page change made by the user reaches UserChangedPage. ShowPage sets pageByProgram_
    // around its own changes.
    if (!pageByProgram_) UserChangedPage();
  });

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Timer1Timer stops the timer on its first timeout, so each start fires only once.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TOptionFormBase::Timer1Timer);

  // The chooser widths are stored with the placement; they take effect once
  // the splitters have their size.
  AddPlacementProperty(PlacementProperty{
      "list_dw1_Width", [this] { return ChooserWidthText(pendingWidth1_, list_dw1); },
      [this](const Text& value) {
        // A negative stored value becomes 0, which ApplyChooserWidth treats as no stored width.
        // The width is tried at once; if the splitter has no size yet, the event filter applies it
        // later.
        pendingWidth1_ = std::max(0, ParseInt(value));
        ApplyChooserWidth(Splitter1, list_dw1, &pendingWidth1_);
      }});
  AddPlacementProperty(PlacementProperty{
      "list_dw2_Width", [this] { return ChooserWidthText(pendingWidth2_, list_dw2); },
      [this](const Text& value) {
        pendingWidth2_ = std::max(0, ParseInt(value));
        ApplyChooserWidth(Splitter2, list_dw2, &pendingWidth2_);
      }});
}

// The placement includes the chooser widths: saved while the lists still exist.
TOptionFormBase::~TOptionFormBase() { SavePlacementNow(); }

// standardIcon is a QStyle::StandardPixmap passed as an int. The button is placed in the tool bar
// as it is created.
QToolButton* TOptionFormBase::MakeToolButton(const char* name, const Text& caption,
                                             const Text& hint, int standardIcon) {
  auto* button = new QToolButton(toolBar_);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(Q(caption));
  SetComponentHint(button, hint);
  button->setIcon(StandardIcon(static_cast<QStyle::StandardPixmap>(standardIcon)));
  button->setIconSize(kChildToolbarIconSize);
  button->setAutoRaise(true);  // flat
  // A button without a caption shows only its icon.
  button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly
                                               : Qt::ToolButtonTextUnderIcon);
  button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
  // Two-line captions must fit the 60-pixel button: a smaller font where needed.
  QFont font = button->font();
  const QStringList lines = button->text().split(QLatin1Char('\n'));
  auto widest = [&lines](const QFont& f) {
    const QFontMetrics metrics(f);
    int32_t w = 0;
    for (const QString& line : lines) w = std::max<int32_t>(w, metrics.horizontalAdvance(line));
    return w;
  };
  // The font shrinks by half points until the widest caption line fits within 54 pixels, and it
  // never goes below 6 points. For example, a 9-point font whose widest line is 60 pixels steps to
  // 8.5, then 8, and so on until the line fits.
  while (font.pointSizeF() > 6 && widest(font) > kToolButtonWidth - 6)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  button->setFont(font);
  auto* tools = static_cast<QHBoxLayout*>(toolBar_->layout());
  tools->insertWidget(tools->count() - 1, button);
  return button;
}

// Builds the serial number field. readOnly gives a greyed copy that cannot take the focus.
QLineEdit* TOptionFormBase::MakeSerialEdit(QWidget* parent, bool readOnly) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName("EditSernr");
  // "KR" and "-" are fixed, the two letters are upper case, four digits.
  edit->setInputMask(QStringLiteral("KR>aa-0000; "));
  edit->setText(ToQt(kEmptySerialText));
  edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Nine widths of 'W' plus 16 pixels. The font is fixed-pitch, so every character has that width.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 9 + 16);
  edit->setReadOnly(readOnly);
  if (readOnly) {
    QPalette greyed = edit->palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    edit->setPalette(greyed);
    edit->setFocusPolicy(Qt::NoFocus);
  }
  return edit;
}

Text TOptionFormBase::SerialFieldValue() const {
  // displayText includes the mask's fixed characters and blanks. The text is then brought to
  // kSerialTextLength characters.
  return FixLength(FromQt(EditSernr->displayText()), kSerialTextLength);
}

// A null table is allowed: each table getter then falls back to the built-in table.
void TOptionFormBase::SetTables(const OptionTables& tables) {
  strGlobalOpt_ = tables.StrGlobalOpt;
  strDis_ = tables.StrDis;
  strPrint_ = tables.StrPrint;
}

const MessageTable& TOptionFormBase::StrGlobalOptTable() const {
  return strGlobalOpt_ ? *strGlobalOpt_ : *BuiltInOptionTables().StrGlobalOpt;
}

const MessageTable& TOptionFormBase::StrDisTable() const {
  return strDis_ ? *strDis_ : *BuiltInOptionTables().StrDis;
}

const MessageTable& TOptionFormBase::StrPrintTable() const {
  return strPrint_ ? *strPrint_ : *BuiltInOptionTables().StrPrint;
}

// Builds the Display and Drucken pages, in that order. Each page is a splitter with the grid on
// the left and its chooser on the right; the grid takes the extra width and the chooser keeps its
// size.
void TOptionFormBase::AddListPages() {
  TabDisplay = new QWidget;
  TabDisplay->setObjectName("TabDisplay");
  auto* displayLayout = new QVBoxLayout(TabDisplay);
  displayLayout->setContentsMargins(2, 2, 2, 2);
  Splitter1 = new QSplitter(Qt::Horizontal, TabDisplay);
  Splitter1->setObjectName("Splitter1");
  // kDisplayCount columns of kDisplayRows rows, with a 20-pixel row header.
  GridDisplay = MakeGrid(Splitter1, "GridDisplay", kDisplayRows, kDisplayCount, 20, {81, 80, 79});
  list_dw1 = MakeChooser(Splitter1, "list_dw1",
                         "Doppelklick f\xFCgt Messwert\r\nin die Displaytabelle ein");
  Splitter1->addWidget(GridDisplay);
  Splitter1->addWidget(list_dw1);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  displayLayout->addWidget(Splitter1);
  PageControl1->addTab(TabDisplay, QStringLiteral("Display"));

  TabDrucken = new QWidget;
  TabDrucken->setObjectName("TabDrucken");
  auto* printLayout = new QVBoxLayout(TabDrucken);
  printLayout->setContentsMargins(2, 2, 2, 2);
  Splitter2 = new QSplitter(Qt::Horizontal, TabDrucken);
  Splitter2->setObjectName("Splitter2");
  Gridprint = MakeGrid(Splitter2, "Gridprint", kPrintRows, 1, 30, {119});
  list_dw2 = MakeChooser(Splitter2, "list_dw2",
                         "Doppelklick f\xFCgt Messwert\r\nin die Drucktabelle ein");
  Splitter2->addWidget(Gridprint);
  Splitter2->addWidget(list_dw2);
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);
  printLayout->addWidget(Splitter2);
  PageControl1->addTab(TabDrucken, QStringLiteral("Drucken"));

  for (QSplitter* splitter : {Splitter1, Splitter2}) {
    splitter->setChildrenCollapsible(false);
    // The form watches both splitters, so eventFilter can apply the stored chooser widths once the
    // splitters have a size.
    splitter->installEventFilter(this);
  }
  // The choosers lay out their entries in rows across, with at least 100 pixels per column.
  KeepListColumns(list_dw1, kChooserColumnWidth, true);
  KeepListColumns(list_dw2, kChooserColumnWidth, true);

  connect(list_dw1, &QListWidget::itemDoubleClicked, this, &TOptionFormBase::ChooseDisplayValue);
  connect(list_dw2, &QListWidget::itemDoubleClicked, this, &TOptionFormBase::ChoosePrintValue);
}

void TOptionFormBase::FillListPages() {
  const MessageTable& strDis = StrDisTable();
  const MessageTable& strPrint = StrPrintTable();
  list_dw1->clear();
  // Each chooser lists every code from 0 upward, so an entry's row index equals its code.
  for (int32_t code = 0; code < kDisplayCodeCount; ++code)
    list_dw1->addItem(ToQt(DisplayCell(strDis, code)));
  list_dw2->clear();
  for (int32_t code = 0; code < kPrintCodeCount; ++code)
    list_dw2->addItem(ToQt(PrintCell(strPrint, code)));

  QStringList columns;
  for (int32_t c = 1; c <= kDisplayCount; ++c) columns << QStringLiteral("Display %1").arg(c);
  GridDisplay->setHorizontalHeaderLabels(columns);
  QStringList rows;
  for (int32_t r = 1; r <= kDisplayRows; ++r) rows << QString::number(r);
  GridDisplay->setVerticalHeaderLabels(rows);
  // The print grid has a single column with a blank header.
  Gridprint->setHorizontalHeaderLabels({QString()});
  rows.clear();
  for (int32_t r = 1; r <= kPrintRows; ++r) rows << QString::number(r);
  Gridprint->setVerticalHeaderLabels(rows);
  FitListPages();
}

void TOptionFormBase::FitListPages() {
  // Every cell a grid can show: the choosers' entries, the type list's names.
  int32_t display = 0;
  for (int32_t i = 0; i < list_dw1->count(); ++i)
    display = std::max(display, CellWidth(GridDisplay, list_dw1->item(i)->text()));
  int32_t print = 0;
  for (int32_t i = 0; i < list_dw2->count(); ++i)
    print = std::max(print, CellWidth(Gridprint, list_dw2->item(i)->text()));
  // Also measures the value names for codes 0 to 99, because ShowListCodes writes those into the
  // grids when valueNames is set.
  for (int32_t code = 0; code < 100; ++code) {
    display = std::max(display, CellWidth(GridDisplay, ToQt(DisplayValueCell(code))));
    print = std::max(print, CellWidth(Gridprint, ToQt(PrintValueCell(code))));
  }
  // Columns only grow. A width that is already larger than the widest text is kept.
  for (int32_t c = 0; c < GridDisplay->columnCount(); ++c)
    GridDisplay->setColumnWidth(c, std::max(GridDisplay->columnWidth(c), display));
  Gridprint->setColumnWidth(0, std::max(Gridprint->columnWidth(0), print));

  int32_t needed = 0;
  // Both pages are measured the same way, and needed keeps the larger requirement: the margins,
  // the whole grid, the splitter handle and the chooser's minimum width.
  for (const auto& [page, splitter, grid, list] :
       {std::tuple{TabDisplay, Splitter1, GridDisplay, list_dw1},
        std::tuple{TabDrucken, Splitter2, Gridprint, list_dw2}}) {
    // The splitter may not squeeze a chooser below its widest entry.
    list->setMinimumWidth(std::max(0, list->sizeHintForColumn(0)) + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + kRowSlack);
    const QMargins margins = page->layout()->contentsMargins();
    needed = std::max(needed, margins.left() + margins.right() + GridWidth(grid) +
                                  splitter->handleWidth() + list->minimumWidth());
  }
  // The choosers' column layout is redone because their minimum widths have just changed.
  RefitListColumns();
  // Every page has the width of the one shown; the window grows until the
  // pages hold grid and chooser side by side.
  const QWidget* shown = PageControl1->currentWidget();
  // A page that is not laid out yet has width 0 and causes no resize. For example, needed 620 with
  // a 560-pixel page widens the frame by 60.
  if (shown && shown->width() > 0 && needed > shown->width()) {
    QWidget* frame = Frame();
    frame->resize(frame->width() + needed - shown->width(), frame->height());
  }
}

// Applies the column layout again to every list registered with KeepListColumns.
void TOptionFormBase::RefitListColumns() {
  for (const ColumnList& c : columnLists_) SetListColumns(c.list, c.width, c.across);
}

// Fills the choosers and grid headers, then starts the one-shot timer that runs the first receive.
void TOptionFormBase::FirstShown() {
  FillListPages();
  Timer1->start();
}

void TOptionFormBase::Timer1Timer() {
  Timer1->stop();
  BtReceiveClick();
}

void TOptionFormBase::BtCloseClick() { close(); }

void TOptionFormBase::ShowPage(QWidget* page) {
  // The change is marked as the program's, so the currentChanged handler does not call
  // UserChangedPage.
  pageByProgram_ = true;
  PageControl1->setCurrentWidget(page);
  pageByProgram_ = false;
}

// ---- grids and choosers ----

Text TOptionFormBase::DisplayCellText(int32_t column, int32_t row) const {
  // Takes the column first here, while CellText takes the row first.
  return CellText(GridDisplay, row, column);
}

Text TOptionFormBase::PrintCellText(int32_t row) const { return CellText(Gridprint, row, 0); }

// Reads the cells column by column: codes[c][r] is row r of display c, the same order
// ShowListCodes reads.
DisplayCodes TOptionFormBase::GridDisplayCodes() const {
  DisplayCodes codes{};
  for (int32_t c = 0; c < kDisplayCount; ++c)
    for (int32_t r = 0; r < kDisplayRows; ++r)
      codes[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] =
          CellCode(DisplayCellText(c, r));
  return codes;
}

PrintCodes TOptionFormBase::GridPrintCodes() const {
  PrintCodes codes{};
  for (int32_t r = 0; r < kPrintRows; ++r)
    codes[static_cast<std::size_t>(r)] = CellCode(PrintCellText(r));
  return codes;
}

// With valueNames set, the cells show value names (used for a type's content and for a copy).
// Otherwise they show the message tables' texts (used after reading the instrument).
void TOptionFormBase::ShowListCodes(const DisplayCodes& display, const PrintCodes& print,
                                    bool valueNames) {
  const MessageTable& strDis = StrDisTable();
  const MessageTable& strPrint = StrPrintTable();
  for (int32_t c = 0; c < kDisplayCount; ++c)
    for (int32_t r = 0; r < kDisplayRows; ++r) {
      const int32_t code = display[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
      SetCellText(GridDisplay, r, c, valueNames ? DisplayValueCell(code) : DisplayCell(strDis, code));
    }
  for (int32_t r = 0; r < kPrintRows; ++r) {
    const int32_t code = print[static_cast<std::size_t>(r)];
    SetCellText(Gridprint, r, 0, valueNames ? PrintValueCell(code) : PrintCell(strPrint, code));
  }
}

// Inserts into the grid's current column, or into the first column when no column is current.
void TOptionFormBase::ChooseDisplayValue(QListWidgetItem* item) {
  Choose(GridDisplay, std::max(0, GridDisplay->currentColumn()), kDisplayRows, item,
         kDisplayDeleteCode);
}

void TOptionFormBase::ChoosePrintValue(QListWidgetItem* item) {
  Choose(Gridprint, 0, kPrintRows, item, kPrintDeleteCode);
}

void TOptionFormBase::Choose(QTableWidget* grid, int32_t column, int32_t rows,
                             QListWidgetItem* item, int32_t deleteCode) {
  if (!item) return;
  // row counts from 1. A current row index of 3 gives row 4, so the cell at index 3 takes the
  // entry. Afterwards index 4 becomes current, so repeated double-clicks fill downward.
  const int32_t row = std::clamp(grid->currentRow(), 0, rows - 1) + 1;  // 1-based
  QList<Text> cells;
  for (int32_t r = 0; r < rows; ++r) cells.append(CellText(grid, r, column));
  const Text chosen = FromQt(item->text());
  // The delete code removes the current row's cell instead of inserting the entry; the last row
  // becomes empty.
  if (CellCode(chosen) == deleteCode) {
    DeleteListCell(cells, row, Text());
  } else {
    InsertListCell(cells, row, chosen);
  }
  for (int32_t r = 0; r < rows; ++r) SetCellText(grid, r, column, cells[r]);
  // A deletion leaves the cursor where it is and does not call ListsEdited.
  if (CellCode(chosen) == deleteCode) return;
  // On the last row the cursor stays there.
  if (row < rows) grid->setCurrentCell(row, column);
  ListsEdited();
}

// ---- exchanges ----

bool TOptionFormBase::CheckInstrument() {
  // Without a connection the user sees the no-instrument text, and no exchange starts.
  if (Glb->CheckConnection(Glb->ComPort)) return true;
  ShowInfo(Glb->NoInstrumentText());
  return false;
}

bool TOptionFormBase::OtherTransferRunning() { return Glb->TransferBusy(); }

bool TOptionFormBase::ReadListRecord() {
  bool ok = false;
  const QByteArray bytes = ReadParameterRecord(ListRecord::kAddress, ListRecord::kSize, &ok);
  if (!ok) {
    // Zeros from a failed read would show as "TRaum" in every row.
    ShowError(TrimBlanks(Glb->StrError->Item(17)));
    return false;
  }
  // Only a successful read reaches the grids, and the cells then show the message tables' texts.
  const ListRecord record = ListRecord::FromBytes(bytes);
  ShowListCodes(record.DisplayCodesOf(), record.PrintCodesOf(), false);
  return true;
}

bool TOptionFormBase::SendListRecord() {
  // Sends what the grids show, not what was last read.
  return WriteListRecord(ListRecord::FromCodes(GridDisplayCodes(), GridPrintCodes()));
}

// ---- layout ----

void TOptionFormBase::SetSizeRule(int32_t minWidth, int32_t minHeight, int32_t resetWidth,
                                  int32_t resetHeight) {
  // A window below the minimum width or height snaps back to the reset size in that dimension
  // only.
  minWidth_ = minWidth;
  minHeight_ = minHeight;
  resetWidth_ = resetWidth;
  resetHeight_ = resetHeight;
}

void TOptionFormBase::LayoutWindow() {
  const bool narrow = width() < minWidth_;
  const bool low = height() < minHeight_;
  if (!narrow && !low) return;
  // The frame (an MDI sub-window) carries the size; keep its border.
  QWidget* frame = Frame();
  const int32_t extraW = frame->width() - width();
  const int32_t extraH = frame->height() - height();
  // Only the dimension that is too small is reset. With the rules 330/300/447/453, a 300×500
  // window becomes 447×500, plus the frame's border.
  frame->resize((narrow ? resetWidth_ : width()) + extraW, (low ? resetHeight_ : height()) + extraH);
}

void TOptionFormBase::resizeEvent(QResizeEvent* event) {
  TChildForm::resizeEvent(event);
  // Runs after every resize, so dragging the window below its minimum snaps it back.
  LayoutWindow();
}

// Registers the list so it is laid out again on its own resize and on RefitListColumns, and lays
// it out now.
void TOptionFormBase::KeepListColumns(QListWidget* list, int32_t columnWidth, bool across) {
  columnLists_.append({list, columnWidth, across});
  list->installEventFilter(this);
  SetListColumns(list, columnWidth, across);
}

void TOptionFormBase::SetListColumns(QListWidget* list, int32_t columnWidth, bool across) {
  // No entry is cut: a column is at least as wide as the widest one.
  const int32_t widest = std::max(0, list->sizeHintForColumn(0));
  list->setFlow(across ? QListView::LeftToRight : QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  if (across) list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // contentsRect: the viewport is resized only after the list's own resize
  // event. Along the rows the vertical scroll bar takes its share.
  const int32_t room = list->contentsRect().width() -
                       (across ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
  // For example, room 330, columnWidth 100 and widest 80 give 3 columns, and a cell width of
  // max(20, 80, 110 - 2) = 108.
  const int32_t columns = std::max(1, room / std::max(columnWidth, widest));
  // A row filled to the last pixel wraps before its first entry.
  const int32_t cellWidth = std::max({20, widest, room / columns - kRowSlack});
  const int32_t cellHeight = list->fontMetrics().height() + 4;
  // The grid size is set only when it changes, so repeated resize events do not lay out an
  // unchanged list again.
  if (list->gridSize() != QSize(cellWidth, cellHeight)) list->setGridSize(QSize(cellWidth, cellHeight));
}

bool TOptionFormBase::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize)
    for (const ColumnList& c : columnLists_)
      if (watched == c.list) SetListColumns(c.list, c.width, c.across);
  // The splitters get their final size only after the layout has settled.
  if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
      (watched == Splitter1 || watched == Splitter2))
    QTimer::singleShot(0, this, [this] {
      ApplyChooserWidth(Splitter1, list_dw1, &pendingWidth1_);
      ApplyChooserWidth(Splitter2, list_dw2, &pendingWidth2_);
    });
  // The event is always passed on; this filter never consumes one.
  return TChildForm::eventFilter(watched, event);
}

void TOptionFormBase::ApplyChooserWidth(QSplitter* splitter, QListWidget* list, int32_t* pending) {
  // *pending: a stored width, 0 for none (the grid then gets the room its
  // columns need), negative once applied.
  if (!splitter || !list || *pending < 0) return;
  const int32_t total = splitter->width() - splitter->handleWidth();
  // A hidden splitter, or one without a size, leaves pending as it is, so a later Show or Resize
  // event applies it.
  if (total <= 0 || !splitter->isVisible()) return;
  int32_t chooser = *pending;
  if (chooser == 0) {
    const auto* grid = qobject_cast<const QTableWidget*>(splitter->widget(0));
    // With no stored width, the chooser gets whatever the grid's full width leaves.
    chooser = total - (grid ? GridWidth(grid) : 0);
  }
  const int32_t least = std::max(100, list->minimumWidth());
  // The width is at least 100 pixels (or the list's minimum width) and at most total minus 40,
  // which keeps 40 pixels for the grid when there is room. For example, total 500, stored 480 and
  // least 120 give 460.
  chooser = std::clamp(chooser, least, std::max(least, total - 40));
  *pending = -1;
  splitter->setSizes({total - chooser, chooser});
}

// ===========================================================================

TFormOption::TFormOption(QWidget* parent, const OptionTables& tables)
    : TOptionFormBase("FormOption", config::kOptionPlacement.subkey, 703, 547, parent),
      editor_([] { return Glb ? Glb->UserLevel : 0; }, Glb ? Glb->StrMain : nullptr) {
  // The tables are set before anything reads them. A null table falls back to the built-in one.
  SetTables(tables);
  SetOpenCentred(true);
  // Building the pages is no change of page by the user.
  QSignalBlocker buildingPages(PageControl1);
  // These items are read by index: 0 names the type-0 entry of the box, 1 is the save question, 7
  // the bad option record, 9 the invalid serial text and 11 the send error.
  StrOpt = new MessageTable(
      this, "StrOpt",
      {"Aktuelles Ger\xE4t", "\xC4nderungen speichern ?", "Ger\xE4teoptionen", "Neuer Ger\xE4tetyp",
       "nn Bezeichnung", "Ger\xE4t wirklich l\xF6schen ?", "Ger\xE4te Texte",
       "Options-Satz fehlerhaft", "Ger\xE4te Texte", "Fehler", "Keine", "Sende Fehler", "Datei",
       "kann nicht geladen werden!?'", "Keine \xC4nderung"});

  // The buttons appear in the tool bar in creation order, to the left of the stretch.
  BtClose = MakeToolButton("BtClose", Text(), "Fenster schliessen", QStyle::SP_DialogCloseButton);
  BtNeu = MakeToolButton("BtNeu", "Neuer\rTyp", "Neues Ger\xE4t", QStyle::SP_FileIcon);
  BtDel = MakeToolButton("BtDel", "Typ\rl\xF6schen", "Ger\xE4t l\xF6schen", QStyle::SP_TrashIcon);
  BtSend = MakeToolButton("BtSend", "Zum Ger\xE4t\rsenden", "Zum Ger\xE4t senden", QStyle::SP_ArrowUp);
  BtReceive = MakeToolButton("BtReceive", "Vom Ger\xE4t\rholen", "Aus Ger\xE4t holen",
                             QStyle::SP_ArrowDown);
  BtLoad = MakeToolButton("BtLoad", "Aus Datei \rLaden", "Aus Datei laden|",
                          QStyle::SP_DialogOpenButton);
  BtStore = MakeToolButton("BtStore", "\xC4nderung\rspeichern", "In Datei Speichern",
                           QStyle::SP_DialogSaveButton);

  // The type box and the serial number fields.
  Label1 = new QLabel(Q("Ger\xE4tetyp"), Body());
  Label1->setObjectName("Label1");
  EditTyp = new QComboBox(Body());
  EditTyp->setObjectName("EditTyp");
  EditTyp->setMaxVisibleItems(30);
  Label2 = new QLabel(QStringLiteral("Seriennummer"), Body());
  Label2->setObjectName("Label2");
  EditSernr = MakeSerialEdit(Body(), false);
  EditSernrint = new QLineEdit(Body());
  EditSernrint->setObjectName("EditSernrint");
  EditSernrint->setReadOnly(true);
  EditSernrint->setFixedWidth(82);
  EditKennziffer = new QLineEdit(Body());
  EditKennziffer->setObjectName("EditKennziffer");
  EditKennziffer->setReadOnly(true);
  // The code field takes what remains of kRightOfTypeBox after the 10-pixel gap, the serial field,
  // the 82-pixel number field, two 2-pixel gaps and the body margin. These match the grid columns
  // set below.
  EditKennziffer->setFixedWidth(kRightOfTypeBox - 10 - EditSernr->width() - 2 - 82 - 2 - kBodyMargin);

  // Pages: "Ausstattung", "Display", "Drucken", and "Kopie von" without a tab.
  TabAusstattung = new QWidget;
  TabAusstattung->setObjectName("TabAusstattung");
  auto* optLayout = new QVBoxLayout(TabAusstattung);
  optLayout->setContentsMargins(2, 2, 2, 2);
  Optlist = new QListWidget(TabAusstattung);
  Optlist->setObjectName("Optlist");
  optLayout->addWidget(Optlist);
  PageControl1->addTab(TabAusstattung, QStringLiteral("Ausstattung"));
  // Display and Drucken go between Ausstattung and the copy page, so the pages run Ausstattung,
  // Display, Drucken, Kopie von.
  AddListPages();
  TabKopie = new QWidget;
  TabKopie->setObjectName("TabKopie");
  auto* copyLayout = new QVBoxLayout(TabKopie);
  Label3 = new QLabel(Q("Quelle w\xE4hlen"), TabKopie);
  Label3->setObjectName("Label3");
  ListBoxCopy = new QListWidget(TabKopie);
  ListBoxCopy->setObjectName("ListBoxCopy");
  BitBtnOK = new QPushButton(QStringLiteral("OK"), TabKopie);
  BitBtnOK->setObjectName("BitBtnOK");
  BitBtnOK->setDefault(true);
  BitBtnAbbort = new QPushButton(QStringLiteral("Abbruch"), TabKopie);
  BitBtnAbbort->setObjectName("BitBtnAbbort");
  auto* copyButtons = new QHBoxLayout;
  copyButtons->addWidget(BitBtnOK);
  copyButtons->addWidget(BitBtnAbbort);
  copyButtons->addStretch(1);
  copyLayout->addWidget(Label3);
  copyLayout->addWidget(ListBoxCopy, 1);
  copyLayout->addLayout(copyButtons);
  PageControl1->addTab(TabKopie, QStringLiteral("Kopie von"));
  // The copy page is reached only through ShowPage in BtNeuClick; its tab stays hidden.
  PageControl1->setTabVisible(PageControl1->indexOf(TabKopie), false);
  // The option labels are laid out in columns of at least 130 pixels.
  KeepListColumns(Optlist, kOptlistColumnWidth);

  StatusBar1 = new QStatusBar(Body());
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // Three fixed panels of 200 pixels each; only panel 0 is written in this file.
  for (int32_t i = 0; i < 3; ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setFixedWidth(200);
    StatusBar1->addWidget(panel);
    panels_.append(panel);
  }

  auto* body = new QVBoxLayout(Body());
  body->setContentsMargins(kBodyMargin, 4, 0, 0);
  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(0);
  fields->setVerticalSpacing(2);
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(EditTyp, 1, 0);
  fields->setColumnMinimumWidth(1, 10);
  fields->addWidget(Label2, 0, 2, 1, 5);
  fields->addWidget(EditSernr, 1, 2);
  fields->setColumnMinimumWidth(3, 2);
  fields->addWidget(EditSernrint, 1, 4);
  fields->setColumnMinimumWidth(5, 2);
  fields->addWidget(EditKennziffer, 1, 6);
  // Column 7 takes the spare width, so the fields stay packed to the left.
  fields->setColumnStretch(7, 1);
  body->addLayout(fields);
  body->addSpacing(4);
  body->addWidget(PageControl1, 1);
  body->addWidget(StatusBar1);
  SetSizeRule(330, 300, 447, 453);

  buildingPages.unblock();
  connect(BtClose, &QToolButton::clicked, this, &TFormOption::BtCloseClick);
  connect(BtNeu, &QToolButton::clicked, this, &TFormOption::BtNeuClick);
  connect(BtDel, &QToolButton::clicked, this, &TFormOption::BtDelClick);
  connect(BtSend, &QToolButton::clicked, this, &TFormOption::BtSendClick);
  connect(BtReceive, &QToolButton::clicked, this, &TFormOption::BtReceiveClick);
  connect(BtLoad, &QToolButton::clicked, this, &TFormOption::BtLoadClick);
  connect(BtStore, &QToolButton::clicked, this, &TFormOption::BtStoreClick);
  // activated fires only when the user chooses an entry, not when code calls setCurrentIndex.
  connect(EditTyp, &QComboBox::activated, this, &TFormOption::EditTypChange);
  // textEdited, unlike textChanged, skips the program's own setText calls in EditSernrKeyUp and
  // BtReceiveClick.
  connect(EditSernr, &QLineEdit::textEdited, this, &TFormOption::EditSernrKeyUp);
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { CopyPageDone(true); });
  connect(BitBtnAbbort, &QPushButton::clicked, this, [this] { CopyPageDone(false); });
  // The user's tick goes to the editor; a text change (translation) only
  // renews the label the lock rules read.
  connect(Optlist, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Rows beyond the option bits are ignored.
    const int row = Optlist->row(item);
    if (row < 0 || row >= kOptionBitCount) return;
    editor_.SetBitLabel(row, FromWidget(item->text()));
    const bool ticked = item->checkState() == Qt::Checked;
    // When the editor refuses a tick, all bits are drawn again from the editor to undo it.
    // RenderBits blocks Optlist's signals, so this handler is not entered again.
    if (ticked != editor_.Bits()[static_cast<std::size_t>(row)] && !editor_.SetBit(row, ticked))
      RenderBits();
  });

  // Creating, deleting and storing types need user level 3, and each of those slots checks the
  // level again.
  if (!Developer()) {
    BtNeu->setEnabled(false);
    BtDel->setEnabled(false);
    BtStore->setEnabled(false);
  }
  // Loads the type list and selects the first box entry without applying a type.
  LoadTypeBox();
}

bool TFormOption::Developer() const { return Glb && Glb->UserLevel == 3; }

QString TFormOption::TypeListDir() const {
  // Uses the user file directory when it is set, otherwise the data directory.
  return Glb->UserFileDir.isEmpty() ? Glb->DataDir : Glb->UserFileDir;
}

QString TFormOption::TypeListPath() const { return TypeListDir() + Glb->UserFileName; }

Text TFormOption::StatusPanel(int32_t index) const {
  // Panel indices out of range read as empty text, and writes to them are ignored.
  return index >= 0 && index < panels_.size() ? FromQt(panels_[index]->text()) : Text();
}

void TFormOption::SetStatusPanel(int32_t index, const Text& text) {
  if (index >= 0 && index < panels_.size()) panels_[index]->setText(ToQt(text));
}

void TFormOption::SetCaptionWithFile(const Text& prefix) {
  setWindowTitle(Q(prefix + " [ " + FromQt(Glb->UserFileName) + " ]"));
}

// ---- the type box ----

void TFormOption::LoadTypeBox() {
  QString error;
  // A failed load is reported, but the box is still rebuilt from whatever the editor holds.
  if (editor_.Load(TypeListPath(), &error) == TTypeList::LoadStatus::Failed)
    ShowError(FromQt(error));
  RebuildTypeBox();
  SelectBoxEntry(0);
}

void TFormOption::RebuildTypeBox() {
  // Signals are blocked, so clearing and refilling the box sends no activation. Each entry carries
  // its type number as item data, and type 0 shows StrOpt item 0 instead of a name.
  const QSignalBlocker block(EditTyp);
  EditTyp->clear();
  for (int32_t type : editor_.BoxTypes())
    EditTyp->addItem(Q(type == 0 ? StrOpt->Item(0) : editor_.List().TypeName(type)), type);
}

// Searches the item data for the type number; returns -1 when the type has no entry.
int32_t TFormOption::BoxEntryOfType(int32_t type) const {
  for (int32_t i = 0; i < EditTyp->count(); ++i)
    if (EditTyp->itemData(i).toInt() == type) return i;
  return -1;
}

void TFormOption::SelectBoxEntry(int32_t entry) {
  const QSignalBlocker block(EditTyp);
  // An entry out of range clears the selection (index -1).
  EditTyp->setCurrentIndex(entry >= 0 && entry < EditTyp->count() ? entry : -1);
}

void TFormOption::ApplyBoxEntry(int32_t entry, bool ask) {
  SelectBoxEntry(entry);
  const int32_t index = EditTyp->currentIndex();
  // With no selection, type 0 is applied.
  ApplyType(index >= 0 ? EditTyp->itemData(index).toInt() : 0, ask);
}

void TFormOption::EditTypChange(int index) { ApplyBoxEntry(index); }

void TFormOption::ApplyType(int32_t type, bool ask) {
  // The save question comes before SwitchTo replaces the editor's content.
  if (ask) SaveQuestion();
  const OptionContent content = editor_.SwitchTo(type);
  EditKennziffer->setText(ToQt(IntToStrZero(type, 2)));
  RenderBits();
  ShowListCodes(content.Display, content.Print, true);
  // Panel 0 is cleared only when a box entry after the first is selected.
  if (EditTyp->currentIndex() > 0) SetStatusPanel(0, Text());
  UpdateSendEnabled();
}

// ---- option bits ----

void TFormOption::RenderBits() {
  // Signals are blocked, so redrawing does not feed ticks back through itemChanged. Bits the
  // editor will not let the user toggle are shown disabled.
  const QSignalBlocker block(Optlist);
  for (int32_t bit = 0; bit < Optlist->count() && bit < kOptionBitCount; ++bit) {
    QListWidgetItem* item = Optlist->item(bit);
    item->setCheckState(editor_.Bits()[static_cast<std::size_t>(bit)] ? Qt::Checked : Qt::Unchecked);
    item->setFlags(editor_.MayToggle(bit) ? item->flags() | Qt::ItemIsEnabled
                                          : item->flags() & ~Qt::ItemIsEnabled);
  }
}

OptionContent TFormOption::WindowContent() const {
  OptionContent content;
  // The bits come from the editor, the lists from the grids as they are shown.
  content.Bits = editor_.Bits();
  content.Display = GridDisplayCodes();
  content.Print = GridPrintCodes();
  return content;
}

void TFormOption::UpdateSendEnabled() { BtSend->setEnabled(editor_.AnyBit()); }

// ---- storing ----

void TFormOption::SaveQuestion() {
  // The editor decides first. Only an Ask decision shows the yes/no question, and Answer turns the
  // reply into a decision.
  TypeListEditor::SaveDecision decision = editor_.BeforeSwitch();
  if (decision == TypeListEditor::SaveDecision::Ask)
    decision = TypeListEditor::Answer(AskYesNo(StrOpt->Item(1)));
  ActOn(decision);
}

void TFormOption::ActOn(TypeListEditor::SaveDecision decision) {
  switch (decision) {
    case TypeListEditor::SaveDecision::Save:
      // The list file is written only when the editor accepted the shown content.
      if (StoreShown()) SaveTypeList(TypeListPath());
      break;
    case TypeListEditor::SaveDecision::Discard:
      editor_.Discard();
      break;
    case TypeListEditor::SaveDecision::Ask:
    case TypeListEditor::SaveDecision::Stay:
      break;
  }
}

bool TFormOption::StoreShown() {
  Text message;
  // When the editor refuses, its message is shown and nothing is written.
  if (editor_.Save(WindowContent(), &message)) return true;
  ShowInfo(message);
  return false;
}

bool TFormOption::SaveTypeList(const QString& path) {
  QString error;
  if (editor_.Write(path, &error)) return true;
  ShowError(FromQt(error));
  return false;
}

void TFormOption::WriteTypeListSettings() {
  // Records the type list's file and directory in the ini file.
  IniFile ini(Glb->IniPath());
  config::SavePath(ini, config::kTypeList, Glb->UserFileName);
  config::SavePath(ini, config::kInitDir, TypeListDir());
  ini.UpdateFile();
}

// ---- showing and closing ----

void TFormOption::FirstShown() {
  TOptionFormBase::FirstShown();
  const MessageTable& labels = StrGlobalOptTable();
  {
    const QSignalBlocker block(Optlist);
    Optlist->clear();
    // The bits are reset, and one checkable item is made for each option bit, labelled from items
    // 1 to kOptionBitCount of the label table, so item k labels bit k-1.
    editor_.ResetBits();
    for (int32_t k = 1; k <= kOptionBitCount; ++k) {
      auto* item = new QListWidgetItem(Q(labels.Item(k)), Optlist);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      item->setCheckState(Qt::Unchecked);
      editor_.SetBitLabel(k - 1, FromWidget(item->text()));
    }
  }
  // Refitted after filling, because the column width depends on the widest label.
  RefitListColumns();
  SetCaptionWithFile(StrOpt->Item(6));
  // Opens on the options page without triggering the save question.
  ShowPage(TabAusstattung);
}

bool TFormOption::CanClose() {
  if (!TOptionFormBase::CanClose()) return false;
  // Only developers are asked about unsaved changes on close. Once the base class agrees, closing
  // is not refused here.
  if (Developer()) SaveQuestion();
  return true;
}

// Every page change by the user asks whether to store.
void TFormOption::UserChangedPage() { SaveQuestion(); }

void TFormOption::resizeEvent(QResizeEvent* event) {
  TOptionFormBase::resizeEvent(event);
  // The type box takes the width left of the serial fields, but never less than 60 pixels.
  EditTyp->setFixedWidth(std::max(60, width() - kBodyMargin - kRightOfTypeBox));
}

// ---- the instrument ----

void TFormOption::BtReceiveClick() {
  if (OtherTransferRunning()) return;
  // Asked before the exchange: between the two block reads the question
  // would hold the transfer up. What the read then applies replaces the
  // window's content without asking again.
  SaveQuestion();
  if (!CheckInstrument()) return;
  // From here until the method returns, the tool bar and body are disabled.
  TransferScope busy(this);
  // The box returns to its first entry before the read, without applying it.
  SelectBoxEntry(0);
  const QByteArray bytes = ReadParameterRecord(OptionRecord::kAddress, OptionRecord::kSize);
  // A record that fails its checksum resets the window to type 0. The error is shown in a dialog
  // and in panel 0, the serial number is blanked, and the list record is not read.
  if (!OptionRecord::ChecksumValid(bytes)) {
    ApplyBoxEntry(0, false);
    ShowError(StrOpt->Item(7));
    SetStatusPanel(0, StrOpt->Item(7));
    EditSernr->setText(ToQt(kEmptySerialText));
    return;
  }
  const OptionRecord record = OptionRecord::FromBytes(bytes);
  const int32_t type = record.TypeNumber;
  const int32_t entry = BoxEntryOfType(type);
  // A known type is applied without the save question, which was already asked. A type without a
  // box entry is kept by the editor, and the box shows its first entry.
  if (entry >= 0) {
    ApplyBoxEntry(entry, false);
  } else {
    editor_.KeepInstrumentType(type);
    SelectBoxEntry(0);
  }
  EditKennziffer->setText(ToQt(IntToStrZero(type, 2)));
  // The serial number goes into Glb, where the serial number field and later sends read it.
  Glb->SerialNumber = record.SerialNumber;
  // The instrument's bits replace the type's bits that ApplyBoxEntry just showed.
  editor_.ShowBits(record.Bits);
  RenderBits();
  EditSernr->setText(ToQt(SerialNumberToText(record.SerialNumber)));
  EditSernrint->setText(ToQt(Text::number(Glb->SerialNumber)));
  // The list record follows the option record; ReadListRecord reports its own failure.
  ReadListRecord();
}

void TFormOption::BtSendClick() {
  if (OtherTransferRunning()) return;
  TransferScope busy(this);
  // The typed serial number is converted first, and the records then take it from
  // Glb->SerialNumber.
  SerialTextToNumber(SerialFieldValue());
  const OptionRecords records = MakeOptionRecords(Glb->SerialNumber, CurrentType(), WindowContent());
  // The service record notes the serial number, the type list file and what is written, then the
  // outcome. It is finished whether or not the write succeeds.
  ServiceRecord record(QStringLiteral("options write"));
  record.SetSerial(records.Option.SerialNumber, SerialNumberToText(records.Option.SerialNumber));
  record.AddFile(QStringLiteral("type list"), TypeListPath());
  record.SetWritten(CurrentType(), OptionBitsRecordText(records.Option.Bits), ListsRecordText(records.Lists));
  const bool written = WriteOptionRecords(records);
  record.Finish(written, written ? QString() : ToQt(StrOpt->Item(11)));
  if (!written) ShowError(StrOpt->Item(11));
}

void TFormOption::EditSernrKeyUp() {
  const Text typed = SerialFieldValue();
  // The field is rewritten only when SerialFieldText changed the text, and the cursor keeps its
  // position.
  const Text text = SerialFieldText(typed);
  if (text != typed) {
    const int cursor = EditSernr->cursorPosition();
    EditSernr->setText(ToQt(text));
    EditSernr->setCursorPosition(cursor);
  }
  // Valid letters update the serial text and number in Glb; otherwise the number field shows
  // StrOpt item 9.
  if (SerialLettersValid(text)) {
    Glb->SerialNumberText = text;
    SerialTextToNumber(text);
    EditSernrint->setText(ToQt(Text::number(Glb->SerialNumber)));
  } else {
    EditSernrint->setText(Q(StrOpt->Item(9)));
  }
}

// ---- type list maintenance ----

void TFormOption::BtNeuClick() {
  if (!Developer()) return;
  // Earlier changes are stored (or dropped) before the new type is named:
  // asked later, the question would stand between the copy page and its OK.
  SaveQuestion();
  const InputBoxResult answer = InputBox(StrOpt->Item(3), StrOpt->Item(4), editor_.DefaultNewName());
  // A blank name would make a line the box cannot list; it counts as no answer.
  const Text name = answer.text.left(kTypeNameLength);
  // When a new type is named, the copy page lists every box entry with its type number, so
  // CopyPageDone can copy from the one chosen.
  if (answer.ok && HasText(TrimBlanks(name))) {
    editor_.AddType(name);
    RebuildTypeBox();
    ListBoxCopy->clear();
    for (int32_t i = 0; i < EditTyp->count(); ++i) {
      auto* item = new QListWidgetItem(EditTyp->itemText(i), ListBoxCopy);
      item->setData(Qt::UserRole, EditTyp->itemData(i));
    }
    ShowPage(TabKopie);
  }
  // Whether the dialog was answered or cancelled, the last box entry is applied without asking and
  // the editor is marked changed.
  ApplyBoxEntry(EditTyp->count() - 1, false);
  editor_.MarkChanged();
}

void TFormOption::CopyPageDone(bool ok) {
  // The options page comes back first, so Abbruch only leaves the copy page. With no source
  // chosen, type 0's content is copied.
  ShowPage(TabAusstattung);
  if (!ok) return;
  const QListWidgetItem* source = ListBoxCopy->currentItem();
  const int32_t type = source ? source->data(Qt::UserRole).toInt() : 0;
  const OptionContent content = editor_.CopyFrom(type);
  RenderBits();
  ShowListCodes(content.Display, content.Print, true);
  if (EditTyp->currentIndex() > 0) SetStatusPanel(0, Text());
  UpdateSendEnabled();
}

void TFormOption::BtDelClick() {
  if (!Developer()) return;
  if (!AskYesNo(StrOpt->Item(5))) return;
  // The type the box shows: an instrument type without an entry is not deleted unseen.
  const int32_t index = EditTyp->currentIndex();
  // Reads the type number of the selected entry, or 0 when nothing is selected.
  const int32_t type = index >= 0 ? EditTyp->itemData(index).toInt() : 0;
  Text message;
  if (!editor_.DeleteType(type, &message)) {
    ShowError(message);
    return;
  }
  // A successful deletion is written to the list file at once. The box is then rebuilt, and its
  // second entry is applied, or entry 0 when only one remains.
  SaveTypeList(TypeListPath());
  RebuildTypeBox();
  ApplyBoxEntry(EditTyp->count() > 1 ? 1 : 0);
}

void TFormOption::BtStoreClick() {
  if (!Developer()) return;
  TFileDialog& dialog = Glb->SaveDialogtyp;
  dialog.InitialDir = TypeListDir();
  if (dialog.Execute()) {
    Glb->SetUserFile(dialog.FileName);
    SetCaptionWithFile(StrOpt->Item(2));
    // Stored or not, the flag is cleared.
    if (StoreShown()) SaveTypeList(TypeListPath());
    // Next time, the open dialog starts from the file just stored.
    Glb->OpenDialogTyp.FileName = TypeListPath();
  }
  // The save question follows in every case, including after a cancelled dialog.
  SaveQuestion();
}

void TFormOption::BtLoadClick() {
  TFileDialog& dialog = Glb->OpenDialogTyp;
  // Without an earlier file, the dialog starts in the data directory.
  if (dialog.FileName.isEmpty()) dialog.InitialDir = Glb->DataDir;
  if (dialog.Execute()) {
    QString error;
    if (editor_.LoadOther(dialog.FileName, &error)) {
      Glb->SetUserFile(dialog.FileName);
      SetCaptionWithFile(StrOpt->Item(8));
      // The box shows the names of the list just loaded at once.
      const int32_t position = std::max(0, EditTyp->currentIndex());
      RebuildTypeBox();
      ApplyBoxEntry(std::min(position, EditTyp->count() - 1));
    } else {
      ShowInfo(FromQt(error) + "!!");
    }
  }
  // The settings are written even when the dialog was cancelled or the load failed.
  WriteTypeListSettings();
}

TFormOption* OpenFormOption(const OptionTables& tables) {
  // The QPointer clears itself when the window is destroyed, so a new window can be created later.
  static QPointer<TFormOption> window;
  TFormOption* form =
      OpenSingle<TFormOption>(window, [&tables] { return new TFormOption(nullptr, tables); });
  // The size rule is checked again, for a window that opens smaller than its minimum.
  form->LayoutWindow();
  return form;
}
