#pragma once
// What a build is: the program's version and the source revision it was
// built from (the git commit at configure time, when the sources were a git
// checkout).
#include <QString>

inline constexpr char kProgramVersion[] = "1.4,001-t2q";

// The short commit hash, or empty when the build does not know it.
QString SourceRevision();
// "<program> <version>", and " (revision <hash>)" when the revision is known:
// the answer to --version.
QString VersionLine(const QString& program);
