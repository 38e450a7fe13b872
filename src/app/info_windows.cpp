/*
 * Builds three information dialogs. TAboutBox is a fixed-size list of tab-separated lines, drawn
 * by a delegate at tab stops measured in dialog units. TFormInfolist is one reused tool window,
 * placed near a given point, that shows a text with a painted logo beside it or below it.
 * TFormDisclaim shows the terms of use, which are accepted by typing OK. Each dialog is translated
 * before it shows and then runs modally. The info window and the disclaimer sit in file-level
 * QPointers and are created on first use; the disclaimer's outcome either stores the acceptance in
 * the INI file or closes the main window.
 */
#include "info_windows.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "lang/translate.h"
#include "link/glb.h"
#include "util/config_keys.h"
#include "util/dialogs.h"
#include "util/modal.h"
#include "util/files.h"
#include "util/helpers.h"
#include "util/inifile.h"
#include "util/msgbox.h"
#include "util/msgtable.h"

namespace {

// Centres the whole frame, title bar included, on the primary screen's available area; with no
// primary screen the window stays where it is.
void CentreOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect box = window->frameGeometry();
  box.moveCenter(screen->availableGeometry().center());
  window->move(box.topLeft());
}

// Both Window and Base are set, so plain widgets and item views (which paint with Base) get the
// same colour; autofill makes the widget paint it itself.
void FillWith(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Base, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// ---- information box ----

// Draws a line's tab-separated pieces at the list's tab stops.
class TabbedLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the item itself so that tabs land on the box's tab stops: the selection fill first,
  // then each piece at its laid-out x plus the indent, in a rectangle as wide as the piece plus
  // one pixel.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    // Saving and restoring the painter keeps this item's pen and font from carrying over to the
    // next item.
    painter->save();
    if (selected) painter->fillRect(opt.rect, opt.palette.highlight());
    painter->setFont(opt.font);
    painter->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
    const QFontMetrics metrics(opt.font);
    const int tab = TAboutBox::TabStopPixels(opt.font);
    for (const TAboutBox::Piece& piece : TAboutBox::LayoutTabs(opt.text, metrics, tab)) {
      const QRect place(opt.rect.left() + kIndent + piece.x, opt.rect.top(),
                        metrics.horizontalAdvance(piece.text) + 1, opt.rect.height());
      painter->drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
    }
    painter->restore();
  }

  // The width runs to the end of the last piece, with the indent on both sides, so horizontal
  // scrolling reaches the widest line; every row is kLineHeight high, which matches
  // setUniformItemSizes.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QFontMetrics metrics(opt.font);
    const QList<TAboutBox::Piece> pieces =
        TAboutBox::LayoutTabs(opt.text, metrics, TAboutBox::TabStopPixels(opt.font));
    int width = kIndent;
    if (!pieces.isEmpty())
      width += pieces.last().x + metrics.horizontalAdvance(pieces.last().text) + kIndent;
    return {width, TAboutBox::kLineHeight};
  }

 private:
  // Left margin in pixels before the first piece, also added after the last one in sizeHint.
  static constexpr int kIndent = 2;
};

// ---- information list ----

// The logo: drawn here, 200 x 130, scaled down into the place it gets.
QPixmap MakeLogo() {
  QPixmap logo(200, 130);
  logo.fill(Qt::transparent);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 200, 130);
  fill.setColorAt(0.0, QColor(0, 0, 128));
  fill.setColorAt(1.0, QColor(40, 150, 210));
  QPainterPath frame;
  // The frame is inset by one pixel, so the 2-pixel outline drawn on it stays inside the 200 x 130
  // pixmap.
  frame.addRoundedRect(QRectF(1, 1, 198, 128), 14, 14);
  p.fillPath(frame, fill);
  p.setPen(QPen(QColor(255, 255, 255, 180), 2));
  p.drawPath(frame);
  p.setPen(QColor(255, 255, 224));
  QFont big(QStringLiteral("Arial"));
  big.setPixelSize(44);
  big.setBold(true);
  p.setFont(big);
  p.drawText(QRect(0, 14, 200, 56), Qt::AlignCenter, QStringLiteral("ORX"));
  QFont small(QStringLiteral("Arial"));
  small.setPixelSize(26);
  small.setBold(true);
  p.setFont(small);
  p.drawText(QRect(0, 68, 200, 32), Qt::AlignCenter, QStringLiteral("720"));
  p.setPen(QPen(QColor(255, 255, 224), 2));
  p.drawLine(40, 106, 160, 106);
  return logo;
}

