#pragma once
// NativeLib: opens qenlib, checks that it was built from the same interface
// definition, wires up the bridge and runs init_app; and the call path that
// every operation takes: arguments into a library-allocated vector, one
// synchronous dispatch, the result envelope read in place and freed once.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QFunctionPointer>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "qenlib.h"

class QLibrary;
class NativeLibApiImpl;

// The argument vector of one call: allocated by the library, grown through
// it, and handed over to it with the dispatch.
class ArgBuffer {
 public:
  using NewFn = uint8_t* (*)(int32_t);
  using ResizeFn = uint8_t* (*)(uint8_t*, int32_t, int32_t);
  static constexpr int32_t kInitialLength = 8;

  ArgBuffer(NewFn allocate, ResizeFn resize);
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;

  // Appends bytes, first growing the vector to the larger of the needed
  // length and twice its length when they do not fit.
  void write(const void* bytes, qsizetype count);

  uint8_t* data() const { return data_; }
  int32_t length() const { return length_; }
  int32_t written() const { return written_; }

 private:
  ResizeFn resize_;
  uint8_t* data_;
  int32_t length_ = kInitialLength;
  int32_t written_ = 0;
};

// Reads a result buffer in place; every read past its end is a decoding error.
class ResultReader {
 public:
  ResultReader(const uint8_t* data, int32_t length) : data_(data), length_(length) {}

  uint8_t byte();
  const uint8_t* take(qsizetype count);
  bool atEnd() const { return position_ == length_; }
  qsizetype remaining() const { return length_ - position_; }
  // The whole buffer, whatever has been read.
  QByteArray all() const { return QByteArray(reinterpret_cast<const char*>(data_), length_); }

 private:
  const uint8_t* data_;
  qsizetype length_;
  qsizetype position_ = 0;
};

// The opened library and its entry points, each looked up at its first use.
// Operations may run on any thread: the library's store takes its own lock.
class NativeBinding {
 public:
  NativeBinding(std::unique_ptr<QLibrary> library, QString foundHow);
  ~NativeBinding();

  template <typename Fn>
  Fn entry(const char* name) {
    return reinterpret_cast<Fn>(resolve(name));
  }

  // Runs one operation: encode writes its arguments, decode reads its value
  // from a success envelope. The result buffer is freed exactly once, after
  // decode, whether it returned or raised.
  template <typename Decode>
  auto call(int32_t funcId, const std::function<void(ArgBuffer&)>& encode, Decode decode)
      -> decltype(decode(std::declval<ResultReader&>())) {
    const BridgeResult result = dispatch(funcId, encode);
    const FreeOnExit release{this, result};
    ResultReader reader(result.ptr, result.len);
    readAction(reader);
    return decode(reader);
  }

  const QString& foundHow() const { return foundHow_; }

 private:
  struct FreeOnExit {
    NativeBinding* binding;
    BridgeResult result;
    ~FreeOnExit() { binding->freeResult(result); }
  };

  // The entry points that every operation goes through, looked up once, at the first operation.
  struct CallEntries {
    QFunctionPointer dispatchSync = nullptr;
    QFunctionPointer vecNew = nullptr;
    QFunctionPointer vecResize = nullptr;
    QFunctionPointer freeResult = nullptr;
  };
  const CallEntries& callEntries();

  QFunctionPointer resolve(const char* name);
  BridgeResult dispatch(int32_t funcId, const std::function<void(ArgBuffer&)>& encode);
  void freeResult(BridgeResult result);
  // Consumes the action byte; raises for every action but success.
  static void readAction(ResultReader& reader);

  std::unique_ptr<QLibrary> library_;
  QString foundHow_;
  std::mutex entriesLock_;
  QHash<QByteArray, QFunctionPointer> entries_;
  int lookups_ = 0;
  std::once_flag callEntriesOnce_;
  CallEntries callEntries_;
};

class NativeLib {
 public:
  // Names the directory of a developer's build of the library, looked in
  // before the copy beside the executable; an installed program ignores it.
  static constexpr const char* kLibraryDirVariable = "QEN_NATIVE_LIB_DIR";

  // The full paths the library is opened from, first found first: the
  // variable's directory (a developer's build, when the variable is set),
  // then beside the executable. Never the working directory, nor the
  // system's search.
  static QStringList searchPaths(bool developmentBuild, const QString& variableDir,
                                 const QString& executableDir);

  static NativeLib& instance();

  // Loads and checks the library and runs init_app. Fails when already
  // initialised, when the library cannot be opened or lacks an entry point,
  // when its content hash differs, or when init_app faults (the bridge then
  // stays initialised).
  QCoro::Task<> init();
  bool initialised() const { return bool(state_); }
  // The client of the initialised bridge; a NativeStateError before.
  NativeLibApiImpl& api();

  // The library's file name on this platform.
  static QString libraryFileName();
  // Forgets the bridge state (the library stays loaded).
  static void resetForTests();

 private:
  struct BridgeState;

  NativeLib();
  ~NativeLib();

  std::unique_ptr<BridgeState> state_;
};
