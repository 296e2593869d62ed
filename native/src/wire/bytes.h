#pragma once

// Byte buffers that cross the entry points: allocations of exactly their length, so that the other side
// can hand a buffer back with its pointer and length alone.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qen::wire {

// A pointer to exactly `length` zero bytes; for 0 a non-null pointer that owns nothing. A negative
// length ends the process; memory exhaustion throws std::bad_alloc.
std::uint8_t* new_bytes(std::int32_t length);
// Releases what new_bytes, resize_bytes or ByteBuffer::take_exact made with this length.
void free_bytes(std::uint8_t* bytes, std::int32_t length);
// Keeps the first min(old, new) bytes and zero-fills the rest; `bytes` is invalid afterwards.
std::uint8_t* resize_bytes(std::uint8_t* bytes, std::int32_t old_length, std::int32_t new_length);

// A growable buffer whose bytes leave it as one exact allocation.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ~ByteBuffer();

  void append(const void* data, std::size_t size);
  void push_back(std::uint8_t byte) { append(&byte, 1); }
  // Room for exactly `extra` more bytes: a value written in many appends whose length is known
  // grows the buffer once, and a result made of it alone is handed over without another copy.
  void make_room(std::size_t extra);
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // The bytes as an allocation of exactly their number (free_bytes releases it); the buffer is empty
  // afterwards. Throws std::length_error beyond 2^31-1 bytes, which a 32-bit length cannot carry.
  std::pair<std::uint8_t*, std::int32_t> take_exact();

 private:
  void grow_to(std::size_t capacity);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace qen::wire