// Holds the logo once and draws it scaled to the widget's current size.
class LogoView : public QWidget {
 public:
  explicit LogoView(QWidget* parent) : QWidget(parent), logo_(MakeLogo()) {}
  const QPixmap& Logo() const { return logo_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the 200:130 shape and aligns the logo to the right edge and the top; for example, a
    // 100 x 100 view draws 100 x 65 at x 0, and a 300 x 130 view draws 200 x 130 at x 100.
    const QSize size = logo_.size().scaled(this->size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint(width() - size.width(), 0), size), logo_);
  }

 private:
  QPixmap logo_;
};

// Becomes null once the window is destroyed, so FormInfolist then makes a new one.
QPointer<TFormInfolist> g_infolist;

// ---- disclaimer ----

QPointer<TFormDisclaim> g_disclaim;
// True only while Execute is inside its modal run; CloseDisclaimer uses it to defer the deletion
// instead of deleting the dialog under its own running loop.
bool g_disclaimRunning = false;

// Empty unless SetMainWindowCloser set it; when it is set, it replaces the default way the main
// window is closed.
std::function<void()>& Closer() {
  static std::function<void()> closer;
  return closer;
}

// Queued: the main window may be in the middle of its own showing.
void CloseMainWindow() {
  // An installed closer takes over completely, and the main window is not touched here.
  if (Closer()) {
    Closer()();
    return;
  }
  // If the language manager knows no main window, nothing is closed.
  if (QWidget* main = Language().MainWindow())
    QMetaObject::invokeMethod(main, [main] { main->close(); }, Qt::QueuedConnection);
}

// The acceptance goes into the INI file at once, so it survives a crash.
bool StoreAcceptance() {
  // Without the global state there is no INI path, so nothing is stored and the result is false.
  if (!Glb) return false;
  IniFile ini(Glb->IniPath());
  config::Save(ini, config::kDisclaim, true);
  return ini.UpdateFile();
}

// A 20 x 20 printer icon drawn in code; the half-pixel coordinates put the 1-pixel outlines on
// whole pixels, so they stay sharp under antialiasing.
QIcon PrinterIcon() {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5.5, 1.5, 9, 6));      // paper in
  p.setBrush(QColor(150, 150, 160));
  p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);  // body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5.5, 12.5, 9, 6));     // paper out
  p.setPen(QColor(0, 160, 0));
  p.drawPoint(QPointF(15.5, 9.5));
  return QIcon(pixmap);
}

}  // namespace

