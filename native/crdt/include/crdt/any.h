#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "crdt/error.h"

namespace crdt {

// A plain value as lib0 encodes it ("any"): undefined, null, bool, number
// (float64), BigInt (int64), string, bytes, array, or a map whose key order is
// kept as written.
class Any {
 public:
  enum class Kind : uint8_t { undefined, null, boolean, number, bigint, string, bytes, array, map };
  struct Undefined {
    bool operator==(const Undefined&) const = default;
  };
  struct BigInt {
    int64_t value;
    bool operator==(const BigInt&) const = default;
  };
  using Bytes = std::vector<uint8_t>;
  using Array = std::vector<Any>;
  using Map = std::vector<std::pair<std::string, Any>>;

  Any() = default;
  Any(std::nullptr_t) : value_(nullptr) {}
  Any(bool b) : value_(b) {}
  Any(double d) : value_(d) {}
  // Integers are JavaScript numbers, as Yjs stores them; use bigint() for a BigInt.
  template <std::integral I>
  requires(!std::same_as<I, bool>) Any(I i) : value_(static_cast<double>(i)) {}
  Any(const char* s) : value_(std::string(s)) {}
  Any(std::string_view s) : value_(std::string(s)) {}
  Any(std::string s) : value_(std::move(s)) {}
  Any(Bytes b) : value_(std::move(b)) {}
  Any(Array a) : value_(std::move(a)) {}
  Any(Map m) : value_(std::move(m)) {}
  static Any bigint(int64_t v) { return Any(BigInt{v}); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isUndefined() const { return kind() == Kind::undefined; }
  bool isNull() const { return kind() == Kind::null; }

  // Each accessor requires the matching kind().
  bool asBool() const { return std::get<bool>(value_); }
  double asNumber() const { return std::get<double>(value_); }
  int64_t asBigInt() const { return std::get<BigInt>(value_).value; }
  const std::string& asString() const { return std::get<std::string>(value_); }
  const Bytes& asBytes() const { return std::get<Bytes>(value_); }
  const Array& asArray() const { return std::get<Array>(value_); }
  const Map& asMap() const { return std::get<Map>(value_); }

  // The value under `key` of a map, or null when absent or not a map.
  const Any* find(std::string_view key) const;

  // Structural equality; numbers compare as doubles (so NaN != NaN, 0 == -0).
  bool operator==(const Any& other) const { return value_ == other.value_; }

 private:
  explicit Any(BigInt b) : value_(b) {}
  std::variant<Undefined, std::nullptr_t, bool, double, BigInt, std::string, Bytes, Array, Map> value_;
};

// JSON text of a value as JavaScript's JSON.stringify writes it (undefined
// inside an array as null and dropped from a map; BigInt as its digits; bytes
// as an object of indices, as Yjs's toJSON shows a Uint8Array).
std::string toJson(const Any& value);

// One value in lib0's encoding, and read back from bytes that hold exactly
// one value (trailing bytes are an error).
std::vector<uint8_t> encodeAny(const Any& value);
Result<Any> decodeAny(std::span<const uint8_t> bytes);

}  // namespace crdt
