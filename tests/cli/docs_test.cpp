// The help, the manual page and the README describe the commands and options
// the tool has: a command or option added without its text fails here.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QSet>

#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "util/build_info.h"

namespace {

// Source reads a file relative to the folder named by SETUP720_SOURCE_DIR. A missing or unreadable
// file gives an empty array, so a caller's ASSERT_FALSE(isEmpty()) stops the test at once instead
// of letting every contains() check fail one by one.
QByteArray Source(const char* path) {
  QFile file(QStringLiteral(SETUP720_SOURCE_DIR "/") + path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The README's "Command line" section alone.
QByteArray CommandLineSection() {
  const QByteArray readme = Source("README.md");
  const qsizetype start = readme.indexOf("## Command line\n");
  // The section runs from its own heading to the next level-two heading. The search starts at
  // start + 1 so that the heading itself is not found. With no later heading, mid(start, -1) takes
  // the rest of the file; with no heading at all, the result is empty.
  const qsizetype end = readme.indexOf("\n## ", start + 1);
  return start < 0 ? QByteArray() : readme.mid(start, end < 0 ? -1 : end - start);
}

// The forms of a command as its own help gives them ("eeprom read FILE.dat", ...).
QStringList Forms(const QString& command) {
  QStringList forms;
  const QStringList lines = CommandHelp(command).split(u'\n');
  for (qsizetype i = 1; i < lines.size() && lines[i].startsWith("  setup720-cli "); ++i)
    forms << lines[i].mid(QStringLiteral("  setup720-cli ").size());
  return forms;
}

}  // namespace

TEST(CliDocs, TheProgramsHelpAndTheReadmeListEveryFormOfEveryCommand) {
  const QString usage = UsageText();
  const QByteArray readme = CommandLineSection();
  for (const QString& command : CommandNames()) {
    const QStringList forms = Forms(command);
    EXPECT_FALSE(forms.isEmpty()) << command.toStdString();
    for (const QString& form : forms) {
      // A form must be followed by a space or a line end. Otherwise a form would count as present
      // when only a longer line beginning with it exists. The README's forms are looked for
      // indented by four spaces.
      EXPECT_TRUE(usage.contains("\n  " + form + " ") || usage.contains("\n  " + form + "\n"))
          << form.toStdString() << "\n" << usage.toStdString();
      EXPECT_TRUE(readme.contains("    setup720-cli " + form.toUtf8() + " ") ||
                  readme.contains("    setup720-cli " + form.toUtf8() + "\n"))
          << form.toStdString() << " in the README";
    }
  }
}

TEST(CliDocs, VersionNamesTheProgramVersionAndTheSourceRevision) {
  // A bare --version, and one given after a command with its own options, must both be handled by
  // RunVersion with the same output.
  for (const QStringList& line : {QStringList{"--version"}, QStringList{"ident", "--version", "--port", "3"}}) {
    Arguments arguments;
    QString error;
    ASSERT_TRUE(ParseArguments(line, &arguments, &error)) << error.toStdString();
    Console console;
    QByteArray out, err;
    console.ToStdout = [&out](const QByteArray& b) { out += b; };
    console.ToStderr = [&err](const QByteArray& b) { err += b; };
    const std::optional<int> exit = RunVersion(arguments, console);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0);
    EXPECT_TRUE(out.startsWith("setup720-cli 1.4,001-t2q")) << out.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_EQ(console.Result()["version"], "1.4,001-t2q");
    const QString revision = SourceRevision();
    // When SourceRevision() is empty, neither the printed revision nor the JSON "revision" field
    // is checked.
    if (!revision.isEmpty()) {
      EXPECT_TRUE(out.contains(" (revision " + revision.toUtf8() + ")\n")) << out.toStdString();
      EXPECT_EQ(console.Result()["revision"], revision);
    }
  }
  Arguments plain;
  QString error;
  ASSERT_TRUE(ParseArguments({"ident"}, &plain, &error));
  Console console;
  // RunVersion returns an empty optional for a line without --version, so it produces an exit code
  // only for lines like the two above.
  EXPECT_FALSE(RunVersion(plain, console).has_value());
}

TEST(CliDocs, EveryCommandHasItsHelpAndEveryOptionIsInIt) {
  QStringList runnable = RunnableCommands();
  // "help" is among CommandNames() but not RunnableCommands(), so it is added before the two are
  // compared. Comparing them as sets ignores order and duplicates.
  runnable << "help";
  const QStringList documented = CommandNames();
  EXPECT_EQ(QSet<QString>(runnable.begin(), runnable.end()), QSet<QString>(documented.begin(), documented.end()));
  const QString usage = UsageText();
  for (const QString& option : GlobalOptions())
    EXPECT_TRUE(usage.contains("--" + option + " ")) << option.toStdString();
  for (const QString& command : RunnableCommands()) {
    const QString help = CommandHelp(command);
    EXPECT_TRUE(help.startsWith("Usage:\n  setup720-cli " + command)) << command.toStdString();
    // Each runnable command must lead a line of the global usage text, as well as open its own
    // help after "Usage:".
    EXPECT_TRUE(usage.contains("\n  " + command + " ")) << command.toStdString();
    for (const QString& option : CommandOptions(command))
      EXPECT_TRUE(help.contains("--" + option)) << command.toStdString() << " --" << option.toStdString();
  }
  EXPECT_TRUE(CommandHelp("bogus").isEmpty());
}

TEST(CliDocs, TheManualPageAndTheReadmeNameEveryCommandOptionAndExitCode) {
  const QByteArray man = Source("tools/cli/setup720-cli.1");
  const QByteArray readme = CommandLineSection();
  ASSERT_FALSE(man.isEmpty());
  ASSERT_FALSE(readme.isEmpty());
  for (const QString& command : CommandNames()) {
    const QByteArray name = command.toUtf8();
    // The manual page may introduce a command with .B, .BI or .BR, quoted or not, followed by a
    // space or a line end; any one of these forms counts.
    EXPECT_TRUE(man.contains("\n.B " + name + "\n") || man.contains("\n.BI \"" + name + " ") ||
                man.contains("\n.B " + name + " ") || man.contains("\n.BR " + name + " ") ||
                man.contains("\n.BR \"" + name + " "))
        << "a paragraph of the manual page for " << command.toStdString();
    EXPECT_TRUE(readme.contains("setup720-cli " + name)) << command.toStdString();
  }
  for (const QString& option : AllOptionNames()) {
    // roff writes a minus as "\-".
    const QByteArray roff = "\\-\\-" + option.toUtf8().replace("-", "\\-");
    EXPECT_TRUE(man.contains(roff)) << "--" << option.toStdString() << " in the manual page";
    EXPECT_TRUE(readme.contains("--" + option.toUtf8())) << "--" << option.toStdString() << " in the README";
  }
  const qsizetype exits = man.indexOf(".SH EXIT STATUS");
  ASSERT_GE(exits, 0);
  // Each exit code from 0 to 3 must appear as its own ".B" line after the EXIT STATUS heading.
  // When a code is absent, indexOf returns -1, which fails the greater-than check.
  for (const char* code : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n", "\n.B 3\n"})
    EXPECT_GT(man.indexOf(code, exits), exits) << code;
}

TEST(CliDocs, TheReadmeShowsTheProductionLineScriptAsItIs) {
  const QByteArray script = Source("tools/cli/production-line.sh");
  ASSERT_TRUE(script.startsWith("#!/bin/sh\n"));
  // The script must appear byte for byte inside a sh-fenced block. The closing fence follows the
  // script's last byte directly, so the script must end with its own newline.
  EXPECT_TRUE(CommandLineSection().contains("```sh\n" + script + "```\n"));
}
