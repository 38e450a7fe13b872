#pragma once
// The parameter memory a fresh simulated instrument holds once device type
// `type` of a type list file is applied: the reference dump a station's
// compare step expects. Empty when the type list cannot be loaded.
#include <QByteArray>
#include <QString>

#include "editors/option_transfer.h"
#include "editors/records.h"
#include "editors/type_list.h"
#include "sim_instrument.h"

inline QByteArray MemoryWithType(const QString& typeListPath, int type) {
  QByteArray memory = SimInstrument().ParameterMemory();
  TTypeList list;
  if (list.Load(typeListPath) != TTypeList::LoadStatus::Loaded) return {};
  const int32_t serial = OptionRecord::FromBytes(memory.mid(OptionRecord::kAddress, OptionRecord::kSize)).SerialNumber;
  const OptionRecords records = MakeOptionRecords(serial, type, TypeContent(list, type));
  memory.replace(OptionRecord::kAddress, OptionRecord::kSize, records.Option.ToBytes());
  memory.replace(ListRecord::kAddress, ListRecord::kSize, records.Lists.ToBytes());
  return memory;
}