// ===== TAboutBox =====

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("AboutBox");
  setWindowTitle(QStringLiteral("Info"));

  listBox_ = new QListWidget(this);
  listBox_->setObjectName("ListBox");
  listBox_->setFrameShape(QFrame::NoFrame);
  // Uniform sizes let the view use one row size for all lines, which holds because the delegate
  // gives every line kLineHeight.
  listBox_->setUniformItemSizes(true);
  listBox_->setSelectionMode(QAbstractItemView::SingleSelection);
  listBox_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setBold(true);
  listBox_->setFont(font);
  FillWith(listBox_, QColor(131, 226, 222));
  // The viewport is what paints behind the rows, so it gets the list's coloured palette and fills
  // itself with it.
  listBox_->viewport()->setAutoFillBackground(true);
  listBox_->viewport()->setPalette(listBox_->palette());
  listBox_->setItemDelegate(new TabbedLineDelegate(listBox_));
  connect(listBox_, &QListWidget::itemClicked, this, &TAboutBox::ListBoxClick);

  strip_ = new QFrame(this);
  strip_->setObjectName("Panel1");
  // This 41-pixel height is counted again in the dialog's fixed size below.
  strip_->setFixedHeight(41);
  okButton_ = new QPushButton(QStringLiteral("OK"), strip_);
  okButton_->setObjectName("OKButton");
  okButton_->setFlat(true);
  okButton_->setFixedSize(75, 25);
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  auto* stripLayout = new QHBoxLayout(strip_);
  stripLayout->setContentsMargins(0, 8, 0, 8);
  stripLayout->addStretch();
  stripLayout->addWidget(okButton_);
  stripLayout->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(listBox_);
  layout->addWidget(strip_);
  // Room for the main window's nineteen lines without a scroll bar.
  setFixedSize(520, 19 * kLineHeight + 16 + 41);
}

// Translation runs before the list is filled, so a language file can change the dialog's own texts
// but not the lines passed in.
int TAboutBox::Show(const QList<Text>& lines) {
  TranslateWindow(this);
  const QList<Text> copy = lines;
  // The lines are added last to first, so the list shows them in reverse order, with the last
  // given line at the top.
  for (qsizetype i = copy.size() - 1; i >= 0; --i) listBox_->addItem(ToQt(copy[i]));
  CentreOnScreen(this);
  // Returns the result code of the modal run.
  return RunModal(this);
}

int TAboutBox::TabStopPixels(const QFont& font) {
  // One horizontal dialog unit is a quarter of the font's average character
  // width, measured over the letters as the system does it.
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // letters / 26 is twice the average over 52 letters, so adding 1 and halving rounds it half up;
  // for example, 364 pixels gives (14 + 1) / 2 = 7.
  const int average = (letters / 26 + 1) / 2;
  // A stop of 80 dialog units: with an average of 7 that is 80 * 7 / 4 = 140 pixels. It is never
  // below 1, so LayoutTabs cannot divide by zero.
  return std::max(1, 80 * average / 4);
}

// The first piece starts at 0, and each later piece starts at the next stop strictly right of
// where the previous text ended. With a stop of 140, a piece ending at 60 puts the next one at
// 140, and one ending exactly at 140 puts it at 280. Each extra tab in a row skips one more stop.
// An empty line gives one empty piece.
QList<TAboutBox::Piece> TAboutBox::LayoutTabs(const QString& line, const QFontMetrics& metrics,
                                              int tabStop) {
  // Keeps the division below safe when a caller passes zero or a negative stop.
  const int tab = std::max(1, tabStop);
  QList<Piece> pieces;
  int x = 0;
  const QStringList parts = line.split(u'\t');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) x = (x / tab + 1) * tab;
    pieces.append({x, parts[i]});
    x += metrics.horizontalAdvance(parts[i]);
  }
  return pieces;
}

// Empty lines and single "-" separator lines do nothing when clicked; any other line goes to
// ShowPlain.
void TAboutBox::ListBoxClick(QListWidgetItem* item) {
  if (!item) return;
  const Text line = FromQt(item->text());
  if (line.isEmpty() || line == "-") return;
  ShowPlain(line);
}

// The box lives on the stack and is destroyed when its modal run returns.
void ShowAboutBox(const QList<Text>& lines) {
  TAboutBox box;
  box.Show(lines);
}

// ===== TFormInfolist =====

