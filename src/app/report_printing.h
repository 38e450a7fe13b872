#pragma once
// The report print service of this system: the disclaimer's print button
// names a report document ("Execute <folder>/<file>"), and this prints it with
// Qt's printing on a printer the user chooses, or into a PDF file. The report
// documents are HTML files in the program's "report" folder.
#include <QString>
#include <QStringList>

#include "util/report_print.h"

class QPrinter;

// The documents the "Execute" lines of a request name, in order.
QStringList ReportDocumentsOf(const Text& command);

// Prints one document, headed by the maker's name and the date of printing.
// False when the file cannot be read.
bool PrintReportDocument(const QString& path, const QString& maker, QPrinter& printer);

// The service itself: asks for the printer (RunModal on a QPrintDialog; where
// no printer is installed it offers a PDF file) and prints every document the
// request names. A document that does not exist gives DocumentMissing and
// prints nothing.
ReportPrintResult PrintReportsLocally(const ReportPrintRequest& request);

// Makes PrintReportsLocally the program's report print service.
void InstallLocalReportPrinting();
