/*
 * Turns Any values and their parts into lib0's binary form and back. The Encoder appends to a
 * buffer that is kept longer than what is written, so size_, not the buffer's own size, marks the
 * end until take() trims it. The Decoder moves one position forward through the input and checks
 * each length against what remains before using it. Malformed input leaves the Decoder as a thrown
 * DecodeError, which decodeAny catches and returns as an error; callers using a Decoder directly
 * have to catch it themselves.
 */
#include "lib0_encoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "json.h"

namespace crdt {

namespace {

// Deeper nesting than this in one any is refused rather than followed.
constexpr int maxAnyDepth = 256;

// The byte ahead of each any value, telling the reader which payload follows. Undefined, null,
// false and true are complete with the tag alone.
enum AnyTag : uint8_t {
  tagUndefined = 127,
  tagNull = 126,
  tagInteger = 125,
  tagFloat32 = 124,
  tagFloat64 = 123,
  tagBigInt = 122,
  tagFalse = 121,
  tagTrue = 120,
  tagString = 119,
  tagObject = 118,
  tagArray = 117,
  tagBytes = 116,
};

// Picks the shortest form that gives the same number back: 5 goes as an integer, 0.5 as a float32
// because the narrowing loses nothing, 0.1 as a float64. 2147483648 is whole but past the integer
// limit, so it becomes a float32, which holds it exactly. Infinity also takes the float32 branch,
// NaN the float64 one.
void writeNumber(Encoder& e, double v) {
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) <= 0x7FFFFFFF) {
    e.writeUint8(tagInteger);
    e.writeVarInt(v);
  } else if (std::isnan(v) || static_cast<double>(static_cast<float>(v)) != v) {
    e.writeUint8(tagFloat64);
    e.writeFloat64(v);
  } else {
    e.writeUint8(tagFloat32);
    e.writeFloat32(static_cast<float>(v));
  }
}

}  // namespace

void fail(ErrorCode code, std::string message) { throw DecodeError{Error{code, std::move(message)}}; }

// The vector zeroes what it is resized over: resized to its whole capacity, that is one memset a growth.
// Long raw bytes are appended without being zeroed first.
void Encoder::grow(size_t n) {
  // At least doubling the capacity keeps the copying linear over many small writes.
  const size_t needed = size_ + n;
  if (needed > buf_.capacity()) buf_.reserve(std::max({buf_.capacity() * 2, needed, size_t{64}}));
  buf_.resize(buf_.capacity());
}

std::vector<uint8_t> Encoder::take() {
  // Drops the zeroed tail, so that the result holds only written bytes. The reset below leaves the
  // encoder empty and ready for another value.
  buf_.resize(size_);
  std::vector<uint8_t> out = std::move(buf_);
  buf_.clear();
  size_ = 0;
  return out;
}

void Encoder::writeVarInt(double integral) {
  // signbit is true for -0 as well, where a comparison with zero would lose the sign.
  bool negative = std::signbit(integral);
  uint64_t v = static_cast<uint64_t>(std::fabs(integral));
  // The first byte has room for six bits only, beside the sign (0x40) and the continuation flag
  // (0x80). For -100 the low six bits are 36, giving 0xE4, and the remaining 1 follows as 0x01.
  uint8_t first = static_cast<uint8_t>((v & 0x3F) | (negative ? 0x40 : 0));
  v >>= 6;
  writeUint8(static_cast<uint8_t>(first | (v > 0 ? 0x80 : 0)));
  while (v > 0) {
    writeUint8(static_cast<uint8_t>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
    v >>= 7;
  }
}

void Encoder::writeLongString(std::string_view utf8) {
  writeVarUint(utf8.size());
  writeRaw({reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()});
}

void Encoder::writeBytes(std::span<const uint8_t> bytes) {
  writeVarUint(bytes.size());
  writeRaw(bytes);
}

void Encoder::writeRaw(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (buf_.size() - size_ < bytes.size()) {
    // Cuts the zeroed tail first, so that the insert lands right behind the written bytes and not
    // after the spare room.
    buf_.resize(size_);
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  } else {
    std::memcpy(buf_.data() + size_, bytes.data(), bytes.size());
  }
  size_ += bytes.size();
}

void Encoder::writeBigEndian(uint64_t bits, int bytes) {
  uint8_t* p = room(static_cast<size_t>(bytes));
  // Highest byte first, whatever the machine's own order: 0x3F000000, the float 0.5, is written as
  // 3F 00 00 00.
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * (bytes - 1 - i)));
  size_ += static_cast<size_t>(bytes);
}

