/*
 * Converts between the serial text shown to the user and the packed serial number, and checks
 * typed serial texts. ParseSerialEntry checks the shape of the text itself and leaves the letter
 * and running-number checks to SerialTextToNumber. The one-argument forms pass Glb's fields and
 * the localized error text to the full forms.
 */
#include "serial_number.h"

#include "link/glb.h"
#include "util/helpers.h"

namespace {

// 0-based position of c among the letters, -1 if it is not one of them.
int32_t LetterIndex(const char* letters, char c) {
  // The scan stops at the terminating zero, so c == '\0' yields -1. For 'T' in kYearLetters the
  // result is 3, meaning year 2003.
  for (int32_t i = 0; letters[i] != '\0'; ++i)
    if (letters[i] == c) return i;
  return -1;
}

// Falls back to "FEHLER" when there is no Glb, no message table, or its entry 0 is empty.
Text GlobalFehlerText() {
  if (Glb && Glb->StrGlobalmsg) {
    const Text text = Glb->StrGlobalmsg->Item(0);
    if (!text.isEmpty()) return text;
  }
  return Text("FEHLER");
}

}  // namespace

bool IsYearLetter(char c) { return LetterIndex(kYearLetters, c) >= 0; }
bool IsMonthLetter(char c) { return LetterIndex(kMonthLetters, c) >= 0; }

bool SerialLettersValid(const Text& text) {
  // Brought to kSerialTextLength with FixLength before indices 2 and 3 are read.
  const Text s = FixLength(text, kSerialTextLength);
  return IsYearLetter(s[2]) && IsMonthLetter(s[3]);
}

Text SerialFieldText(const Text& text) { return UpperUmlaut(text.left(4)) + text.mid(4, 5); }

std::optional<SerialEntry> ParseSerialEntry(const Text& given) {
  const Text trimmed = given.trimmed();
  if (trimmed.size() != kSerialTextLength) return std::nullopt;
  const Text field = SerialFieldText(trimmed);
  // After upper-casing, "krtc-0815" passes these shape checks. A running number of 0000 is only
  // rejected by SerialTextToNumber below.
  if (!field.startsWith("KR") || field[4] != '-') return std::nullopt;
  for (int i = 5; i < kSerialTextLength; ++i)
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
  SerialEntry entry{field, 0};
  // A one-character control text that no decimal result can equal, so getting it back means
  // SerialTextToNumber reported an error.
  const Text error = "\x01";
  if (SerialTextToNumber(field, &entry.number, error) == error) return std::nullopt;
  return entry;
}

Text SerialTextToNumber(const Text& text, int32_t* serialNumber, const Text& errorText) {
  const Text s = FixLength(text, kSerialTextLength);
  const int32_t monthIndex = LetterIndex(kMonthLetters, s[3]);
  const int32_t yearIndex = LetterIndex(kYearLetters, s[2]);
  const int32_t month = monthIndex >= 0 ? monthIndex + 1 : 0;
  const int32_t year = yearIndex >= 0 ? 2000 + yearIndex : 0;
  // Four characters read at most 9999, so the sum stays below 2^31 even for
  // year 2020, month 12.
  const int32_t running = ParseInt(s.mid(5, 4));
  const int32_t number = year * 1000000 + month * 10000 + running;
  if (serialNumber) *serialNumber = number;
  // *serialNumber was already written above, so on error the caller still holds the partial
  // number, with year 0 for an unknown year letter.
  if (monthIndex < 0 || yearIndex < 0 || running < 1) return errorText;
  return Text::number(number);
}

Text SerialNumberToText(int32_t number, Text* serialNumberText) {
  const Text digits = Text::number(number);
  // Digits 3-4 of the decimal text give the year within 2000 and digits 5-6 the month. 2003030815
  // gives 03 and 03, so 'T' and 'C', and the remainder 0815, which yields "KRTC-0815".
  const int32_t yearIndex = ParseInt(digits.mid(2, 2));
  const int32_t month = ParseInt(digits.mid(4, 2));
  const char yearLetter = yearIndex >= 0 && yearIndex <= 20 ? kYearLetters[yearIndex] : '.';
  const char monthLetter = month >= 1 && month <= 12 ? kMonthLetters[month - 1] : '.';
  const Text text = Text("KR") + yearLetter + monthLetter + '-' +
                    IntToStrZero(LimitInt(number % 10000, 0, 9999), 4);
  if (serialNumberText) *serialNumberText = text;
  return text;
}

Text SerialTextToNumber(const Text& text) {
  return SerialTextToNumber(text, Glb ? &Glb->SerialNumber : nullptr, GlobalFehlerText());
}

Text SerialNumberToText(int32_t number) {
  return SerialNumberToText(number, Glb ? &Glb->SerialNumberText : nullptr);
}
