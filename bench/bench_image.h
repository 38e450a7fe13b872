#pragma once
// The benchmarks' firmware image: records of 16 bytes from 0x4000 and the end
// record, and a data set without an erased block.
#include <QByteArray>

#include "upload/image_files.h"

inline QByteArray BenchProgramImage(int records) {
  QByteArray image;
  char data[16];
  for (int i = 0; i < records; ++i) {
    for (int b = 0; b < 16; ++b) data[b] = static_cast<char>((i * 7 + b) & 0x7F);
    image += DataRecord((0x4000 + i * 16) & 0xFFFF, data) + "\r\n";
  }
  return image + QByteArray(kEndRecord) + "\r\n";
}

inline QByteArray BenchDataSet() {
  QByteArray dataSet(65536, '\0');
  for (int i = 0; i < dataSet.size(); ++i) dataSet[i] = static_cast<char>((i * 13) & 0x7F);
  return dataSet;
}