TFormInfolist::TFormInfolist(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("FormInfolist");
  setWindowTitle(QStringLiteral("Setup 720 Info"));
  // The same pale yellow as the logo's lettering.
  const QColor yellow(255, 255, 224);

  panel1_ = new QFrame(this);
  panel1_->setObjectName("Panel1");
  FillWith(panel1_, yellow);
  panel2_ = new QFrame(this);
  panel2_->setObjectName("Panel2");
  panel2_->setFrameShape(QFrame::StyledPanel);
  FillWith(panel2_, yellow);

  label1_ = new QLabel(panel1_);
  label1_->setObjectName("Label1");
  QFont bold = label1_->font();
  bold.setBold(true);
  label1_->setFont(bold);
  QPalette navy = label1_->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  label1_->setPalette(navy);
  label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  image1_ = new LogoView(panel1_);
  image1_->setObjectName("Image1");

  btOK_ = new QPushButton(QStringLiteral("OK"), panel2_);
  btOK_->setObjectName("BtOK");
  btOK_->setFlat(true);
  btOK_->setDefault(true);
  QPalette navyButton = btOK_->palette();
  navyButton.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  btOK_->setPalette(navyButton);
  btOK_->setFont(bold);
  connect(btOK_, &QPushButton::clicked, this, &QDialog::accept);

  // The starting width equals the smallest width Placement allows.
  resize(290, 134);
  // The gap the OK button keeps from the right edge when the window is resized.
  okRightGap_ = 8;
  // Lays out the children for the starting size right away.
  Arrange();
}

// panel1_ takes everything above a 31-pixel bottom strip, which is panel2_; the OK button keeps
// okRightGap_ to the right edge, so it moves with the window's width.
void TFormInfolist::Arrange() {
  const int w = width();
  const int h = height();
  constexpr int kStrip = 31;
  panel1_->setGeometry(0, 0, w, std::max(0, h - kStrip));
  panel2_->setGeometry(0, std::max(0, h - kStrip), w, kStrip);
  btOK_->setGeometry(w - okRightGap_ - 75, 3, 75, 25);
  label1_->move(12, 10);
  // The logo goes right of the text, or below it where a wide text leaves no
  // room beside it: whichever place shows it larger, never over the text.
  QWidget* logo = image1_;
  const QSize full(200, 130);
  const int panel = panel1_->height();
  // The space beside the text: from 12 pixels right of the label to 8 pixels from the window's
  // right edge, with 8 pixels kept at the top and the bottom of the panel.
  const QSize right(w - 8 - (label1_->x() + label1_->width() + 12), panel - 16);
  const int belowTop = label1_->y() + label1_->height() + 6;
  // The space below the text: the full width less 8 pixels on each side, from 6 pixels under the
  // label down to 8 pixels above the panel's bottom.
  const QSize below(w - 16, panel - 8 - belowTop);
  // With no room the result is an empty size; otherwise the logo is scaled into the room but never
  // above 200 x 130, so a room of 100 x 200 gives 100 x 65.
  const auto fit = [&](QSize room) {
    return room.width() <= 0 || room.height() <= 0
               ? QSize()
               : full.boundedTo(full.scaled(room, Qt::KeepAspectRatio));
  };
  const QSize besideSize = fit(right);
  const QSize belowSize = fit(below);
  // Both sizes keep the same shape, so comparing widths is enough; a tie goes beside the text.
  const bool beside = besideSize.width() >= belowSize.width();
  const QSize size = beside ? besideSize : belowSize;
  // When neither place has room, the logo is hidden rather than drawn over the text.
  if (size.isEmpty()) {
    logo->hide();
    return;
  }
  // Right-aligned 8 pixels from the edge: at the top of the panel when beside the text, at its
  // bottom when below.
  logo->setGeometry(w - 8 - size.width(), beside ? 8 : panel - 8 - size.height(), size.width(),
                    size.height());
  logo->show();
}

// Puts the window's right edge 32 pixels right of x and its top 32 pixels below y. For example, a
// 300 x 40 label at (500, 200) gives width 350 (kept within 290..500), height 158, left 182 and
// top 232. The left edge never goes below 0.
QRect TFormInfolist::Placement(int x, int y, QSize labelSize) {
  const int height = labelSize.height() + 118;
  const int width = LimitInt(labelSize.width() + 50, 290, 500);
  const int left = std::max(0, x - width + 32);
  return {left, y + 32, width, height};
}

