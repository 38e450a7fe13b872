// --verify: every write of setup720-cli reads back through the read its
// command uses and names the first field that is not what was written. The
// instrument here "forgets" one byte between the write and the read-back.
#include <functional>

#include <gtest/gtest.h>

#include <QJsonArray>

#include "cli_rig.h"
#include "editors/eeprom_dump.h"

namespace {

// Runs `change` when the n-th transfer of the run starts (its Prepare), so
// the read-back sees an instrument that did not keep what was written.
class ChangeAtTransfer : public ProgressSink {
 public:
  // n is compared with a count of Prepare calls that starts at 1. An n of 0 therefore never
  // matches, and the sink only counts transfers.
  ChangeAtTransfer(int n, std::function<void()> change) : n_(n), change_(std::move(change)) {}
  // The count goes up before the comparison, so the change fires at most once, at exactly the n-th
  // transfer.
  void Prepare(int32_t) override {
    if (++started_ == n_ && change_) {
      change_();
      changed_ = true;
    }
  }
  void Step(int32_t) override {}
  void Close() override {}
  // Started gives how many transfers the run began, and Changed whether the change fired.
  int Started() const { return started_; }
  bool Changed() const { return changed_; }

 private:
  int n_;
  std::function<void()> change_;
  int started_ = 0;
  bool changed_ = false;
};

// Flips the bits of mask at address in place, so flipping with the same mask twice restores the
// byte.
void Flip(QByteArray& memory, int address, char mask) { memory[address] = static_cast<char>(memory[address] ^ mask); }

}  // namespace

TEST(CliVerify, EveryWriteReadsBackAndNamesTheFirstDifference) {
  struct Case {
    const char* what;
    QStringList arguments;
    int transfer;  // the transfer that reads back
    std::function<void(SimInstrument&)> change;
    const char* message;
    int address;
  };
  // Each case names the transfer that reads back, a change made just before it, and the message
  // and address that verify must report. The addresses are where the flips land: 16+5 is $0015
  // (21), 16+1 is $0011 (17), 32+24+2 is $003A (58), 32+9 is $0029 (41), 25+3 is $001C (28), and
  // 100 is $0064.
  const std::vector<Case> cases = {
      {"eeprom write", {"eeprom", "write", "in.dat", "--verify"}, 2,
       [](SimInstrument& s) { Flip(s.ParameterMemory(), 0x35, 0x5A); },
       "verify: EEPROM: Datensatz Unterschied an Adresse $0035", 0x35},
      {"options write: an option bit", {"options", "write", "--type-list", "Typlist.txt", "--type", "2",
                                        "--serial", "KRTC-0815", "--verify"}, 3,
       [](SimInstrument& s) { Flip(s.ParameterMemory(), 16 + 5, 0x10); },
       "verify: option bit 3: Datensatz Unterschied an Adresse $0015", 0x15},
      {"options write: the serial number", {"options", "write", "--type-list", "Typlist.txt", "--type", "2",
                                            "--serial", "KRTC-0815", "--verify"}, 3,
       [](SimInstrument& s) { Flip(s.ParameterMemory(), 16 + 1, 0x01); },
       "verify: serial number: Datensatz Unterschied an Adresse $0011", 0x11},
      {"options write: a printout row", {"options", "write", "--type-list", "Typlist.txt", "--type", "2",
                                         "--serial", "KRTC-0815", "--verify"}, 4,
       [](SimInstrument& s) { Flip(s.ParameterMemory(), 32 + 24 + 2, 0x01); },
       "verify: printout row 3: Datensatz Unterschied an Adresse $003A", 0x3A},
      {"lists write: a display row", {"lists", "write", "--type-list", "Typlist.txt", "--type", "1", "--verify"}, 3,
       [](SimInstrument& s) { Flip(s.ParameterMemory(), 32 + 9, 0x01); },
       "verify: display 2 row 2: Datensatz Unterschied an Adresse $0029", 0x29},
      {"printer write", {"printer", "write", "in.txt", "--verify"}, 2,
       [](SimInstrument& s) {
         // The text memory is changed on a copy and put back through SetTextMemory.
         QByteArray text = s.TextMemory();
         Flip(text, 25 + 3, 0x01);
         s.SetTextMemory(text);
       },
       "verify: printer text line 2 (header 2): Datensatz Unterschied an Adresse $001C", 0x1C},
      {"fuel write", {"fuel", "write", "in.bin", "--verify"}, 2,
       [](SimInstrument& s) { Flip(s.FuelMemory(), 100, 0x01); },
       "verify: fuel table: Datensatz Unterschied an Adresse $0064", 100},
  };
  for (const Case& c : cases) {
    // Each case runs twice on a fresh rig. Untouched, it must verify and exit 0; changed, it must
    // fail with exit 1 and name the first difference.
    for (const bool change : {false, true}) {
      CliRig rig;
      // The input files of every command are written for each run, whichever one the case uses.
      rig.Write("in.dat", DumpFileText(FormatDump(QByteArray(256, '\x21'))));
      rig.Write("Typlist.txt", TypeLine("ORX 720 Basis", "1100000000000000000000000000001", 3, 4) + "\r\n" +
                                   TypeLine("ORX 720 Plus", "1111", 2, 2) + "\r\n");
      rig.Write("in.txt", "Kopf eins\r\nKopf zwei\r\nKopf drei\r\nFuss eins\r\n");
      // The fuel file keeps the instrument's first 64 bytes and fills offsets 64 to 599 with i %
      // 200 (offset 250 holds 50), 600 bytes in all.
      QByteArray fuel = rig.sim.instrument.FuelMemory().left(64);
      for (int i = 64; i < 600; ++i) fuel.append(static_cast<char>(i % 200));
      rig.Write("in.bin", fuel);
      // The lambda captures change by reference and runs in both passes but alters the instrument
      // only in the changed pass, so the transfers are counted the same way each time.
      ChangeAtTransfer changer(c.transfer, [&] {
        if (change) c.change(rig.sim.instrument);
      });
      // Installed as the global progress sink, the changer sees the Prepare of every transfer in
      // the run.
      rig.sim.glb->Progress = &changer;

      const CliRunResult r = rig.Run(c.arguments);
      // Reaching the numbered transfer shows the change came before that transfer, which is the
      // read-back.
      EXPECT_GE(changer.Started(), c.transfer) << c.what << ": the read-back is that transfer\n" << Show(r);
      if (!change) {
        EXPECT_EQ(r.exit, 0) << c.what << "\n" << Show(r);
        EXPECT_EQ(r.json["verified"], true) << c.what << "\n" << Show(r);
        continue;
      }
      EXPECT_TRUE(changer.Changed()) << c.what;
      EXPECT_EQ(r.exit, 1) << c.what << "\n" << Show(r);
      EXPECT_TRUE(r.err.contains(c.message)) << c.what << "\n" << Show(r);
      EXPECT_EQ(r.json["verified"], false) << c.what;
      EXPECT_EQ(r.json["difference"].toObject()["address"].toInt(), c.address) << c.what;
      EXPECT_TRUE(r.json["error"].toString().contains(c.message)) << c.what << "\n" << Show(r);
    }
  }
}

