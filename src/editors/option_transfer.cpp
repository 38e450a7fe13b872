/*
 * Turns a device type's option string and the window's content into the option and list records,
 * writes those records as text for a production record, and reads and writes them as parameter
 * blocks through Glb. MakeOptionRecords builds what WriteOptionRecords sends. OptionBitsRecordText
 * and ListsRecordText describe those same records.
 */
#include "option_transfer.h"

#include <QStringList>

#include "link/glb.h"

OptionContent TypeContent(const TTypeList& list, int32_t type) {
  return ReadOptionString(list.OptionStringOf(type));
}

OptionRecords MakeOptionRecords(int32_t serialNumber, int32_t type, const OptionContent& content) {
  OptionRecords records;
  records.Option.SerialNumber = serialNumber;
  // The record holds the type number in one byte, so a type above 255 keeps only its low byte: 300
  // becomes 44.
  records.Option.TypeNumber = static_cast<uint8_t>(type);
  records.Option.Bits = content.Bits;
  records.Lists = ListRecord::FromCodes(content.Display, content.Print);
  return records;
}

namespace {

template <typename Numbers>
QString JoinNumbers(const Numbers& numbers) {
  QStringList parts;
  for (const auto number : numbers) parts << QString::number(number);
  return parts.join(u' ');
}

}  // namespace

QString OptionBitsRecordText(const OptionBits& bits) {
  QStringList set;
  // Every position of the bit set is checked in order, so the numbers come out ascending. With no
  // bit set the text is empty.
  for (size_t bit = 0; bit < bits.size(); ++bit)
    if (bits[bit]) set << QString::number(bit);
  return set.join(u',');
}

QString ListsRecordText(const ListRecord& lists) {
  QStringList parts;
  const DisplayCodes display = lists.DisplayCodesOf();
  for (size_t column = 0; column < display.size(); ++column)
    parts << QStringLiteral("display %1: %2").arg(column + 1).arg(JoinNumbers(display[column]));
  parts << "print: " + JoinNumbers(lists.PrintCodesOf());
  return parts.join(QStringLiteral("; "));
}

QByteArray ReadParameterRecord(int32_t start, int32_t count, bool* ok) {
  QByteArray buffer(count, '\0');
  const bool read = Glb->ReadParameterBlock(start, count, buffer);
  if (ok) *ok = read;
  // The buffer is returned whether or not the read succeeded. left(count) cuts the result to at
  // most count bytes even if the block read changed the buffer's size.
  return buffer.left(count);
}

bool WriteListRecord(const ListRecord& record) {
  return Glb->WriteParameterBlock(ListRecord::kAddress, ListRecord::kSize, record.ToBytes());
}

bool WriteOptionRecords(const OptionRecords& records) {
  return Glb->WriteParameterBlock(OptionRecord::kAddress, OptionRecord::kSize,
                                  records.Option.ToBytes()) &&
         WriteListRecord(records.Lists);
}
