#pragma once

// lib0's binary primitives (varUint, varInt, strings, floats, any) as Yjs v1
// updates use them.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/any.h"
#include "crdt/error.h"
#include "crdt/utf8.h"

namespace crdt {

// lib0 refuses integers beyond Number.MAX_SAFE_INTEGER.
constexpr uint64_t maxSafeInteger = (uint64_t{1} << 53) - 1;

// Thrown inside the decoders only; the public functions turn it into an Error.
struct DecodeError {
  Error error;
};
[[noreturn]] void fail(ErrorCode code, std::string message);

// Writes `v` as a varUint at `p`, which has room for 10 bytes; returns the end.
[[gnu::always_inline]] inline uint8_t* putVarUint(uint8_t* p, uint64_t v) {
  // Lengths and clients mostly take one byte and clocks up to three: those without a loop.
  if (v < 0x80) {
    *p = static_cast<uint8_t>(v);
    return p + 1;
  }
  if (v < 0x200000) {
    p[0] = static_cast<uint8_t>(0x80 | v);
    if (v < 0x4000) {
      p[1] = static_cast<uint8_t>(v >> 7);
      return p + 2;
    }
    p[1] = static_cast<uint8_t>(0x80 | (v >> 7));
    p[2] = static_cast<uint8_t>(v >> 14);
    return p + 3;
  }
  for (; v > 0x7F; v >>= 7) *p++ = static_cast<uint8_t>(0x80 | (v & 0x7F));
  *p++ = static_cast<uint8_t>(v);
  return p;
}

class Encoder {
 public:
  // The most bytes a varUint takes.
  static constexpr size_t maxVarUint = 10;

  void writeUint8(uint8_t v) {
    *room(1) = v;
    ++size_;
  }
  void writeVarUint(uint64_t v) { wrote(putVarUint(room(maxVarUint), v)); }
  void writeVarInt(double integral);  // an integer-valued double, -0 kept
  void writeString(std::string_view utf8) {
    // A short string with one check for room; a long one is appended without zeroing first.
    if (utf8.size() > shortRaw) return writeLongString(utf8);
    uint8_t* p = putVarUint(room(maxVarUint + utf8.size()), utf8.size());
    std::memcpy(p, utf8.data(), utf8.size());
    wrote(p + utf8.size());
  }
  void writeBytes(std::span<const uint8_t> bytes);  // varUint8Array
  void writeRaw(std::span<const uint8_t> bytes);
  void writeFloat32(float v);
  void writeFloat64(double v);
  void writeBigInt64(int64_t v);
  void writeAny(const Any& value);

  size_t size() const { return size_; }
  // Room for about `bytes` in all, so that a large result is not grown (and copied) step by step.
  void reserve(size_t bytes) { buf_.reserve(bytes); }
  std::vector<uint8_t> take();

  // Room for `n` more bytes after the written ones, for writers that put several values with one
  // check; wrote() then takes the end of what they put there.
  uint8_t* room(size_t n) {
    if (buf_.size() - size_ < n) grow(n);
    return buf_.data() + size_;
  }
  void wrote(uint8_t* end) { size_ = static_cast<size_t>(end - buf_.data()); }

 private:
  static constexpr size_t shortRaw = 256;
  void grow(size_t n);
  void writeLongString(std::string_view utf8);
  void writeBigEndian(uint64_t bits, int bytes);
  std::vector<uint8_t> buf_;  // the first size_ bytes are written
  size_t size_ = 0;
};

class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> data)
      : begin_(data.data()), at_(data.data()), end_(data.data() + data.size()) {}

  bool atEnd() const { return at_ >= end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - at_); }
  size_t position() const { return static_cast<size_t>(at_ - begin_); }

  uint8_t readUint8() {
    if (atEnd()) endsInsideAValue();
    return *at_++;
  }
  [[gnu::always_inline]] uint64_t readVarUint() {
    // Most varUints in an update take one byte (lengths, clients) to three (clocks of long
    // documents): those without a loop.
    if (remaining() >= 3) {
      const uint8_t* p = at_;
      if (p[0] < 0x80) {
        at_ = p + 1;
        return p[0];
      }
      uint64_t low = p[0] & 0x7Fu;
      if (p[1] < 0x80) {
        at_ = p + 2;
        return low | uint64_t{p[1]} << 7;
      }
      if (p[2] < 0x80) {
        at_ = p + 3;
        return low | uint64_t{p[1] & 0x7Fu} << 7 | uint64_t{p[2]} << 14;
      }
    }
    return readLongVarUint();
  }
  double readVarInt();
  std::string readString();  // checked to be UTF-8
  // The same, pointing into the input.
  std::string_view readStringView();
  // The same, telling also whether it is all ASCII.
  std::string_view readStringView(bool& ascii);
  std::vector<uint8_t> readBytes();
  float readFloat32();
  double readFloat64();
  int64_t readBigInt64();
  Any readAny();
  // A count of elements that each take at least one byte, refused when the
  // rest of the input cannot hold them (bounds every allocation by the input).
  uint64_t readCount();

 private:
  [[noreturn]] static void endsInsideAValue();
  std::span<const uint8_t> take(size_t n);
  uint64_t readLongVarUint();
  Any readAnyAt(int depth);
  const uint8_t* begin_;
  const uint8_t* at_;  // the next byte to read
  const uint8_t* end_;
};

}  // namespace crdt
