/*
 * Checks the single-instance rule and the "already running" message chosen from the locale, both
 * in-process and by starting the built program as child processes. EnvGuard sets and later
 * restores LC_ALL, LC_MESSAGES and LANG for each locale case. InstanceTest gives every started
 * program the same temporary home and config folders, plus one of two runtime folders. It finds
 * the holder of the lock by polling the lock file in the home folder for a process id, and kills
 * any leftover program in TearDown. One test drives InstanceLock directly to see which folder
 * holds the lock when the home folder cannot.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include "app/startup.h"
#include "test_support.h"
#include "util/build_info.h"
#include "util/files.h"
#include "util/settings_store.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Only the first Set of a name records its old state, so repeated Sets still restore the value
  // from before the guard. An empty value unsets the variable rather than setting it empty, which
  // is how the cases' "" fields mean "not set".
  void Set(const char* name, const QByteArray& value) {
    if (!saved_.contains(name)) saved_.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    // wasSet_ is kept apart from saved_ because an unset variable and one set to an empty value
    // both read back as an empty QByteArray.
    if (!wasSet_.contains(name)) wasSet_.insert(name, qEnvironmentVariableIsSet(name));
    if (value.isEmpty()) qunsetenv(name);
    else qputenv(name, value);
  }
  // Every touched name gets its old value back if it had been set, and is unset otherwise.
  ~EnvGuard() {
    for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
      if (wasSet_.value(it.key())) qputenv(it.key().constData(), it.value());
      else qunsetenv(it.key().constData());
    }
  }

 private:
  QMap<QByteArray, QByteArray> saved_;
  QMap<QByteArray, bool> wasSet_;
};

// Each row sets LC_ALL, LC_MESSAGES and LANG, then checks the id MachineLocale derives and the
// text chosen for that id. The last two rows show precedence: LC_ALL=it_IT beats LANG=de_DE,
// giving 00000410, and with LC_ALL unset, LC_MESSAGES=sv_SE beats LANG. "C" and an unset LANG give
// an empty id and the fallback text. Ids can share a wording: sv_SE gets en_US's "Program is
// already running!", while en_GB gets the fallback.
TEST(StartupTest, SecondStartMessageFollowsTheLocale) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Text id;
    Text message;
  } cases[] = {
      {"", "", "de_DE.UTF-8", "00000407", "Programm l\xE4uft schon auf diesem Arbeitsplatz!"},
      {"", "", "de_AT", "00000407", "Programm l\xE4uft schon auf diesem Arbeitsplatz!"},
      {"", "", "en_US.UTF-8", "00000409", "Program is already running!"},
      {"", "", "en", "00000409", "Program is already running!"},
      {"", "", "it_IT@euro", "00000410", "Programma gi\xE0 che funziona!"},
      {"", "", "sv_SE.UTF-8", "0000041D", "Program is already running!"},
      {"", "", "fr_FR.UTF-8", "0000040C", "Program already running!"},
      {"", "", "es_ES", "0000040A", "Program already running!"},
      {"", "", "en_GB.UTF-8", "00000809", "Program already running!"},
      {"", "", "C", "", "Program already running!"},
      {"", "", "", "", "Program already running!"},
      {"it_IT", "", "de_DE", "00000410", "Programma gi\xE0 che funziona!"},  // LC_ALL first
      {"", "sv_SE", "de_DE", "0000041D", "Program is already running!"},     // then LC_MESSAGES
  };
  for (const auto& c : cases) {
    // The guard lives inside the loop, so each row starts from the test process's own environment
    // and is undone at the end of its iteration.
    EnvGuard env;
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    EXPECT_EQ(MachineLocale(), c.id) << c.lcAll << "/" << c.lcMessages << "/" << c.lang;
    EXPECT_EQ(AlreadyRunningMessage(MachineLocale()), c.message) << c.lang;
  }
}

// The built program, started as a user would, in a folder of its own.
class InstanceTest : public ::testing::Test {
 protected:
  // Both runtime folders get owner-only access, as the XDG specification asks of a runtime folder.
  void SetUp() override {
    for (const char* run : {"run", "run2"}) {
      ASSERT_TRUE(QDir().mkpath(dir_.File(run)));
      QFile::setPermissions(dir_.File(run), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(QDir().mkpath(dir_.File("home")));
  }
  // A still-running program is killed and waited for up to 10 s, so no child outlives the
  // temporary folder; every QProcess is then deleted.
  void TearDown() override {
    for (QProcess* p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
      }
      delete p;
    }
  }

  // runtime: the user's runtime folder (XDG_RUNTIME_DIR), below the test's folder.
  QProcess* Start(const char* lang, const char* runtime = "run") {
    // Home and config point into the test's folder, and the offscreen platform needs no display.
    // The tests read the message from standard error. LC_ALL and LC_MESSAGES are removed so that
    // LANG alone picks the language, given the precedence shown above.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SETUP720_HOME", dir_.File("home"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir_.File(runtime));
    env.insert("XDG_CONFIG_HOME", dir_.File("config"));
    env.insert("SETUP720_REGISTRY", dir_.File("config/registry.ini"));
    env.insert("SETUP720_BOX_STDERR", "1");
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.insert("LANG", lang);
    auto* p = new QProcess;
    processes_.push_back(p);
    p->setProcessEnvironment(env);
    p->start(SETUP720_APP_PATH, {});
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  // Beside Setup720.INI in the program folder.
  QString LockPath() const { return dir_.File("home/Setup720.lock"); }

  // The first line of the lock file is read as a process id. The result is 0 when the file cannot
  // be opened or the line is not a number, and 0 never matches a started program.
  qint64 LockOwner() const {
    QFile file(LockPath());
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readLine().trimmed().toLongLong();
  }

  // Short polls until the program holds the lock; a started program takes it
  // within moments.
  bool WaitForOwner(qint64 pid) const {
    // Allows up to 20 s in 20 ms steps.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
      if (LockOwner() == pid) return true;
      QThread::msleep(20);
    }
    return false;
  }

  // Lines are compared after trimming, so "\r\n" endings and padding do not matter; a count of
  // exactly 1 shows the message appeared once.
  static int CountLines(const QByteArray& output, const QString& line) {
    int n = 0;
    for (const QByteArray& l : output.split('\n'))
      if (QString::fromUtf8(l).trimmed() == line) ++n;
    return n;
  }

  TempDir dir_;
  std::vector<QProcess*> processes_;
};

// While a German instance holds the lock, a German and then an Italian start each end normally
// with code 0 and print the message once in their own language. The first instance keeps running
// and keeps the lock.
TEST_F(InstanceTest, SecondStartShowsOneMessageAndEnds) {
  QProcess* first = Start("de_DE.UTF-8");
  ASSERT_TRUE(WaitForOwner(first->processId()));

  const struct {
    const char* lang;
    QString message;
  } starts[] = {
      {"de_DE.UTF-8", QString::fromUtf8("Programm l\u00e4uft schon auf diesem Arbeitsplatz!")},
      {"it_IT.UTF-8", QString::fromUtf8("Programma gi\u00e0 che funziona!")},
  };
  for (const auto& s : starts) {
    QProcess* second = Start(s.lang);
    ASSERT_TRUE(second->waitForFinished(20000)) << s.lang;
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const QByteArray err = second->readAllStandardError();
    EXPECT_EQ(CountLines(err, s.message), 1) << err.toStdString();
  }
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_EQ(LockOwner(), first->processId());
}

// Killing the program leaves the lock file behind with a dead process id; the next start must take
// the lock over instead of refusing.
TEST_F(InstanceTest, LockOfAKilledInstanceDoesNotBlock) {
  QProcess* crashed = Start("de_DE.UTF-8");
  ASSERT_TRUE(WaitForOwner(crashed->processId()));
  crashed->kill();
  ASSERT_TRUE(crashed->waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(LockPath()));  // left behind

  QProcess* next = Start("de_DE.UTF-8");
  ASSERT_TRUE(WaitForOwner(next->processId()));
  EXPECT_EQ(next->state(), QProcess::Running);
}

// The lock lives in the shared home folder, so a different XDG_RUNTIME_DIR does not let a second
// program in, and no lock file appears in either runtime folder.
TEST_F(InstanceTest, OneProgramFolderRunsOneProgramWhateverTheRuntimeFolder) {
  // Two users (or one with two sessions) on one program folder and its
  // Setup720.INI: the second start is refused.
  QProcess* first = Start("de_DE.UTF-8", "run");
  ASSERT_TRUE(WaitForOwner(first->processId()));
  QProcess* second = Start("en_US.UTF-8", "run2");
  ASSERT_TRUE(second->waitForFinished(20000));
  EXPECT_EQ(second->exitCode(), 0);
  const QByteArray err = second->readAllStandardError();
  EXPECT_EQ(CountLines(err, "Program is already running!"), 1) << err.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_FALSE(QFileInfo::exists(dir_.File("run/Setup720.lock")));
  EXPECT_FALSE(QFileInfo::exists(dir_.File("run2/Setup720.lock")));
}

// "plain/home" lies below a regular file, so it cannot be created, and the lock falls back to the
// runtime folder. While first holds it, a second Take reports AlreadyRunning. A writable home
// folder takes the lock even though one already sits in "run". With both folders unusable, Take
// answers NoLock.
TEST(InstanceLockTest, AProgramFolderThatCannotHoldTheLockLeavesItToTheRuntimeFolder) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir.File("plain"), "x"));
  ASSERT_TRUE(QDir().mkpath(dir.File("run")));
  ASSERT_TRUE(QDir().mkpath(dir.File("home")));
  const QString blocked = dir.File("plain/home");  // below a file: nothing can be created there

  InstanceLock first;
  ASSERT_EQ(first.Take(blocked, dir.File("run")), InstanceLock::First);
  EXPECT_EQ(first.Path(), InstanceLockPath(dir.File("run")));
  InstanceLock second;
  EXPECT_EQ(second.Take(blocked, dir.File("run")), InstanceLock::AlreadyRunning);

  // A writable program folder holds it, whatever the runtime folder says.
  InstanceLock inHome;
  ASSERT_EQ(inHome.Take(dir.File("home"), dir.File("run")), InstanceLock::First);
  EXPECT_EQ(inHome.Path(), InstanceLockPath(dir.File("home")));
  InstanceLock none;
  EXPECT_EQ(none.Take(blocked, dir.File("plain/run")), InstanceLock::NoLock);
}

// --version, run with the running instance's environment, must print the version and exit 0 with
// nothing on standard error, leaving the instance and its lock untouched. The revision is checked
// only when SourceRevision is non-empty.
TEST_F(InstanceTest, VersionAnswersAlsoWhileAnInstanceRuns) {
  QProcess* running = Start("de_DE.UTF-8");
  ASSERT_TRUE(WaitForOwner(running->processId()));
  QProcess version;
  version.setProcessEnvironment(running->processEnvironment());
  version.start(SETUP720_APP_PATH, {"--version"});
  ASSERT_TRUE(version.waitForFinished(20000));
  EXPECT_EQ(version.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(version.exitCode(), 0);
  const QString out = QString::fromUtf8(version.readAllStandardOutput());
  EXPECT_TRUE(out.startsWith("Setup720 1.4,001-t2q")) << out.toStdString();
  const QString revision = SourceRevision();
  if (!revision.isEmpty()) EXPECT_TRUE(out.contains("(revision " + revision + ")")) << out.toStdString();
  EXPECT_TRUE(version.readAllStandardError().isEmpty());
  EXPECT_EQ(running->state(), QProcess::Running);
  EXPECT_EQ(LockOwner(), running->processId());
}

}  // namespace