void Encoder::writeFloat32(float v) { writeBigEndian(std::bit_cast<uint32_t>(v), 4); }

void Encoder::writeFloat64(double v) { writeBigEndian(std::bit_cast<uint64_t>(v), 8); }

void Encoder::writeBigInt64(int64_t v) { writeBigEndian(static_cast<uint64_t>(v), 8); }

void Encoder::writeAny(const Any& value) {
  switch (value.kind()) {
    case Any::Kind::undefined:
      writeUint8(tagUndefined);
      break;
    case Any::Kind::null:
      writeUint8(tagNull);
      break;
    case Any::Kind::boolean:
      writeUint8(value.asBool() ? tagTrue : tagFalse);
      break;
    case Any::Kind::number:
      writeNumber(*this, value.asNumber());
      break;
    case Any::Kind::bigint:
      writeUint8(tagBigInt);
      writeBigInt64(value.asBigInt());
      break;
    case Any::Kind::string:
      writeUint8(tagString);
      writeString(value.asString());
      break;
    case Any::Kind::bytes:
      writeUint8(tagBytes);
      writeBytes(value.asBytes());
      break;
    case Any::Kind::array:
      writeUint8(tagArray);
      // Containers carry a count and no end mark, so exactly that many items must follow.
      writeVarUint(value.asArray().size());
      for (const Any& item : value.asArray()) writeAny(item);
      break;
    case Any::Kind::map:
      writeUint8(tagObject);
      writeVarUint(value.asMap().size());
      for (const auto& [key, item] : value.asMap()) {
        writeString(key);
        writeAny(item);
      }
      break;
  }
}

std::span<const uint8_t> Decoder::take(size_t n) {
  if (n > remaining()) endsInsideAValue();
  std::span<const uint8_t> s(at_, n);
  at_ += n;
  return s;
}

void Decoder::endsInsideAValue() { fail(ErrorCode::unexpectedEnd, "input ends inside a value"); }

uint64_t Decoder::readLongVarUint() {
  // Clocks of long documents take three bytes; four bytes (28 bits) cannot pass 2^53.
  if (remaining() >= 4) {
    const uint8_t* p = at_;
    uint64_t num = 0;
    for (int i = 0; i < 4; ++i) {
      num |= uint64_t{p[i] & 0x7Fu} << (7 * i);
      if (p[i] < 0x80) {
        at_ = p + i + 1;
        return num;
      }
    }
  }
  // Reached with the position still at the first byte, since the attempt above moves it only on
  // success. Seven bits come per byte, lowest first: AC 02 is 44 + (2 << 7) = 300. A ninth byte is
  // refused even if it adds only zeros.
  uint64_t num = 0;
  int shift = 0;
  while (true) {
    uint8_t b = readUint8();
    if (shift >= 56) fail(ErrorCode::integerOutOfRange, "varUint beyond 2^53");
    num |= uint64_t{b & 0x7Fu} << shift;
    if (num > maxSafeInteger) fail(ErrorCode::integerOutOfRange, "varUint beyond 2^53");
    if (b < 0x80) return num;
    shift += 7;
  }
}

double Decoder::readVarInt() {
  uint8_t b = readUint8();
  uint64_t num = b & 0x3F;
  bool negative = (b & 0x40) != 0;
  int shift = 6;
  while (b & 0x80) {
    b = readUint8();
    if (shift >= 56) fail(ErrorCode::integerOutOfRange, "varInt beyond 2^53");
    num |= uint64_t{b & 0x7Fu} << shift;
    if (num > maxSafeInteger) fail(ErrorCode::integerOutOfRange, "varInt beyond 2^53");
    shift += 7;
  }
  double v = static_cast<double>(num);
  // Negating the double rather than an integer lets -0 survive the round trip.
  return negative ? -v : v;
}

uint64_t Decoder::readCount() {
  uint64_t n = readVarUint();
  if (n > remaining()) fail(ErrorCode::lengthOutOfRange, "count larger than the input");
  return n;
}

std::string Decoder::readString() { return std::string(readStringView()); }

std::string_view Decoder::readStringView() {
  bool ascii;
  return readStringView(ascii);
}

