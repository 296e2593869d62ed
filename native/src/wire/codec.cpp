/*
 * Turns api values into little-endian bytes and back. All reading goes through take, which checks
 * the bytes left and moves the position; read_count builds on it for prefixes, and texts, byte
 * arrays and lists build on read_count. Input that breaks a check throws WireError, with the
 * position left wherever reading had got to. Writing appends to a borrowed ByteBuffer. Nothing in
 * the bytes names a type, so values must be read in the order and with the types they were
 * written.
 */
#include "wire/codec.h"

#include <bit>
#include <cstring>
#include <limits>

#include "crdt/utf8.h"

namespace qen::wire {
namespace {

// Numbers are copied in the machine's own byte order, with no swapping on either side.
static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

template <typename T>
T load(const std::uint8_t* bytes) {
  T value;
  // Copied rather than cast, because values are unpadded and may be unaligned: a double after a
  // presence byte can start at offset 1.
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

const std::uint8_t* WireReader::take(std::size_t count) {
  // position_ never exceeds size_, so the subtraction cannot wrap, whereas position_ + count could
  // for a huge count.
  if (size_ - position_ < count) {
    throw WireError("wire data too short: " + std::to_string(count) + " bytes needed at offset " +
                    std::to_string(position_) + ", " + std::to_string(size_ - position_) + " left");
  }
  const std::uint8_t* bytes = data_ + position_;
  position_ += count;
  return bytes;
}

// A length or count prefix. It is checked against what is left before anything is reserved for it.
std::size_t WireReader::read_count(std::size_t min_bytes_each) {
  const std::size_t at = position_;
  const auto count = load<std::int32_t>(take(4));
  if (count < 0) {
    throw WireError("negative length prefix " + std::to_string(count) + " at offset " + std::to_string(at));
  }
  const auto length = static_cast<std::size_t>(count);
  // Dividing avoids the overflow that count * min_bytes_each could have. With 10 bytes left and 4
  // per element, 10 / 4 = 2, so a count of 3 is refused. min_bytes_each must not be 0.
  if (length > (size_ - position_) / min_bytes_each) {
    throw WireError("length prefix " + std::to_string(count) + " at offset " + std::to_string(at) +
                    " runs past the end of the wire data");
  }
  return length;
}

bool WireReader::read_presence() {
  const std::size_t at = position_;
  const std::uint8_t presence = read_u8();
  // Stricter than read_bool, which takes any nonzero byte as true.
  if (presence > 1)
    throw WireError("presence byte " + std::to_string(presence) + " at offset " + std::to_string(at));
  return presence == 1;
}

std::uint8_t WireReader::read_u8() { return *take(1); }

api::Text WireReader::read_text() {
  const std::size_t at = position_;
  const std::size_t length = read_count(1);
  const auto* bytes = reinterpret_cast<const char*>(take(length));
  std::string_view text(bytes, length);
  if (!crdt::isUtf8(text)) throw WireError("text at offset " + std::to_string(at) + " is not UTF-8");
  return api::Text(text);
}

api::Bytes WireReader::read_bytes() {
  const std::size_t length = read_count(1);
  const std::uint8_t* bytes = take(length);
  return api::Bytes(bytes, bytes + length);
}

api::Bool WireReader::read_bool() { return read_u8() != 0; }

api::U32 WireReader::read_u32() { return load<std::uint32_t>(take(4)); }

api::F64 WireReader::read_f64() { return load<double>(take(8)); }

api::U32List WireReader::read_u32_list() {
  const std::size_t count = read_count(4);
  api::U32List values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) values.push_back(read_u32());
  return values;
}

api::OptText WireReader::read_opt_text() {
  if (!read_presence()) return std::nullopt;
  return read_text();
}

api::OptBytes WireReader::read_opt_bytes() {
  if (!read_presence()) return std::nullopt;
  return read_bytes();
}

api::TextList WireReader::read_text_list() {
  // Even an empty text takes 4 bytes for its own prefix, so that is the least each element needs.
  const std::size_t count = read_count(4);
  api::TextList texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) texts.push_back(read_text());
  return texts;
}

api::OptCardSchedule WireReader::read_opt_card_schedule() {
  if (!read_presence()) return std::nullopt;
  api::CardSchedule schedule;
  // Same field order as write_opt_card_schedule; the two must change together.
  schedule.interval_days = read_f64();
  schedule.ease = read_f64();
  schedule.reps = read_f64();
  schedule.lapses = read_f64();
  schedule.due_ms = read_f64();
  return schedule;
}

void WireWriter::write_length(std::size_t length) {
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("a length of " + std::to_string(length) + " does not fit a 4-byte prefix");
  }
  // Up to 2^31-1 the unsigned and signed bit patterns agree, so read_count gets the same number
  // back.
  write_u32(static_cast<std::uint32_t>(length));
}

void WireWriter::write_text(std::string_view text) {
  write_length(text.size());
  out_.append(text.data(), text.size());
}

void WireWriter::write_bytes(const api::Bytes& bytes) {
  write_length(bytes.size());
  out_.append(bytes.data(), bytes.size());
}

void WireWriter::write_bool(api::Bool value) { write_u8(value ? 1 : 0); }

void WireWriter::write_u32(api::U32 value) { out_.append(&value, sizeof value); }

void WireWriter::write_f64(api::F64 value) { out_.append(&value, sizeof value); }

void WireWriter::write_u32_list(const api::U32List& values) {
  write_length(values.size());
  for (api::U32 value : values) write_u32(value);
}

void WireWriter::write_opt_text(const api::OptText& text) {
  write_bool(text.has_value());
  if (text) write_text(*text);
}

void WireWriter::write_opt_bytes(const api::OptBytes& bytes) {
  write_bool(bytes.has_value());
  if (bytes) write_bytes(*bytes);
}

void WireWriter::write_text_list(const api::TextList& texts) {
  // The list's exact encoded size: 4 for the count, then 4 plus the content per text. "ab" and ""
  // give 4 + 6 + 4 = 14.
  std::size_t bytes = 4;
  for (const api::Text& text : texts) bytes += 4 + text.size();
  out_.make_room(bytes);
  write_length(texts.size());
  for (const api::Text& text : texts) write_text(text);
}

void WireWriter::write_opt_card_schedule(const api::OptCardSchedule& schedule) {
  write_bool(schedule.has_value());
  if (!schedule) return;
  write_f64(schedule->interval_days);
  write_f64(schedule->ease);
  write_f64(schedule->reps);
  write_f64(schedule->lapses);
  write_f64(schedule->due_ms);
}

}  // namespace qen::wire
