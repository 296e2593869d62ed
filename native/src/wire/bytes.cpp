#include "wire/bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace qen::wire {
namespace {

// What a length of 0 points to: never written, never released.
std::uint8_t empty_allocation[1];

// Sized allocation, so that the sanitizer build checks every release against the length it was made with.
std::uint8_t* allocate(std::size_t size) { return static_cast<std::uint8_t*>(::operator new(size)); }

void deallocate(std::uint8_t* bytes, std::size_t size) {
  if (size > 0) ::operator delete(bytes, size);
}

}  // namespace

std::uint8_t* new_bytes(std::int32_t length) {
  if (length < 0) {
    std::fprintf(stderr, "qenlib: negative vector length %d\n", length);
    std::abort();
  }
  if (length == 0) return empty_allocation;
  std::uint8_t* bytes = allocate(static_cast<std::size_t>(length));
  std::memset(bytes, 0, static_cast<std::size_t>(length));
  return bytes;
}

void free_bytes(std::uint8_t* bytes, std::int32_t length) {
  if (length > 0) deallocate(bytes, static_cast<std::size_t>(length));
}

std::uint8_t* resize_bytes(std::uint8_t* bytes, std::int32_t old_length, std::int32_t new_length) {
  std::uint8_t* resized = new_bytes(new_length);
  const std::int32_t kept = std::min(std::max(old_length, 0), new_length);
  if (kept > 0) std::memcpy(resized, bytes, static_cast<std::size_t>(kept));
  free_bytes(bytes, old_length);
  return resized;
}

ByteBuffer::~ByteBuffer() { deallocate(data_, capacity_); }

void ByteBuffer::append(const void* data, std::size_t size) {
  if (size == 0) return;
  // Doubling for many small appends; one large value gets exactly its room, so that a result made
  // of it is handed over without another copy.
  if (capacity_ - size_ < size) grow_to(std::max({capacity_ * 2, std::size_t{64}, size_ + size}));
  std::memcpy(data_ + size_, data, size);
  size_ += size;
}

void ByteBuffer::make_room(std::size_t extra) {
  if (capacity_ - size_ < extra) grow_to(size_ + extra);
}

void ByteBuffer::grow_to(std::size_t capacity) {
  std::uint8_t* grown = allocate(capacity);
  if (size_ > 0) std::memcpy(grown, data_, size_);
  deallocate(data_, capacity_);
  data_ = grown;
  capacity_ = capacity;
}

std::pair<std::uint8_t*, std::int32_t> ByteBuffer::take_exact() {
  if (size_ > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("result of " + std::to_string(size_) + " bytes is longer than 2^31-1 bytes");
  }
  const auto length = static_cast<std::int32_t>(size_);
  std::uint8_t* exact = data_;
  if (size_ != capacity_ || size_ == 0) {
    exact = new_bytes(length);
    if (length > 0) std::memcpy(exact, data_, size_);
    deallocate(data_, capacity_);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
  return {exact, length};
}

}  // namespace qen::wire
