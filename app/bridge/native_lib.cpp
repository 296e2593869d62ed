/*
 * Opens the native library, checks that it was built from the same interface as the application,
 * and carries calls across the boundary. NativeLib::init compares the content hash before any
 * other entry point is called, then wires the host side, stores the state and starts the library.
 * An operation is encoded into a vector that the library allocates, sent by number through
 * dispatch, and answered with an envelope whose first byte readAction turns into a plain return or
 * an exception. The binding is shared between the stored state and the API object, and it caches
 * the entry points it has looked up.
 */
#include "bridge/native_lib.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/service_resets.h"
#include "base/utf8.h"
#include "bridge/bridge_errors.h"
#include "bridge/native_lib_api.h"
#include "qen_content_hash.h"

namespace {

using ContentHashFn = int32_t (*)();
using SetPostHookFn = void (*)(BridgePostFunction);
using InitHostApiFn = intptr_t (*)(void*);
using ShutdownHookFn = BridgeShutdownFunction (*)();
using DispatchSyncFn = BridgeResult (*)(int32_t, uint8_t*, int32_t, int32_t);
using FreeResultFn = void (*)(BridgeResult);

const QString kAbortedCall = QStringLiteral("native call aborted before dispatch: ");

// Result actions of the envelope.
constexpr uint8_t kSuccess = 0;
constexpr uint8_t kError = 1;
constexpr uint8_t kCloseStream = 2;
constexpr uint8_t kFault = 3;

// The host side of the start-up wiring. This application posts no messages
// to the library's ports and lends it no runtime functions: every operation
// is synchronous.
bool postMessage(int64_t, void*) { return false; }
constexpr BridgeHostApiEntry kNoHostFunctions[] = {{nullptr, nullptr}};
// Static, because the library is given its address and the table must outlive init.
BridgeHostApi hostApi{2, 0, kNoHostFunctions};

// Kept outside BridgeState, so that it survives resetForTests and a later init does not register
// the shutdown routine again.
BridgeShutdownFunction shutdownFunction = nullptr;
void runShutdownFunction() { shutdownFunction(nullptr); }

}  // namespace

// The memory comes from the library's own functions, since dispatch hands the vector over to it.
ArgBuffer::ArgBuffer(NewFn allocate, ResizeFn resize) : resize_(resize), data_(allocate(kInitialLength)) {}

void ArgBuffer::write(const void* bytes, qsizetype count) {
  const qint64 needed = qint64(written_) + count;
  // Checked before anything changes, so a refused write leaves the buffer as it was.
  if (needed > std::numeric_limits<int32_t>::max())
    throw std::length_error("arguments longer than a 32-bit length can carry");
  if (needed > length_) {
    // At least doubles, so that many small writes cause few resizes. With length 1024 and 1000
    // written, 100 more bytes grow it to 2048, while 5000 more grow it to 6000. The sums are
    // 64-bit because doubling a large length would overflow 32 bits.
    const auto grown = int32_t(
        std::min<qint64>(std::max<qint64>(needed, 2 * qint64(length_)), std::numeric_limits<int32_t>::max()));
    data_ = resize_(data_, length_, grown);
    length_ = grown;
  }
  // An empty write may come with a null pointer, which memcpy must not get even for zero bytes.
  if (count > 0) std::memcpy(data_ + written_, bytes, size_t(count));
  written_ = int32_t(needed);
}

uint8_t ResultReader::byte() { return *take(1); }

const uint8_t* ResultReader::take(qsizetype count) {
  // Compares with what is left instead of adding to the position, so a huge count cannot overflow.
  // At 8 of 10, a count of 2 passes and 3 throws, with the position unmoved.
  if (count < 0 || count > length_ - position_)
    throw NativeDecodeError(QStringLiteral("result read out of range: %1 bytes at %2 of %3")
                                .arg(count)
                                .arg(position_)
                                .arg(length_));
  const uint8_t* at = data_ + position_;
  position_ += count;
  return at;
}

NativeBinding::NativeBinding(std::unique_ptr<QLibrary> library, QString foundHow)
    : library_(std::move(library)), foundHow_(std::move(foundHow)) {}

