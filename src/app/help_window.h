#pragma once
// The help pages: the desktop's browser shows them where there is one; where
// there is none (a production PC without a desktop browser), the program's
// own viewer TFormHilfe does, with the page's links and pictures working.
#include <functional>

#include <QString>

#include "link/child_window.h"

class QPushButton;
class QTextBrowser;

class TFormHilfe : public TChildForm {
  Q_OBJECT
 public:
  explicit TFormHilfe(QWidget* parent = nullptr);

  QPushButton* BtZurueck;
  QPushButton* BtVor;
  QTextBrowser* HelpBrowser;

  void ShowPage(const QString& path);
};

// Opens a help document found by the look-up: in the desktop's browser when
// one is registered for web pages, otherwise an HTML page in TFormHilfe.
void OpenHelpPage(const QString& path);
TFormHilfe* OpenFormHilfe(const QString& path);

// Whether the desktop has a browser for web pages. Tests set their answer.
using BrowserProbe = std::function<bool()>;
BrowserProbe SetBrowserProbe(BrowserProbe probe);
bool DesktopHasBrowser();
