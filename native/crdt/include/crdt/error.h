#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace crdt {

enum class ErrorCode : uint8_t {
  unexpectedEnd,          // the input ends inside a value
  integerOutOfRange,      // a varUint or varInt beyond 2^53 - 1
  lengthOutOfRange,       // a length or count larger than the input can hold
  invalidUtf8,            // a string that is not well-formed UTF-8
  invalidJson,            // a JSON text inside an update that does not parse
  unknownContentRef,      // a struct or content ref outside 0..10
  unknownTypeRef,         // a type ref outside 0..6
  unknownAnyTag,          // a lib0 any tag outside 116..127
  zeroLength,             // a struct that spans no clock
  invalidReference,       // an origin or parent that no valid update can carry
  nestingTooDeep,         // nested values deeper than the decoder follows
  offsetInsideCodePoint,  // a UTF-8 offset that splits a character
  indexOutOfRange,        // an index or range beyond the type's length
  missingOptions,         // a sub-document whose options are null or undefined, which Yjs cannot read
};

// A decoding or caller error. `message` is for logs, `code` for decisions.
struct Error {
  ErrorCode code;
  std::string message;
};

const char* errorCodeName(ErrorCode code);

// The outcome of an operation that can fail: a value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Precondition: ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // Precondition: !ok().
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Precondition: !ok().
  const Error& error() const { return error_; }

 private:
  Error error_{ErrorCode::unexpectedEnd, {}};
  bool ok_ = true;
};

}  // namespace crdt