TEST(CliVerify, WithoutTheFlagNothingIsReadBack) {
  CliRig rig;
  rig.Write("in.dat", DumpFileText(FormatDump(QByteArray(256, '\x21'))));
  // With n at 0 nothing is changed; the sink only counts. Without --verify a write is a single
  // transfer, and the result has no verified key.
  ChangeAtTransfer count(0, {});
  rig.sim.glb->Progress = &count;
  const CliRunResult r = rig.Run({"eeprom", "write", "in.dat"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  EXPECT_EQ(count.Started(), 1) << "the write only";
  EXPECT_FALSE(r.json.contains("verified"));
}

TEST(CliVerify, CommandsThatWriteNothingOrCannotReadBackRefuseTheFlag) {
  const std::vector<QStringList> lines = {
      {"eeprom", "read", "a.dat", "--verify"},  {"eeprom", "compare", "a.dat", "--verify"},
      {"printer", "read", "a.txt", "--verify"}, {"options", "show", "--verify"},
      {"language", "show", "--verify"},         {"alv", "show", "--verify"},
      {"fuel", "read", "a.bin", "--verify"},    {"upload", "--verify"},
      {"ident", "--verify"},                    {"ports", "--verify"},
  };
  // Each refused line exits 2 with an error that mentions verify, and no command is sent to the
  // instrument.
  for (const QStringList& line : lines) {
    CliRig rig;
    const CliRunResult r = rig.Run(line);
    EXPECT_EQ(r.exit, 2) << line.join(' ').toStdString() << "\n" << Show(r);
    EXPECT_TRUE(r.json["error"].toString().contains("verify")) << Show(r);
    EXPECT_TRUE(rig.sim.instrument.Commands().empty()) << line.join(' ').toStdString();
  }
  CliRig rig;
  // upload gives its own reason: it cannot read the program memory back.
  EXPECT_TRUE(rig.Run({"upload", "--verify"}).json["error"].toString().contains("cannot read the program memory back"));
}

TEST(CliVerify, LanguageAndAlvSetAlwaysReadBack) {
  CliRig rig;
  // language set and alv set accept --verify and report verified together with the new value.
  CliRunResult r = rig.Run({"language", "set", "2", "--verify"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  EXPECT_EQ(r.json["verified"], true);
  EXPECT_EQ(r.json["current"], 2);
  EXPECT_EQ(rig.sim.instrument.Language(), 2);

  r = rig.Run({"alv", "set", "--k1", "5", "--verify"});
  ASSERT_EQ(r.exit, 0) << Show(r);
  EXPECT_EQ(r.json["verified"], true);
  EXPECT_EQ(r.json["k1"], 5);
}