int TFormInfolist::ShowAt(int x, int y, const Text& text) {
  // Translated first, so that a language file cannot replace the text shown.
  TranslateWindow(this);
  label1_->setText(ToWidgetText(text));
  // The label takes its text's natural size first, and Placement grows the window around it.
  label1_->adjustSize();
  if (Glb) Glb->Delay(200);
  const QRect place = Placement(x, y, label1_->size());
  resize(place.size());
  move(place.topLeft());
  // Lays out again for the new size before the modal run starts.
  Arrange();
  // Returns the result code of the modal run.
  return RunModal(this);
}

void TFormInfolist::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each time the window shows, the keyboard focus goes back to OK.
  btOK_->setFocus();
}

void TFormInfolist::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Keeps the panels, the button and the logo in step with every resize.
  Arrange();
}

// Created without a parent on first use and reused after that; it is made again if it was
// destroyed.
TFormInfolist* FormInfolist() {
  if (!g_infolist) g_infolist = new TFormInfolist();
  return g_infolist;
}

// The modal result is not used.
void ShowInfoList(int x, int y, const Text& text) { FormInfolist()->ShowAt(x, y, text); }

// ===== TFormDisclaim =====

TFormDisclaim::TFormDisclaim(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("FormDisclaim");
  setWindowTitle(ToQt(T("Nutzungsbestimmungen") + " " + T("ORX Messtechnik GmbH")));

  listBox1_ = new QListWidget(this);
  listBox1_->setObjectName("ListBox1");
  for (const Text& line : TermsLines()) listBox1_->addItem(ToQt(line));

  label1_ = new QLabel(this);
  label1_->setObjectName("Label1");
  label1_->setText(ToWidgetText(T("Wenn Sie die Nutzungsbedingungen gelesen haben") + "\r\n" +
                                T("und damit einverstanden sind, geben Sie bitte im Eingabefeld") +
                                "\r\n" + T("  \"OK\"   ein.")));
  label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  edit1_ = new QLineEdit(this);
  edit1_->setObjectName("Edit1");
  edit1_->setFixedWidth(90);
  // textEdited fires only for the user's typing, not for text set by code, so only typing can
  // count as acceptance.
  connect(edit1_, &QLineEdit::textEdited, this, &TFormDisclaim::Edit1Change);

  // Starts as "Abbrechen" and shows "OK" once Edit1Change has seen the acceptance.
  btDisclaimOK_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  btDisclaimOK_->setObjectName("BtDisclaimOK");
  btDisclaimOK_->setFixedSize(90, 28);
  // Without auto-default, pressing Enter in the field does not press this button.
  btDisclaimOK_->setAutoDefault(false);
  connect(btDisclaimOK_, &QPushButton::clicked, this, &TFormDisclaim::BtDisclaimOKClick);

  btPrint_ = new QToolButton(this);
  btPrint_->setObjectName("BtPrint");
  btPrint_->setIcon(PrinterIcon());
  btPrint_->setIconSize(QSize(20, 20));
  btPrint_->setFixedSize(28, 28);
  connect(btPrint_, &QToolButton::clicked, this, &TFormDisclaim::BtPrintClick);
  // Item 0 is the message for a missing print service, and item 1 the message for a missing print
  // template; BtPrintClick uses both.
  StrDruck = new MessageTable(
      this, "StrDruck",
      {"Kein Berichtsdruckdienst vorhanden: die Nutzungsbestimmungen wurden nicht gedruckt.",
       "Druckvorlage nicht gefunden:"});

  label1_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(edit1_);
  bottom->addStretch();
  bottom->addWidget(btPrint_);
  bottom->addSpacing(8);
  bottom->addWidget(btDisclaimOK_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(listBox1_, 1);
  layout->addSpacing(6);
  layout->addWidget(label1_);
  layout->addSpacing(4);
  layout->addLayout(bottom);
  setFixedSize(600, 500);
}

TFormDisclaim::~TFormDisclaim() = default;

QList<Text> TFormDisclaim::TermsLines() {
  static const char* const kLines[] = {
      "Nutzungsbestimmungen ",
      "",
      "A. Softwarenutzung ",
      "Die ORX Messtechnik GmbH stellt diese Software kostenlos zur Verf\xFCgung.",
      "Sie darf frei genutzt, vervielf\xE4ltigt und unver\xE4ndert an Dritte",
      "weitergegeben werden. Eine Weitergabe gegen Entgelt bedarf der",
      "vorherigen schriftlichen Zustimmung der ORX Messtechnik GmbH.",
      "",
      "B. Urheberrechte und Rechte Dritter ",
      "Die Software ist urheberrechtlich gesch\xFCtzt. Alle Rechte liegen bei der",
      "ORX Messtechnik GmbH oder bei den jeweiligen Rechteinhabern. Hinweise",
      "auf Urheberrechte, Marken und andere Schutzrechte in der Software",
      "d\xFCrfen weder entfernt noch ver\xE4ndert werden.",
      "",
      "C. \xDC" "bertragung von Rechten ",
      "Mit der \xDC" "berlassung der Software \xFC" "bertr\xE4gt die ORX Messtechnik GmbH",
      "weder eine Lizenz noch ein anderes Recht an der Software, an Marken",
      "oder an sonstigen Schutzrechten. Die Nutzung ist nur im Umfang dieser",
      "Bestimmungen erlaubt.",
      "",
      "D. Haftung ",
      "Soweit gesetzlich zul\xE4ssig, haftet die ORX Messtechnik GmbH nicht f\xFCr",
      "Sch\xE4" "den, die aus der Nutzung oder der Unm\xF6glichkeit der Nutzung der",
      "Software entstehen, insbesondere nicht f\xFCr Datenverluste und f\xFCr",
      "Sch\xE4" "den an Messger\xE4ten oder an anderer Hardware. Die Haftung f\xFCr",
      "Vorsatz und grobe Fahrl\xE4ssigkeit sowie nach dem Produkthaftungsgesetz",
      "bleibt unber\xFChrt.",
      "",
      "E. Informationsinhalt ",
      "Die ORX Messtechnik GmbH bem\xFCht sich um richtige und vollst\xE4ndige",
      "Angaben in der Software und den zugeh\xF6rigen Unterlagen, \xFC" "bernimmt",
      "daf\xFCr aber keine Gew\xE4hr. Die ORX Messtechnik GmbH ist nicht",
      "verpflichtet, die Software oder ihre Inhalte zu aktualisieren.",
      "\xC4nderungen bleiben vorbehalten.",
      "",
      "F. Sonstiges ",
      "F\xFCr diese Bestimmungen gilt das Recht der Bundesrepublik Deutschland",
      "unter Ausschluss des UN-Kaufrechts (CISG). Ist eine Bestimmung",
      "unwirksam, bleiben die \xFC" "brigen Bestimmungen davon unber\xFChrt.",
      "",
      "Gerichtsstand ist der Sitz der ORX Messtechnik GmbH.",
      "",
      "Stand: 1. November 2002",
  };
  QList<Text> lines;
  // A fresh list is built on each call; the trailing spaces of the heading lines are kept.
  for (const char* line : kLines) lines.append(Text(line));
  return lines;
}

ReportPrintRequest TFormDisclaim::PrintRequest(const QString& programDir,
                                               const Text& languageName) {
  // programDir is joined directly to "report", so it must already end with a separator.
  const QString folder = QDir::toNativeSeparators(programDir + "report");
  // Only "GERMAN" selects the German template; any other language name, or none, selects the _GB
  // one.
  const Text file = languageName == "GERMAN" ? T("Disclaim.PFM") : T("Disclaim_GB.PFM");
  return {"Pfmads", "Kommando", ReportCommandText({ReportExecuteLine(folder, file)})};
}

bool TFormDisclaim::Execute() {
  // Both flags are reset for each run, so an earlier run's outcome cannot carry over.
  continues_ = false;
  byButton_ = false;
  // A minimized dialog is restored, so the modal run is visible.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  CentreOnScreen(this);
  g_disclaimRunning = true;
  RunModal(this);
  g_disclaimRunning = false;
  // Holds the value that done() settled, whichever way the dialog was closed.
  return continues_;
}

void TFormDisclaim::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Translated on every showing, after which the input field gets the focus.
  TranslateWindow(this);
  edit1_->setFocus();
}

