/*
 * Tests convert between a serial text, made of "KR", a year letter, a month letter, a dash and a
 * four-digit running number, and an int32 of the form (2000 + year index) * 1000000 + month *
 * 10000 + running number. SerialTextToNumber always writes a number, even when it fails, and
 * returns either the number as digits or the error text it was given. SerialNumberToText returns
 * the text and also stores it through its pointer when one is passed. The letter predicates and
 * the field normaliser are checked on their own. The forms without those arguments are checked
 * with and without an installed Glb, which supplies the error text and keeps the results.
 */
#include "editors/serial_number.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim_rig.h"

namespace {

// A distinct error text makes failures easy to tell apart from digit strings.
const Text kError = "FEHLER";

TEST(SerialNumber, TextToNumber) {
  struct Case {
    Text text;
    int32_t number;
    Text display;
  };
  // KRTC-0815 gives 2003030815: T stands for 2003, C for month 3 and 0815 for the running number.
  // Failed cases still yield the parts that parsed. KRGA-0001 gives 0 + 1 * 10000 + 1 = 10001.
  // KRTC--012 reads the running number as -12, so 2003030000 - 12 = 2003029988.
  const std::vector<Case> cases = {
      {"KRTC-0815", 2003030815, "2003030815"},
      {"KRNN-9999", 2020129999, "2020129999"},  // the largest value
      {"KRPA-0001", 2000010001, "2000010001"},
      {"KRPA-1", 2000010001, "2000010001"},           // padded to 9
      {"KRTC-08159999", 2003030815, "2003030815"},    // cut to 9
      {"KRGA-0001", 10001, kError},                   // G is no year letter
      {"KRTG-0001", 2003000001, kError},              // G is no month letter
      {"KRtc-0815", 815, kError},                     // upper case only
      {"KRTC-0000", 2003030000, kError},              // running number below 1
      {"KRTC-abcd", 2003030000, kError},
      {"KRTC--012", 2003029988, kError},
      {"KR  -    ", 0, kError},                       // the empty serial number
      {"", 0, kError},
  };
  for (const Case& c : cases) {
    // The number is preset to -1 to prove that it is written even when the call fails.
    int32_t number = -1;
    EXPECT_EQ(SerialTextToNumber(c.text, &number, kError), c.display) << c.text.constData();
    EXPECT_EQ(number, c.number) << c.text.constData();
  }
}

TEST(SerialNumber, NumberToText) {
  struct Case {
    int32_t number;
    Text text;
  };
  const std::vector<Case> cases = {
      {2003030815, "KRTC-0815"},
      {2020129999, "KRNN-9999"},
      {0, "KRP.-0000"},           // "0" has no characters 3 to 6
      {10001, "KRPA-0001"},
      {2021010001, "KR.A-0001"},  // year index 21 lies outside
      {2003130001, "KRT.-0001"},  // month 13
      {-5, "KRP.-0000"},
      {INT32_MIN, "KRF.-0000"},
      {INT32_MAX, "KR..-3647"},
  };
  for (const Case& c : cases) {
    // stored starts as "old" to prove that the text is written through the pointer.
    Text stored = "old";
    EXPECT_EQ(SerialNumberToText(c.number, &stored), c.text) << c.number;
    EXPECT_EQ(stored, c.text);
  }
}

// All 21 * 12 = 252 combinations of year and month must parse and format back to the same text.
// kYearLetters and kMonthLetters give the order, so index y maps to year 2000 + y and index m to
// month m + 1.
TEST(SerialNumber, EveryYearAndMonthRoundTrips) {
  for (int y = 0; y < 21; ++y)
    for (int m = 0; m < 12; ++m) {
      const Text text = Text("KR") + kYearLetters[y] + kMonthLetters[m] + "-0042";
      int32_t number = 0;
      ASSERT_NE(SerialTextToNumber(text, &number, kError), kError) << text.constData();
      EXPECT_EQ(number, (2000 + y) * 1000000 + (m + 1) * 10000 + 42);
      EXPECT_EQ(SerialNumberToText(number, nullptr), text);
    }
}

TEST(SerialNumber, Letters) {
  Text years, months;
  for (int c = 0; c < 256; ++c) {
    if (IsYearLetter(static_cast<char>(c))) years += static_cast<char>(c);
    if (IsMonthLetter(static_cast<char>(c))) months += static_cast<char>(c);
  }
  EXPECT_EQ(years, "ABCDEFHJKLMNPRSTUWXYZ");
  EXPECT_EQ(months, "ABCDEFHJKLMN");
  EXPECT_TRUE(SerialLettersValid("KRTC-0815"));
  EXPECT_FALSE(SerialLettersValid("KRGA-0815"));
  EXPECT_FALSE(SerialLettersValid("KRTG-0815"));
  EXPECT_FALSE(SerialLettersValid("KR"));
  // The field text is upper-cased only in its first four characters, including Latin-1 ä to Ä; the
  // rest is kept as typed.
  EXPECT_EQ(SerialFieldText("krta-0001"), "KRTA-0001");
  EXPECT_EQ(SerialFieldText("kr\xE4x-abcd"), "KR\xC4X-abcd");
  EXPECT_EQ(SerialFieldText("k"), "K");
}

// Glb must still be null here, so the first calls use the built-in error text. Once a rig is
// installed, results are stored in Glb, the error text comes from entry 0 of StrGlobalmsg, and a
// failed parse still stores its partial number.
TEST(SerialNumber, ProgramFormsUseGlb) {
  ASSERT_EQ(Glb, nullptr);
  EXPECT_EQ(SerialTextToNumber("KRGA-0001"), "FEHLER");  // no Glb: the built-in text
  EXPECT_EQ(SerialNumberToText(2003030815), "KRTC-0815");

  SimRig rig;
  ScopedGlb installed(rig);
  EXPECT_EQ(SerialTextToNumber("KRTA-0001"), "2003010001");
  EXPECT_EQ(Glb->SerialNumber, 2003010001);
  EXPECT_EQ(SerialTextToNumber("KRGA-0001"), Glb->StrGlobalmsg->Item(0));
  EXPECT_EQ(Glb->SerialNumber, 10001);
  Glb->StrGlobalmsg->SetItem(0, "ERROR");  // a language file replaced entry 0
  EXPECT_EQ(SerialTextToNumber("KR  -    "), "ERROR");
  EXPECT_EQ(SerialNumberToText(2020129999), "KRNN-9999");
  EXPECT_EQ(Glb->SerialNumberText, "KRNN-9999");
}

}  // namespace
