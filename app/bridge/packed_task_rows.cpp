/*
 * Decodes packed rows by moving one cursor forward. A caller takes a head, then as many fields as
 * it announces, until atEnd(); leaving a field unread would put the later reads out of step.
 */
#include "bridge/packed_task_rows.h"

#include "bridge/bridge_errors.h"

// in_ reads from packed_'s storage, so packed_ has to be declared, and thus initialised, before
// it.
PackedTaskRows::PackedTaskRows(QByteArray packed, qsizetype names)
    : packed_(std::move(packed)),
      in_(reinterpret_cast<const uint8_t*>(packed_.constData()), int32_t(packed_.size())),
      names_(names) {}

PackedTaskRows::Head PackedTaskRows::head() {
  Head head;
  head.id = textOf(bytes());
  head.completed = in_.byte() != 0;
  head.fields = number();
  return head;
}

PackedTaskRows::Field PackedTaskRows::field() {
  const RawField raw = rawField();
  return {raw.place, textOf(raw.bytes)};
}

PackedTaskRows::RawField PackedTaskRows::rawField() {
  RawField field;
  field.place = number();
  // Places count from 0: with 3 names, 2 passes and 3 throws.
  if (field.place >= names_)
    throw NativeDecodeError(QStringLiteral("field place %1 beyond %2 names").arg(field.place).arg(names_));
  field.bytes = bytes();
  return field;
}

quint32 PackedTaskRows::number() {
  const uint8_t* raw = in_.take(4);
  return quint32(raw[0]) | quint32(raw[1]) << 8 | quint32(raw[2]) << 16 | quint32(raw[3]) << 24;
}

QByteArrayView PackedTaskRows::bytes() {
  const quint32 length = number();
  return QByteArrayView(in_.take(length), length);
}