NativeBinding::~NativeBinding() = default;

// The lock is held through the lookup as well as the cache access. Only successes are cached, so a
// missing name is looked up again next time.
QFunctionPointer NativeBinding::resolve(const char* name) {
  const std::lock_guard hold(entriesLock_);
  const auto known = entries_.constFind(name);
  if (known != entries_.cend()) return *known;
  // Counts cache misses only; names already found return above.
  const bool early = lookups_++ < 2;
  const QFunctionPointer function = library_->resolve(name);
  if (!function) {
    QString message = QStringLiteral("native entry point %1 not found: %2")
                          .arg(QLatin1String(name), library_->errorString());
    // The first lookups are the first to notice a library that is not ours.
    if (early)
      message += QStringLiteral("\nthe native library may not have been loaded correctly\n") + foundHow_;
    throw NativeArgumentError(message);
  }
  entries_.insert(name, function);
  return function;
}

const NativeBinding::CallEntries& NativeBinding::callEntries() {
  // A lookup that fails leaves them to be looked up again by the next operation.
  std::call_once(callEntriesOnce_, [this] {
    // Assigned only once all four lookups have succeeded, so a failure leaves no half-filled set.
    callEntries_ = CallEntries{resolve("bridge_dispatch_sync"), resolve("bridge_vec_u8_new"),
                               resolve("bridge_vec_u8_resize"), resolve("bridge_free_result")};
  });
  return callEntries_;
}

// A failure while encoding, such as the length_error of ArgBuffer::write, reaches the caller as a
// PanicException with the aborted-call prefix.
BridgeResult NativeBinding::dispatch(int32_t funcId, const std::function<void(ArgBuffer&)>& encode) {
  try {
    const CallEntries& entries = callEntries();
    const auto dispatchSync = reinterpret_cast<DispatchSyncFn>(entries.dispatchSync);
    ArgBuffer arguments(reinterpret_cast<ArgBuffer::NewFn>(entries.vecNew),
                        reinterpret_cast<ArgBuffer::ResizeFn>(entries.vecResize));
    encode(arguments);
    // From here the vector belongs to the library.
    return dispatchSync(funcId, arguments.data(), arguments.length(), arguments.written());
  } catch (const PanicException&) {
    // Must stand before the std::exception handler, which would catch it too and add the prefix to
    // its message.
    throw;
  } catch (const std::exception& error) {
    throw PanicException(kAbortedCall + QString::fromUtf8(error.what()));
  }
}

void NativeBinding::freeResult(BridgeResult result) {
  reinterpret_cast<FreeResultFn>(callEntries().freeResult)(result);
}

// On success the reader is left just after the action byte, where the operation's value starts.
void NativeBinding::readAction(ResultReader& reader) {
  const uint8_t action = reader.byte();
  switch (action) {
    case kSuccess:
      return;
    case kFault: {
      // A negative length is refused by take, before any text is read.
      const qint32 length = NativeLibApiImpl::sse_decode_i_32(reader);
      const auto message = utf8::decodeStrict(QByteArrayView(reader.take(length), length));
      if (!message) throw NativeDecodeError(QStringLiteral("fault message is not valid UTF-8"));
      throw PanicException(*message);
    }
    case kError:
      throw NativeResultError(QStringLiteral("an error result arrived without a decoder for it: ") +
                              QString::fromLatin1(reader.all().toHex(' ')));
    case kCloseStream:
      throw CloseStreamException();
    default:
      throw NativeResultError(
          QStringLiteral("unsupported message from the native library: action %1").arg(action));
  }
}

// Holds both parts together, so that init publishes them in one step. The API object is destroyed
// before this reference to the binding.
struct NativeLib::BridgeState {
  std::shared_ptr<NativeBinding> binding;
  std::unique_ptr<NativeLibApiImpl> api;
};

// Defined here because BridgeState is complete only in this file.
NativeLib::NativeLib() = default;
NativeLib::~NativeLib() = default;

NativeLib& NativeLib::instance() {
  static NativeLib lib;
  return lib;
}