std::string_view Decoder::readStringView(bool& ascii) {
  uint64_t n = readVarUint();
  if (n > remaining()) fail(ErrorCode::lengthOutOfRange, "string longer than the input");
  std::string_view s(reinterpret_cast<const char*>(at_), n);
  // Text is mostly ASCII: eight bytes at a time, the last few with one load of the input's next
  // eight bytes (where it has them), masked to the string's.
  static_assert(std::endian::native == std::endian::little, "the mask keeps a load's first bytes");
  constexpr uint64_t high = 0x8080808080808080ULL;
  uint64_t word;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::memcpy(&word, at_ + i, 8);
    if (word & high) break;
  }
  bool known = false;
  // Skipped when the loop stopped at a non-ASCII byte, as i + 8 is then still within the string.
  // For 11 bytes i is 8 and the mask covers the three left; with none left the mask is zero and
  // the test passes.
  if (i + 8 > n && static_cast<size_t>(end_ - at_) - i >= 8) {
    std::memcpy(&word, at_ + i, 8);
    ascii = !(word & high & ((uint64_t{1} << (8 * (n - i))) - 1));
    known = ascii;
  }
  at_ += n;
  // The full check runs only where ASCII was not proved, and then it is what sets `ascii`.
  if (!known && !isUtf8(s, ascii)) fail(ErrorCode::invalidUtf8, "string is not UTF-8");
  return s;
}

std::vector<uint8_t> Decoder::readBytes() {
  uint64_t n = readVarUint();
  // Checked ahead of take(), which would report the same shortage as an unexpected end.
  if (n > remaining()) fail(ErrorCode::lengthOutOfRange, "byte array longer than the input");
  auto bytes = take(n);
  return {bytes.begin(), bytes.end()};
}

float Decoder::readFloat32() {
  auto b = take(4);
  uint32_t bits = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return std::bit_cast<float>(bits);
}

double Decoder::readFloat64() {
  auto b = take(8);
  uint64_t bits = 0;
  for (uint8_t byte : b) bits = (bits << 8) | byte;
  return std::bit_cast<double>(bits);
}

int64_t Decoder::readBigInt64() {
  auto b = take(8);
  uint64_t bits = 0;
  for (uint8_t byte : b) bits = (bits << 8) | byte;
  return static_cast<int64_t>(bits);
}

Any Decoder::readAny() { return readAnyAt(0); }

Any Decoder::readAnyAt(int depth) {
  // The outermost value is at depth 0. The limit bounds the recursion, which input of a few bytes
  // per level could otherwise drive as deep as it is long.
  if (depth > maxAnyDepth) fail(ErrorCode::nestingTooDeep, "any nested too deeply");
  uint8_t tag = readUint8();
  switch (tag) {
    case tagUndefined:
      return Any();
    case tagNull:
      return Any(nullptr);
    case tagInteger:
      return Any(readVarInt());
    case tagFloat32:
      return Any(static_cast<double>(readFloat32()));
    case tagFloat64:
      return Any(readFloat64());
    case tagBigInt:
      return Any::bigint(readBigInt64());
    case tagFalse:
      return Any(false);
    case tagTrue:
      return Any(true);
    case tagString:
      return Any(readString());
    case tagObject: {
      uint64_t n = readCount();
      EntriesBuilder entries;
      for (uint64_t i = 0; i < n; ++i) {
        // Read in a statement of its own: the key precedes its value in the input, and C++ does
        // not fix the order in which arguments are evaluated.
        std::string key = readString();
        entries.set(std::move(key), readAnyAt(depth + 1));
      }
      return Any(entries.take());
    }
    case tagArray: {
      uint64_t n = readCount();
      Any::Array a;
      for (uint64_t i = 0; i < n; ++i) a.push_back(readAnyAt(depth + 1));
      return Any(std::move(a));
    }
    case tagBytes:
      return Any(readBytes());
    default:
      fail(ErrorCode::unknownAnyTag, "unknown any tag " + std::to_string(tag));
  }
}

std::vector<uint8_t> encodeAny(const Any& value) {
  Encoder encoder;
  encoder.writeAny(value);
  return encoder.take();
}

Result<Any> decodeAny(std::span<const uint8_t> bytes) {
  try {
    Decoder decoder(bytes);
    Any value = decoder.readAny();
    // The input must be exactly one value; anything left over is an error.
    if (!decoder.atEnd()) fail(ErrorCode::lengthOutOfRange, "bytes after the value");
    return value;
  } catch (const DecodeError& e) {
    return e.error;
  }
}

}  // namespace crdt
