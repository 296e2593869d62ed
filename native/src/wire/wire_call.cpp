#include "wire/wire_call.h"

namespace qen::wire {

ArgumentVector::ArgumentVector(std::uint8_t* bytes, std::int32_t length) : bytes_(bytes), length_(length) {
  // Nothing of a negative length was ever allocated, so there is nothing to release either.
  if (length < 0) {
    length_ = 0;
    throw WireError("negative argument vector length " + std::to_string(length));
  }
}

void ArgumentVector::release() {
  free_bytes(bytes_, length_);
  bytes_ = nullptr;
  length_ = 0;
}

void check_data_length(std::size_t position, std::int32_t data_length) {
  if (data_length < 0 || position != static_cast<std::size_t>(data_length)) {
    throw WireError("arguments end at offset " + std::to_string(position) + " but the data length is " +
                    std::to_string(data_length));
  }
}

}  // namespace qen::wire
