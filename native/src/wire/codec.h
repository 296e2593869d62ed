#pragma once

// The wire codec: the byte layout of every type word of the interface definition. Little-endian, no
// tags, no padding; texts, byte arrays and lists carry a 4-byte signed length prefix, optional values a
// presence byte. The library reads argument types and writes result types; the application's client does
// the reverse, so both halves live here.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "qen/api_types.h"
#include "wire/bytes.h"

namespace qen::wire {

// A decoding failure. Inside the fault guard it becomes a fault result.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads values from a read position that starts at 0 and only moves forward; no read goes past `size`.
class WireReader {
 public:
  WireReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  api::Text read_text();
  api::Bytes read_bytes();
  api::Bool read_bool();
  api::U32 read_u32();
  api::F64 read_f64();
  api::U32List read_u32_list();
  api::OptText read_opt_text();
  api::OptBytes read_opt_bytes();
  api::TextList read_text_list();
  api::OptCardSchedule read_opt_card_schedule();
  std::uint8_t read_u8();

  std::size_t position() const { return position_; }

 private:
  const std::uint8_t* take(std::size_t count);
  std::size_t read_count(std::size_t min_bytes_each);
  bool read_presence();

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Appends values to a buffer. Writing does not fail; memory exhaustion throws std::bad_alloc.
class WireWriter {
 public:
  explicit WireWriter(ByteBuffer& out) : out_(out) {}

  void write_text(std::string_view text);
  void write_bytes(const api::Bytes& bytes);
  void write_bool(api::Bool value);
  void write_u32(api::U32 value);
  void write_f64(api::F64 value);
  void write_u32_list(const api::U32List& values);
  void write_opt_text(const api::OptText& text);
  void write_opt_bytes(const api::OptBytes& bytes);
  void write_text_list(const api::TextList& texts);
  void write_opt_card_schedule(const api::OptCardSchedule& schedule);
  void write_u8(std::uint8_t value) { out_.push_back(value); }

 private:
  void write_length(std::size_t length);

  ByteBuffer& out_;
};

template <typename>
inline constexpr bool kNotATypeWord = false;

// The reader and writer of a type word, chosen by its C++ type.
template <typename T>
T read_value(WireReader& reader) {
  if constexpr (std::is_same_v<T, api::Text>)
    return reader.read_text();
  else if constexpr (std::is_same_v<T, api::Bytes>)
    return reader.read_bytes();
  else if constexpr (std::is_same_v<T, api::Bool>)
    return reader.read_bool();
  else if constexpr (std::is_same_v<T, api::U32>)
    return reader.read_u32();
  else if constexpr (std::is_same_v<T, api::F64>)
    return reader.read_f64();
  else if constexpr (std::is_same_v<T, api::U32List>)
    return reader.read_u32_list();
  else if constexpr (std::is_same_v<T, api::OptText>)
    return reader.read_opt_text();
  else if constexpr (std::is_same_v<T, api::OptBytes>)
    return reader.read_opt_bytes();
  else if constexpr (std::is_same_v<T, api::TextList>)
    return reader.read_text_list();
  else if constexpr (std::is_same_v<T, api::OptCardSchedule>)
    return reader.read_opt_card_schedule();
  else
    static_assert(kNotATypeWord<T>, "no wire type word has this C++ type");
}

template <typename T>
void write_value(WireWriter& writer, const T& value) {
  if constexpr (std::is_same_v<T, api::Text>)
    writer.write_text(value);
  else if constexpr (std::is_same_v<T, api::Bytes>)
    writer.write_bytes(value);
  else if constexpr (std::is_same_v<T, api::Bool>)
    writer.write_bool(value);
  else if constexpr (std::is_same_v<T, api::U32>)
    writer.write_u32(value);
  else if constexpr (std::is_same_v<T, api::F64>)
    writer.write_f64(value);
  else if constexpr (std::is_same_v<T, api::U32List>)
    writer.write_u32_list(value);
  else if constexpr (std::is_same_v<T, api::OptText>)
    writer.write_opt_text(value);
  else if constexpr (std::is_same_v<T, api::OptBytes>)
    writer.write_opt_bytes(value);
  else if constexpr (std::is_same_v<T, api::TextList>)
    writer.write_text_list(value);
  else if constexpr (std::is_same_v<T, api::OptCardSchedule>)
    writer.write_opt_card_schedule(value);
  else
    static_assert(kNotATypeWord<T>, "no wire type word has this C++ type");
}

}  // namespace qen::wire
