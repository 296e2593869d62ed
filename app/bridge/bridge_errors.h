#pragma once
// What the native bridge raises. None of these is caught inside the bridge:
// each reaches the caller of the qen:: wrapper or of NativeLib::init.
#include <QtCore/QString>
#include <stdexcept>

// The bridge is not in the state the call needs (not initialised, twice,
// built from another interface definition).
class NativeStateError : public std::logic_error {
 public:
  explicit NativeStateError(const QString& message) : std::logic_error(message.toStdString()) {}
};

// The system loader could not open the library; its own message.
class NativeLoadError : public std::runtime_error {
 public:
  explicit NativeLoadError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An entry point is missing from the library.
class NativeArgumentError : public std::invalid_argument {
 public:
  explicit NativeArgumentError(const QString& message) : std::invalid_argument(message.toStdString()) {}
};

// A fault inside the library (its fault message), or a call that could not
// be made (the aborted-call marker and the error).
class PanicException : public std::runtime_error {
 public:
  explicit PanicException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A result envelope that ends a stream; no operation of this library has one.
class CloseStreamException : public std::runtime_error {
 public:
  CloseStreamException() : std::runtime_error("the native library closed a stream") {}
};

// A result envelope the client cannot use (an error without a decoder, an
// unsupported action).
class NativeResultError : public std::runtime_error {
 public:
  explicit NativeResultError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A result that does not decode: read past its end, a negative length, text
// that is not UTF-8.
class NativeDecodeError : public std::runtime_error {
 public:
  explicit NativeDecodeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
