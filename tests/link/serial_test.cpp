// The POSIX backend's own promise over real pseudo-terminals: a port another
// program claimed by any of the Linux conventions is busy. What every backend
// promises is in backend_contract_test.cpp.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "pseudo_terminal.h"
#include "test_support.h"
#include "util/files.h"

#include "link/posix_serial.h"
#include "link/serial.h"

namespace {

std::unique_ptr<TSerial> SerialOn(int com, const QString& device) {
  return std::make_unique<TSerial>(
      std::make_unique<PosixSerialBackend>(ComPortMap({{com, device}})));
}

// Another program: a child process that runs claim(), tells it is done and
// holds on until it is let go or killed. Only system calls in the child.
class OtherProgram {
 public:
  explicit OtherProgram(const std::function<bool()>& claim) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const char ok = claim() ? '1' : '0';
      (void)::write(ready[1], &ok, 1);
      char c;
      (void)::read(release[0], &c, 1);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = '0';
    claimed_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
  }
  ~OtherProgram() { End(false); }
  bool Claimed() const { return claimed_; }
  pid_t Pid() const { return pid_; }
  // Lets the program end (killed: as a crash, leaving its lock file).
  void End(bool kill) {
    if (pid_ <= 0) return;
    if (kill) ::kill(pid_, SIGKILL);
    ::close(release_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool claimed_ = false;
};

}  // namespace

TEST(SerialPort, PortsClaimedByOtherProgramsByAnyConventionAreBusy) {
  Pty pty;
  TempDir locks;
  auto s = SerialOn(1, pty.Slave());
  auto& backend = dynamic_cast<PosixSerialBackend&>(s->Backend());
  backend.SetLockFolders({locks.Path()});
  const QByteArray device = pty.Slave().toLocal8Bit();
  const QString lockFile = locks.File("LCK.." + pty.Slave().section('/', -1));

  const struct {
    const char* what;
    std::function<bool()> claim;
  } records[] = {
      {"lockf", [&] {
         const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
         return fd >= 0 && lockf(fd, F_TLOCK, 0) == 0;
       }},
      {"fcntl read lock", [&] {
         const int fd = ::open(device.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
         struct flock lock {};
         lock.l_type = F_RDLCK;
         lock.l_whence = SEEK_SET;
         return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
       }},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.what);
    OtherProgram other(r.claim);
    ASSERT_TRUE(other.Claimed());
    EXPECT_FALSE(s->CanOpen());
    s->Open();
    EXPECT_TRUE(s->Failed);
    other.End(false);
    EXPECT_TRUE(s->CanOpen());
  }

  // UUCP lock files: HDB (ten ASCII digits) and the old binary form.
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary lock file" : "HDB lock file");
    OtherProgram other([] { return true; });
    ASSERT_TRUE(other.Claimed());
    const int32_t pid = other.Pid();
    const QByteArray content = binary ? QByteArray(reinterpret_cast<const char*>(&pid), 4)
                                      : QByteArray::number(pid).rightJustified(10, ' ') + "\n";
    ASSERT_TRUE(WriteWholeFile(lockFile, content));
    EXPECT_FALSE(s->CanOpen());
    s->Open();
    EXPECT_TRUE(s->Failed);
    other.End(true);  // gone, its lock file left behind: stale
    ASSERT_TRUE(QFileInfo::exists(lockFile));
    EXPECT_TRUE(s->CanOpen());
  }

  // The own claim needs no lock folder it can write: none there at all.
  backend.SetLockFolders({locks.File("fehlt")});
  s->Open();
  EXPECT_FALSE(s->Failed);
  s->Configure();
  EXPECT_TRUE(s->IsOpen);
  EXPECT_FALSE(QFileInfo::exists(locks.File("fehlt")));
  auto second = SerialOn(1, pty.Slave());
  EXPECT_FALSE(second->CanOpen()) << "flock and exclusive mode as before";
  s->Close();
}

TEST(SerialPort, ARunThatKeepsToOneDeviceRefusesAnotherUnderTheSameName) {
  TempDir dir;
  Pty first;
  Pty second;
  const QString name = dir.File("ttyUSB0");  // one name, pointed at one device after the other
  for (const bool sameDeviceOnly : {true, false}) {
    QFile::remove(name);
    ASSERT_TRUE(QFile::link(first.Slave(), name));
    PosixSerialBackend backend(ComPortMap({{1, name}}));
    backend.SetSameDeviceOnly(sameDeviceOnly);
    ASSERT_TRUE(backend.Open(1));
    backend.Close();
    ASSERT_TRUE(backend.Open(1)) << "the same device again";
    backend.Close();
    QFile::remove(name);
    ASSERT_TRUE(QFile::link(second.Slave(), name));
    EXPECT_EQ(backend.Open(1), !sameDeviceOnly) << "another device under the name, same device only: "
                                                 << sameDeviceOnly;
    backend.Close();
  }
}
