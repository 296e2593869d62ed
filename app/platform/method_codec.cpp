/*
 * Translates method calls, replies and their values to bytes and back. On the way out, write
 * appends a value to a growing buffer and calls itself for list items and map entries. On the way
 * in, a Reader moves one position through the input and checks the remaining length before it
 * takes bytes. The encode and decode functions wrap these two and must handle their fields in the
 * same order. Decoders finish with Reader::end, so leftover bytes are an error.
 */
#include "platform/method_codec.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QtEndian>

namespace method_codec {

namespace {

// The order fixes the tag bytes on the wire, so both sides must agree on a change; a new tag also
// needs a branch in write and in Reader::value.
enum Tag : char { kNull, kFalse, kTrue, kInt, kFloat, kString, kBytes, kList, kMap };

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
// 0x02. The do loop makes 0 take one byte instead of none.
void writeSize(QByteArray& out, quint32 size) {
  do {
    char byte = char(size & 0x7F);
    size >>= 7;
    if (size) byte = char(byte | 0x80);
    out += byte;
  } while (size);
}

void writeText(QByteArray& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  writeSize(out, quint32(utf8.size()));
  out += utf8;
}

template <typename T>
void writeFixed(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

// The root has depth 0 and each nesting adds one, so a null inside 64 lists is written and one
// inside 65 is refused. Reader::value applies the same limit, which also bounds the recursion.
void write(QByteArray& out, const MethodValue& value, int depth) {
  if (depth > kMaxDepth) throw MethodCodecError("value nests too deeply");
  if (value.isNull()) {
    out += char(kNull);
  } else if (const bool* flag = value.asBool()) {
    out += char(*flag ? kTrue : kFalse);
  } else if (const qint64* integer = value.asInt()) {
    out += char(kInt);
    writeFixed(out, *integer);
  } else if (const double* number = value.asFloat()) {
    out += char(kFloat);
    writeFixed(out, *number);
  } else if (const QString* text = value.asString()) {
    out += char(kString);
    writeText(out, *text);
  } else if (const QByteArray* bytes = value.asBytes()) {
    out += char(kBytes);
    writeSize(out, quint32(bytes->size()));
    out += *bytes;
  } else if (const MethodList* list = value.asList()) {
    out += char(kList);
    writeSize(out, quint32(list->size()));
    for (const MethodValue& item : *list) write(out, item, depth + 1);
  } else if (const MethodMap* map = value.asMap()) {
    out += char(kMap);
    writeSize(out, quint32(map->size()));
    for (const auto& [key, item] : *map) {
      writeText(out, key);
      write(out, item, depth + 1);
    }
  }
}

// Holds a reference to the input, which must outlive the reader. After an error the position is
// left where reading stopped, so a reader that threw is not used again.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : data_(bytes) {}

  char byte() {
    need(1);
    return data_[pos_++];
  }
  quint32 size() {
    quint32 value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const auto part = quint8(byte());
      // The fifth byte has room for the top four of 32 bits, so 0x0F is its largest value; a
      // continuation bit there is refused by the same test.
      if (shift == 28 && part > 0x0F) throw MethodCodecError("length out of range");
      value |= quint32(part & 0x7F) << shift;
      if (!(part & 0x80)) return value;
    }
    throw MethodCodecError("length out of range");
  }
  QByteArray raw(quint32 count) {
    need(count);
    const QByteArray out = data_.mid(pos_, count);
    pos_ += count;
    return out;
  }
  QString text() {
    const QByteArray utf8 = raw(size());
    // Stateless makes a sequence cut off at the end of the text an error instead of a remainder
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the decoder's result becomes a QString, so hasError means something
    // only after this line.
    QString out = decoder(utf8);
    if (decoder.hasError()) throw MethodCodecError("text is not UTF-8");
    return out;
  }
  template <typename T>
  T fixed() {
    need(sizeof(T));
    const T value = qFromLittleEndian<T>(data_.constData() + pos_);
    pos_ += sizeof(T);
    return value;
  }
  // Every element takes at least one byte, so a count beyond what is left
  // is malformed; this bounds what a hostile length can make us reserve.
  quint32 count() {
    const quint32 n = size();
    if (n > quint32(data_.size() - pos_)) throw MethodCodecError("count beyond the input");
    return n;
  }
  MethodValue value(int depth) {
    if (depth > kMaxDepth) throw MethodCodecError("value nests too deeply");
    switch (byte()) {
      case kNull:
        return {};
      case kFalse:
        return false;
      case kTrue:
        return true;
      case kInt:
        return fixed<qint64>();
      case kFloat:
        return fixed<double>();
      case kString:
        return text();
      case kBytes:
        return raw(size());
      case kList: {
        // The list is created at its full length before the items are read, which is why count
        // checks the number against the input first.
        MethodList list(count());
        for (MethodValue& item : list) item = value(depth + 1);
        return list;
      }
      case kMap: {
        const quint32 n = count();
        MethodMap map;
        map.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
          // Key and value are read in separate statements because the evaluation order of function
          // arguments is unspecified, and the key comes first in the input. Repeated keys are all
          // kept, in order.
          QString key = text();
          map.emplace_back(std::move(key), value(depth + 1));
        }
        return map;
      }
      default:
        throw MethodCodecError("unknown value tag");
    }
  }
  void end() const {
    if (pos_ != data_.size()) throw MethodCodecError("bytes after the value");
  }

 private:
  // Compares with what is left instead of adding count to the position, so a huge count cannot
  // overflow the sum.
  void need(qsizetype count) const {
    if (count > data_.size() - pos_) throw MethodCodecError("input ends inside a value");
  }

  const QByteArray& data_;
  qsizetype pos_ = 0;
};

}  // namespace

QByteArray encodeValue(const MethodValue& value) {
  QByteArray out;
  write(out, value, 0);
  return out;
}

MethodValue decodeValue(const QByteArray& bytes) {
  Reader reader(bytes);
  MethodValue value = reader.value(0);
  reader.end();
  return value;
}

QByteArray encodeCall(const MethodCall& call) {
  QByteArray out;
  writeText(out, call.method);
  write(out, call.arguments, 0);
  return out;
}

MethodCall decodeCall(const QByteArray& bytes) {
  Reader reader(bytes);
  MethodCall call;
  call.method = reader.text();
  call.arguments = reader.value(0);
  reader.end();
  return call;
}

// A null result still gives two bytes, the reply kind 0 and the null tag 0, so it differs from the
// empty reply that stands for no handler.
QByteArray encodeSuccess(const MethodValue& result) {
  QByteArray out(1, '\0');
  write(out, result, 0);
  return out;
}

QByteArray encodeError(const MethodCallError& error) {
  QByteArray out(1, '\1');
  writeText(out, error.code);
  writeText(out, error.message);
  write(out, error.details, 0);
  return out;
}

MethodValue decodeReply(const QByteArray& bytes) {
  if (bytes.isEmpty()) throw MethodCallError(QStringLiteral("not-implemented"), QStringLiteral("no handler"));
  Reader reader(bytes);
  const char kind = reader.byte();
  if (kind == 0) {
    MethodValue result = reader.value(0);
    reader.end();
    return result;
  }
  if (kind != 1) throw MethodCodecError("unknown reply kind");
  QString code = reader.text();
  QString message = reader.text();
  MethodValue details = reader.value(0);
  // Checked before throwing, so a malformed error reply surfaces as MethodCodecError and not as
  // the other side's error.
  reader.end();
  throw MethodCallError(std::move(code), std::move(message), std::move(details));
}

}  // namespace method_codec