QStringList NativeLib::searchPaths(bool developmentBuild, const QString& variableDir,
                                   const QString& executableDir) {
  QStringList paths;
  // Only an absolute directory: a relative one would be read against the working directory.
  if (developmentBuild && !variableDir.isEmpty() && QDir::isAbsolutePath(variableDir))
    paths.append(QDir(variableDir).absoluteFilePath(libraryFileName()));
  // Always added, and last: openLibrary relies on the list never being empty.
  paths.append(QDir(executableDir).absoluteFilePath(libraryFileName()));
  return paths;
}

QString NativeLib::libraryFileName() {
#ifdef Q_OS_WIN
  return QStringLiteral("qenlib.dll");
#else
  return QStringLiteral("libqenlib.so");
#endif
}

namespace {

// Defined by the build of the installed program (the CMake option QEN_INSTALLED_BUILD).
#ifdef QEN_INSTALLED_BUILD
constexpr bool kDevelopmentBuild = false;
#else
constexpr bool kDevelopmentBuild = true;
#endif

std::shared_ptr<NativeBinding> openLibrary() {
  // By full paths only: a bare name would also search the working directory
  // and PATH on Windows.
  const QStringList paths =
      NativeLib::searchPaths(kDevelopmentBuild, qEnvironmentVariable(NativeLib::kLibraryDirVariable),
                             QCoreApplication::applicationDirPath());
  // The first path that exists is final: if that file does not load, the next one is not tried.
  const auto found = std::ranges::find_if(paths, [](const QString& path) { return QFileInfo::exists(path); });
  // With none there, the copy beside the executable gives the loader's error.
  const QString path = found != paths.end() ? *found : paths.last();
  QString foundHow = QStringLiteral("opened ") + path;
  for (auto skipped = paths.begin(); skipped != found && skipped != paths.end(); ++skipped)
    foundHow += QStringLiteral(" (no %1)").arg(*skipped);
  auto library = std::make_unique<QLibrary>(path);
  if (!library->load()) throw NativeLoadError(library->errorString());
  return std::make_shared<NativeBinding>(std::move(library), foundHow);
}

}  // namespace

// Never suspends, so the work is finished when the call returns; a failure is kept in the task and
// shows only when it is awaited.
QCoro::Task<> NativeLib::init() {
  if (state_) throw NativeStateError(QStringLiteral("the native bridge must not be initialised twice"));
  // Opening runs only the library's static initialisers; its start-up calls wait for the hash.
  const auto binding = openLibrary();
  const int32_t libraryHash = binding->entry<ContentHashFn>("bridge_content_hash")();
  // Throws before state_ is set, so api() keeps refusing calls after a mismatch.
  if (libraryHash != qen::kContentHash)
    throw NativeStateError(QStringLiteral("content hash mismatch: application %1, native library %2; the two "
                                          "were built from out-of-sync code and must be rebuilt together")
                               .arg(qen::kContentHash)
                               .arg(libraryHash));
  auto api = std::make_unique<NativeLibApiImpl>(binding);
  binding->entry<SetPostHookFn>("bridge_set_post_hook")(&postMessage);
  binding->entry<InitHostApiFn>("bridge_init_host_api")(&hostApi);
  if (!shutdownFunction) {
    shutdownFunction = binding->entry<ShutdownHookFn>("bridge_shutdown_hook")();
    // Post routines take no argument, hence the wrapper that reads the pointer from the variable
    // above.
    qAddPostRoutine(&runShutdownFunction);
  }
  // Stored before qenInitApp runs, so a further init is refused from here on, even if that call
  // throws.
  state_ = std::make_unique<BridgeState>(BridgeState{binding, std::move(api)});
  state_->api->qenInitApp();
  co_return;
}

NativeLibApiImpl& NativeLib::api() {
  if (!state_)
    throw NativeStateError(QStringLiteral(
        "the native library has not been initialised: await NativeLib::init before calling an operation"));
  return *state_->api;
}

// Also ends the validity of references that api() returned. The library stays loaded, since
// destroying a QLibrary does not unload it.
void NativeLib::resetForTests() { instance().state_.reset(); }

namespace {
[[maybe_unused]] const bool joinedNativeLibResets =
    ServiceResets::join("NativeLib", &NativeLib::resetForTests);
}  // namespace
