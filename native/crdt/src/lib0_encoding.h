#pragma once

// lib0's binary primitives (varUint, varInt, strings, floats, any) as Yjs v1
// updates use them.
#include <cstdint>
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

class Encoder {
 public:
  void writeUint8(uint8_t v) {
    *room(1) = v;
    ++size_;
  }
  void writeVarUint(uint64_t v) {
    uint8_t* p = room(10);
    size_t n = 0;
    for (; v > 0x7F; v >>= 7) p[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    p[n++] = static_cast<uint8_t>(v);
    size_ += n;
  }
  void writeVarInt(double integral);  // an integer-valued double, -0 kept
  void writeString(std::string_view utf8);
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

 private:
  // Room for `n` more bytes after the written ones; one check per value
  // rather than one per byte.
  uint8_t* room(size_t n) {
    if (buf_.size() - size_ < n) grow(n);
    return buf_.data() + size_;
  }
  void grow(size_t n);
  void writeBigEndian(uint64_t bits, int bytes);
  std::vector<uint8_t> buf_;  // the first size_ bytes are written
  size_t size_ = 0;
};

class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> data) : data_(data) {}

  bool atEnd() const { return pos_ >= data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }
  size_t position() const { return pos_; }

  uint8_t readUint8();
  uint64_t readVarUint() {
    // Most varUints in an update (lengths, clocks of short documents) take one byte.
    if (pos_ < data_.size() && data_[pos_] < 0x80) return data_[pos_++];
    return readLongVarUint();
  }
  double readVarInt();
  std::string readString();  // checked to be UTF-8
  // The same, pointing into the input.
  std::string_view readStringView();
  std::vector<uint8_t> readBytes();
  float readFloat32();
  double readFloat64();
  int64_t readBigInt64();
  Any readAny();
  // A count of elements that each take at least one byte, refused when the
  // rest of the input cannot hold them (bounds every allocation by the input).
  uint64_t readCount();

 private:
  std::span<const uint8_t> take(size_t n);
  uint64_t readLongVarUint();
  Any readAnyAt(int depth);
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace crdt
