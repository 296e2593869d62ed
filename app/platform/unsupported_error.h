#pragma once

#include <stdexcept>
#include <string>

// An operation this platform does not offer, or cannot offer right now.
class UnsupportedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
