/*
 * Turns a print request into a list of HTML report files and prints them with Qt.
 * PrintReportsLocally first checks that every named file exists. It then asks for a printer in a
 * modal dialog, preset to PDF output when no printer is installed, and prints each document in
 * order on that one printer. Each document gets a heading with the maker and the date.
 * InstallLocalReportPrinting registers this as the program's report print hook.
 */
#include "report_printing.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include "util/modal.h"

namespace {

constexpr const char* kMaker = "ORX Messtechnik GmbH";

QString ToHtml(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

QStringList ReportDocumentsOf(const Text& command) {
  QStringList documents;
  // A trailing '\r' is cut so that CRLF requests also match. For example, "Execute report/a.htm\r"
  // yields "report/a.htm", because mid(8) drops the eight characters of "Execute ". Other lines
  // are skipped.
  for (const QByteArray& raw : command.split('\n')) {
    const Text line = raw.endsWith('\r') ? raw.chopped(1) : raw;
    if (!line.startsWith("Execute ")) continue;
    // The request carries the folder in the platform's separators.
    documents << QDir::fromNativeSeparators(ToQt(line.mid(8)));
  }
  return documents;
}

bool PrintReportDocument(const QString& path, const QString& maker, QPrinter& printer) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString html = QString::fromUtf8(file.readAll());
  QTextDocument document;
  document.setHtml(html);
  // The heading names the maker and the day of printing, in the document's language.
  const bool german = !QFileInfo(path).completeBaseName().endsWith("_GB", Qt::CaseInsensitive);
  const QLocale locale(german ? QLocale::German : QLocale::English);
  const QString date = locale.toString(QDate::currentDate(), QLocale::LongFormat);
  QTextDocument headed;
  // The maker and date are HTML-escaped, and the document's own HTML follows a rule line.
  headed.setHtml("<p style=\"font-size:9pt\"><b>" + ToHtml(maker) + "</b>&nbsp;&nbsp;&nbsp;" +
                 ToHtml(date) + "</p><hr/>" + document.toHtml());
  headed.setDocumentMargin(0);
  printer.setDocName(QFileInfo(path).fileName());
  headed.print(&printer);
  return true;
}

ReportPrintResult PrintReportsLocally(const ReportPrintRequest& request) {
  const QStringList documents = ReportDocumentsOf(request.command);
  // Every file is checked before anything prints. A missing file wins over an empty list, and an
  // empty list gives NotReached.
  for (const QString& path : documents)
    if (!QFileInfo(path).isFile()) return ReportPrintResult::DocumentMissing;
  if (documents.isEmpty()) return ReportPrintResult::NotReached;

  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // Without an installed printer the dialog offers the PDF file, named after the document.
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The PDF goes to the home folder, named after the first document: "a.htm" becomes "a.pdf".
    printer.setOutputFileName(QDir::home().filePath(QFileInfo(documents.first()).baseName() +
                                                    ".pdf"));
  }
  QPrintDialog dialog(&printer);
  dialog.setObjectName("PrintDialog");
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  // Cancelling is the user's choice: nothing printed, nothing to report.
  if (RunModal(&dialog) != QDialog::Accepted) return ReportPrintResult::Sent;
  for (const QString& path : documents)
    if (!PrintReportDocument(path, QString::fromLatin1(kMaker), printer))
      return ReportPrintResult::DocumentMissing;
  return ReportPrintResult::Sent;
}

void InstallLocalReportPrinting() { SetReportPrintHook(&PrintReportsLocally); }
