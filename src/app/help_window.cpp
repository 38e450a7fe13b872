#include "help_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "util/files.h"
#include "util/shell.h"

namespace {

BrowserProbe& Probe() {
  static BrowserProbe probe;
  return probe;
}

// xdg-open hands a page to the browser registered for text/html; without
// either there is nobody to show it.
bool ProbeDesktop() {
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return false;
  if (QStandardPaths::findExecutable("xdg-open").isEmpty()) return false;
  QProcess query;
  query.start("xdg-mime", {"query", "default", "text/html"});
  if (!query.waitForFinished(3000) || query.exitCode() != 0) return false;
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

BrowserProbe SetBrowserProbe(BrowserProbe probe) {
  BrowserProbe previous = std::move(Probe());
  Probe() = std::move(probe);
  return previous;
}

bool DesktopHasBrowser() { return Probe() ? Probe()() : ProbeDesktop(); }

TFormHilfe::TFormHilfe(QWidget* parent) : TChildForm("FormHilfe", "SETUP720", "HILFE", parent) {
  setWindowTitle("Hilfe");
  SetOpenCentred(true);
  resize(900, 720);

  BtZurueck = new QPushButton(ToQt(T("Zur\xFC" "ck")), this);
  BtZurueck->setObjectName("BtZurueck");
  BtZurueck->setEnabled(false);
  BtVor = new QPushButton("Vor", this);
  BtVor->setObjectName("BtVor");
  BtVor->setEnabled(false);
  HelpBrowser = new QTextBrowser(this);
  HelpBrowser->setObjectName("HelpBrowser");
  // Links to other pages and anchors stay in the viewer; web links go to the desktop.
  HelpBrowser->setOpenLinks(true);
  HelpBrowser->setOpenExternalLinks(true);

  connect(BtZurueck, &QPushButton::clicked, HelpBrowser, &QTextBrowser::backward);
  connect(BtVor, &QPushButton::clicked, HelpBrowser, &QTextBrowser::forward);
  connect(HelpBrowser, &QTextBrowser::backwardAvailable, BtZurueck, &QWidget::setEnabled);
  connect(HelpBrowser, &QTextBrowser::forwardAvailable, BtVor, &QWidget::setEnabled);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtZurueck);
  buttons->addWidget(BtVor);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(HelpBrowser, 1);
}

void TFormHilfe::ShowPage(const QString& path) {
  // The pages share their look in one style sheet beside them, which a
  // browser follows by its link; the viewer takes it as the default.
  QByteArray css;
  if (ReadWholeFile(QFileInfo(path).dir().filePath("hilfe.css"), &css))
    HelpBrowser->document()->setDefaultStyleSheet(QString::fromUtf8(css));
  HelpBrowser->setSource(QUrl::fromLocalFile(path));
  HelpBrowser->clearHistory();
}

TFormHilfe* OpenFormHilfe(const QString& path) {
  static QPointer<TFormHilfe> window;
  TFormHilfe* form = OpenSingle<TFormHilfe>(window, [] { return new TFormHilfe; });
  form->ShowPage(path);
  return form;
}

void OpenHelpPage(const QString& path) {
  const bool page = path.endsWith(".htm", Qt::CaseInsensitive) ||
                    path.endsWith(".html", Qt::CaseInsensitive);
  if (page && !DesktopHasBrowser())
    OpenFormHilfe(path);
  else
    OpenDocument(FromQt(path));
}