void TFormDisclaim::Edit1Change() {
  // Accepting once is final: editing the field afterwards does not undo it.
  if (FromQt(edit1_->text()).toUpper() != "OK") return;
  btDisclaimOK_->setText(QStringLiteral("OK"));
  // Without the global state the acceptance is not recorded, so the button later rejects.
  if (Glb) Glb->DisclaimerAccepted = true;
}

void TFormDisclaim::BtDisclaimOKClick() {
  // Needs the recorded acceptance and a field that still holds some text: clearing the field after
  // typing OK makes the button reject, while "OKx" passes.
  continues_ = Glb && Glb->DisclaimerAccepted && !edit1_->text().isEmpty();
  // A failed write is not fatal: the closing tool stores the acceptance again.
  if (continues_) StoreAcceptance();
  // Tells done() that continues_ is already settled.
  byButton_ = true;
  done(continues_ ? QDialog::Accepted : QDialog::Rejected);
}

// Every way of closing ends here, by the button or otherwise.
void TFormDisclaim::done(int result) {
  // Closed any other way (close box, Escape): the acceptance so far decides.
  if (!byButton_) continues_ = Glb && Glb->DisclaimerAccepted;
  // Reset, so that the next closing by other means is judged afresh.
  byButton_ = false;
  QDialog::done(result);
  // If the user does not continue, the main window is closed after the dialog has ended.
  if (!continues_) CloseMainWindow();
}

