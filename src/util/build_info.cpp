/*
 * Joins the compiled-in version with the configure-time revision for --version; an empty revision
 * leaves the bracketed part out.
 */
#include "build_info.h"

#include "setup720_revision.h"  // generated at configure time

QString SourceRevision() { return QString::fromLatin1(SETUP720_REVISION); }

QString VersionLine(const QString& program) {
  QString line = program + u' ' + QString::fromLatin1(kProgramVersion);
  const QString revision = SourceRevision();
  if (!revision.isEmpty()) line += QStringLiteral(" (revision ") + revision + u')';
  return line;
}
