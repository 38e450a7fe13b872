// The option bits carry the instrument's numbers, 0 to 30, in the text and
// in the JSON of every command: a script compares them with the type list,
// whose option string starts with bit 0.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "cli_rig.h"
#include "editors/records.h"

TEST(CliOptionBits, NumberedFromZeroAsTheInstrumentNumbersThem) {
  CliRig rig;
  OptionRecord record;
  record.SerialNumber = 2003030815;
  record.TypeNumber = 2;
  record.Bits[4] = true;   // "Drucksensor"
  record.Bits[30] = true;  // "V6", the last one
  rig.sim.instrument.ParameterMemory().replace(OptionRecord::kAddress, OptionRecord::kSize, record.ToBytes());

  // The text, as a person reads it (no --json).
  Arguments arguments;
  QString error;
  ASSERT_TRUE(ParseArguments({"options", "show"}, &arguments, &error));
  Console console;
  QByteArray out;
  console.ToStdout = [&out](const QByteArray& b) { out += b; };
  console.ToStderr = [](const QByteArray&) {};
  ASSERT_EQ(RunCommand(arguments, console, rig.setup), 0);
  const QString text = QString::fromUtf8(out);
  EXPECT_TRUE(text.contains("\n   0 [ ] LTA 1\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\n   4 [x] Drucksensor\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\n  30 [x] V6\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("\n  31 ")) << text.toStdString();

  const CliRunResult r = rig.Run({"options", "show"});
  ASSERT_EQ(r.exit, 0) << Show(r);

  const QJsonArray bits = r.json["bits"].toArray();
  ASSERT_EQ(bits.size(), 31);
  for (int bit = 0; bit < 31; ++bit) {
    const QJsonObject entry = bits[bit].toObject();
    EXPECT_EQ(entry["bit"].toInt(), bit);
    EXPECT_EQ(entry["set"].toBool(), bit == 4 || bit == 30) << bit;
  }
  EXPECT_EQ(bits[4].toObject()["name"], "Drucksensor");
  EXPECT_EQ(bits[30].toObject()["name"], "V6");
}