void TFormDisclaim::BtPrintClick() {
  // Without the global state, an empty folder prefix and an empty language name select the _GB
  // template.
  const ReportPrintRequest request =
      PrintRequest(Glb ? Glb->ProgramDir : QString(), Glb ? Glb->LanguageName : Text());
  // A service that is not running or refuses gets no message; a system that has
  // no such service at all, or a document that is not there, says so rather
  // than seem to print.
  switch (SendReportPrint(request)) {
    case ReportPrintResult::Unavailable:
      ShowInfo(StrDruck->Item(0));
      break;
    case ReportPrintResult::DocumentMissing:
      ShowError(StrDruck->Item(1) + " " + request.command.mid(8));
      break;
    case ReportPrintResult::Sent:
    // Neither case shows a message.
    case ReportPrintResult::NotReached:
      break;
  }
}

// Null before the first OpenDisclaimer and after CloseDisclaimer.
TFormDisclaim* FormDisclaim() { return g_disclaim; }

// Creates the dialog once and reuses it; each call runs a new modal pass and returns whether the
// user continues.
bool OpenDisclaimer() {
  if (!g_disclaim) g_disclaim = new TFormDisclaim();
  return g_disclaim->Execute();
}

void CloseDisclaimer() {
  if (!g_disclaim) return;
  TFormDisclaim* window = g_disclaim;
  // The pointer is cleared first, so FormDisclaim returns null from here on.
  g_disclaim.clear();
  window->hide();
  // While its modal run is still going, the dialog is deleted later from the event loop instead of
  // under the running loop.
  if (g_disclaimRunning) window->deleteLater();
  else delete window;
}

// Setting an empty function brings back the default queued close of the main window.
void SetMainWindowCloser(std::function<void()> closer) { Closer() = std::move(closer); }
