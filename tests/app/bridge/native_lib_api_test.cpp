/*
 * Checks the client side of the native bridge from the bytes upwards. The codec tests encode into
 * a heap buffer or decode handmade bytes, and the packed-row tests read task rows built by a small
 * packer; neither needs a library. The last group loads a fake library through NativeLib, so a
 * call passes through the real argument encoding, dispatch and result decoding. There a test must
 * run init() before it calls an operation, and the fixture resets NativeLib before and after it.
 */
#include <gtest/gtest.h>

#include <QtCore/QLibrary>
#include <cstdlib>
#include <cstring>

#include "bridge/bridge_errors.h"
#include "bridge/native_lib.h"
#include "bridge/native_lib_api.h"
#include "bridge/packed_task_rows.h"
#include "bridge/qen.h"
#include "qt_printers.h"
#include "task_outcome.h"

namespace {

// ---- the codec on its own, with the vector in this process's heap ----

uint8_t* heapNew(int32_t len) { return static_cast<uint8_t*>(std::calloc(size_t(len), 1)); }
// The old length is ignored, and realloc leaves the added bytes unset where heapNew gives zeros.
// The tests compare only the written part, so the difference does not reach them.
uint8_t* heapResize(uint8_t* ptr, int32_t, int32_t len) {
  return static_cast<uint8_t*>(std::realloc(ptr, size_t(len)));
}

// Owns the block behind an ArgBuffer. The destructor asks for data() at the end because a resize
// may have moved the block, and std::free matches the calloc and realloc above.
struct HeapBuffer {
  ArgBuffer buffer{&heapNew, &heapResize};
  ~HeapBuffer() { std::free(buffer.data()); }
  // Copies up to written(), not the whole allocation, which may be larger than what was encoded.
  QByteArray bytes() const {
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), buffer.written());
  }
};

TEST(NativeCodec, EncodersWriteLittleEndianWithU32Lengths) {
  HeapBuffer out;
  NativeLibApiImpl::sse_encode_String("", out.buffer);
  NativeLibApiImpl::sse_encode_bool(false, out.buffer);
  NativeLibApiImpl::sse_encode_u_32(0x1'2345'6789, out.buffer);  // low 32 bits
  NativeLibApiImpl::sse_encode_f_64(-2.5, out.buffer);
  NativeLibApiImpl::sse_encode_list_prim_u_32_loose({}, out.buffer);
  NativeLibApiImpl::sse_encode_list_String({QString::fromUtf8("é"), ""}, out.buffer);
  // In the order of the calls: 0x123456789 keeps 0x23456789, stored low byte first as 89674523.
  // The double -2.5 is 0xC004000000000000, so its last two bytes are 04c0. The accented letter has
  // length 2 because lengths count UTF-8 bytes, not characters. Empty texts and lists are a zero
  // length alone.
  EXPECT_EQ(out.bytes().toHex(),
            "00000000"
            "00"
            "89674523"
            "00000000000004c0"
            "00000000"
            "02000000"
            "02000000c3a9"
            "00000000");
}

TEST(NativeCodec, DecodersCopyOutOfTheBuffer) {
  // One value a line: a true bool, a text of two bytes, a byte list of three and an absent
  // optional, which is a single 00 tag with no length after it. The reads below must keep this
  // order, since each starts where the one before stopped.
  const QByteArray bytes = QByteArray::fromHex(
      "01"
      "02000000"
      "c3a9"
      "0300000000ff07"
      "00");
  ResultReader in(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  EXPECT_TRUE(NativeLibApiImpl::sse_decode_bool(in));
  EXPECT_EQ(NativeLibApiImpl::sse_decode_String(in), QString::fromUtf8("é"));
  EXPECT_EQ(NativeLibApiImpl::sse_decode_list_prim_u_8_strict(in), QByteArray("\x00\xff\x07", 3));
  EXPECT_EQ(NativeLibApiImpl::sse_decode_opt_list_prim_u_8_strict(in), std::nullopt);
  EXPECT_TRUE(in.atEnd());
  // With nothing left, the read of an eight-byte double must throw rather than run past the
  // buffer.
  EXPECT_THROW(NativeLibApiImpl::sse_decode_f_64(in), NativeDecodeError);
}

TEST(NativeCodec, OverlongUtf8IsADecodingError) {
  // The length, 2, is right, so only the content can fail: c0af spells the slash, U+002F, in two
  // bytes where UTF-8 allows one.
  const QByteArray bytes = QByteArray::fromHex("02000000c0af");
  ResultReader in(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  EXPECT_THROW(NativeLibApiImpl::sse_decode_String(in), NativeDecodeError);
}

// A list's texts, repeated or not, short or long, ASCII or not, are the list's own: they outlive the
// result's buffer; a text that is not UTF-8 fails the whole list.
TEST(NativeCodec, ListTextsOutliveTheBufferAndFailOnBadUtf8) {
  const QStringList texts{"ab", "ab", QString::fromUtf8("é"), "a text longer than any shared one", "", "ab"};
  QByteArray bytes = QByteArray::fromHex("06000000");
  for (const QString& text : texts) {
    const QByteArray utf8 = text.toUtf8();
    const qint32 length = qint32(utf8.size());
    // The length goes in with the machine's own byte order, which matches the wire format on a
    // little-endian machine.
    bytes.append(reinterpret_cast<const char*>(&length), 4).append(utf8);
  }
  QStringList read;
  {
    ResultReader in(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    read = NativeLibApiImpl::sse_decode_list_String(in);
    EXPECT_TRUE(in.atEnd());
  }
  // Overwrites the source in place: a text that still pointed into these bytes would now differ
  // from the one expected.
  bytes.fill('\xff');
  EXPECT_EQ(read, texts);

  // The first text, ab, is good and the second is not, so the failure comes after part of the list
  // was read.
  const QByteArray bad = QByteArray::fromHex(
      "02000000"
      "02000000"
      "6162"
      "02000000"
      "c0af");
  ResultReader in(reinterpret_cast<const uint8_t*>(bad.data()), int32_t(bad.size()));
  EXPECT_THROW(NativeLibApiImpl::sse_decode_list_String(in), NativeDecodeError);
}

// Many different short texts among repeated ones, more than are kept for sharing, each read as itself;
// a count the bytes cannot hold is a decoding error, not a reservation of its size.
TEST(NativeCodec, ManyShortTextsReadAsThemselvesAndAnOverstatedCountFails) {
  QStringList texts;
  // Gives 6000 texts: 2000 different multiples of 7, the longest 13993, mixed with one word and
  // three digits that keep coming back.
  for (int i = 0; i < 2000; ++i) texts += {QString::number(i * 7), "title", QString::number(i % 3)};
  QByteArray bytes;
  const auto appendLength = [&](qint32 length) { bytes.append(reinterpret_cast<const char*>(&length), 4); };
  appendLength(qint32(texts.size()));
  for (const QString& text : texts) {
    // The character count serves as the byte count only because all these texts are ASCII.
    appendLength(qint32(text.size()));
    bytes.append(text.toLatin1());
  }
  ResultReader in(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  EXPECT_EQ(NativeLibApiImpl::sse_decode_list_String(in), texts);

  // The count reads as 0x7fffffff, over two thousand million texts, while just five bytes follow:
  // one text, a, with its length.
  const QByteArray overstated = QByteArray::fromHex("ffffff7f0100000061");
  ResultReader overstatedIn(reinterpret_cast<const uint8_t*>(overstated.data()), int32_t(overstated.size()));
  EXPECT_THROW(NativeLibApiImpl::sse_decode_list_String(overstatedIn), NativeDecodeError);
}

// ---- the packed rows of a task list ----

// Rows as the core packs them: a text is its 4-byte little-endian length and its bytes.
struct Packer {
  QByteArray bytes;
  // Shifts the low byte out first, so the result does not depend on the machine's byte order.
  // Returning the packer lets calls be chained.
  Packer& number(quint32 value) {
    for (int i = 0; i < 4; ++i) bytes.append(char(value >> (8 * i)));
    return *this;
  }
  Packer& text(const QByteArray& utf8) {
    number(quint32(utf8.size()));
    bytes.append(utf8);
    return *this;
  }
  // A head is the id, one byte for completed and the number of fields. That number is not checked
  // against the field() calls that follow, which lets a test pack rows that do not add up.
  Packer& head(const QByteArray& id, bool completed, quint32 fields) {
    text(id);
    bytes.append(char(completed ? 1 : 0));
    return number(fields);
  }
  Packer& field(quint32 place, const QByteArray& utf8) { return number(place).text(utf8); }
};

// Heads and fields read as packed, short texts shared among rows still each their own, long and
// non-ASCII ones too, and the texts outlive the buffer.
TEST(PackedTaskRows, ReadsHeadsAndFieldsInTheirOrder) {
  Packer packer;
  packer.head("1700000000000001", false, 3)
      .field(2, "In progress")
      .field(0, "A title longer than any shared text")
      .field(1, "")
      .head("1700000000000002", true, 1)
      .field(2, "\xc3\xa9t\xc3\xa9")
      .head("x", false, 0);
  // The 3 is the number of field names, so places 0 to 2 are valid. Rows are read forwards only: a
  // head, then as many fields as it announced, then the next head.
  PackedTaskRows rows(packer.bytes, 3);
  packer.bytes.fill('\xff');
  const auto head = [&](const QString& id, bool completed, qsizetype fields) {
    const PackedTaskRows::Head read = rows.head();
    EXPECT_EQ(read.id, id);
    EXPECT_EQ(read.completed, completed) << id.toStdString();
    EXPECT_EQ(read.fields, fields) << id.toStdString();
  };
  const auto field = [&](qsizetype place, const QString& text) {
    const PackedTaskRows::Field read = rows.field();
    EXPECT_EQ(read.place, place);
    EXPECT_EQ(read.text, text);
  };
  head("1700000000000001", false, 3);
  field(2, "In progress");
  field(0, "A title longer than any shared text");
  field(1, "");
  EXPECT_FALSE(rows.atEnd());
  head("1700000000000002", true, 1);
  field(2, QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
  head("x", false, 0);
  EXPECT_TRUE(rows.atEnd());
}

// What the core never packs fails the read instead of giving a row.
TEST(PackedTaskRows, MalformedBytesAreDecodingErrors) {
  const struct {
    const char* name;
    QByteArray bytes;
    // Tells which read has to throw: the head itself when its bytes are cut short, otherwise the
    // field after a good head.
    bool failsInHead;
  } cases[] = {
      {"PlaceBeyondTheNames", Packer().head("t", false, 1).field(3, "x").bytes, false},
      {"TextPastTheEnd", Packer().head("t", false, 1).number(0).number(9).bytes, false},
      {"NotUtf8", Packer().head("t", false, 1).field(0, "\xc0\xaf").bytes, false},
      {"HeadCutShort", Packer().text("t").bytes, true},
  };
  for (const auto& c : cases) {
    PackedTaskRows rows(c.bytes, 3);
    if (c.failsInHead) {
      EXPECT_THROW(rows.head(), NativeDecodeError) << c.name;
      continue;
    }
    // A head that threw here would hide whether field() catches the bad bytes, so the case stops
    // at once.
    ASSERT_NO_THROW(rows.head()) << c.name;
    EXPECT_THROW(rows.field(), NativeDecodeError) << c.name;
  }
}

// ---- every client method through the real bridge, with fake operations ----

// The fake operations ignore their arguments and answer one sample per
// result type (tests/native/wire/samples.h); the real dispatcher decodes the
// arguments first, so a method that wrote them wrongly faults.
template <typename T>
T sample() {
  // A new argument or result type needs its own branch here, with the same value as the fake
  // library's sample, before a client method that uses it can be checked. The byte samples hold 00
  // and ff, so a zero byte must not end them.
  if constexpr (std::is_same_v<T, QString>)
    return "Hi";
  else if constexpr (std::is_same_v<T, std::optional<QString>>)
    return QString::fromUtf8("é");
  else if constexpr (std::is_same_v<T, QByteArray> || std::is_same_v<T, std::optional<QByteArray>>)
    return QByteArray("\x00\x07\xff", 3);
  else if constexpr (std::is_same_v<T, bool>)
    return true;
  else if constexpr (std::is_same_v<T, qint64>)
    return 7;
  else if constexpr (std::is_same_v<T, double>)
    return 1.5;
  else if constexpr (std::is_same_v<T, QList<qint64>>)
    return QList<qint64>{4, 0, 9};
  else if constexpr (std::is_same_v<T, QStringList>)
    return QStringList{"a", "bc"};
}

// Takes the result and parameter types from the method pointer, so any signature built from
// sampled types works. decay_t turns a const reference parameter into the plain type that sample()
// knows.
template <typename Result, typename... Params>
bool callsBackWithTheSample(NativeLibApiImpl& api, Result (NativeLibApiImpl::*method)(Params...)) {
  // A void result leaves nothing to compare; true then means that the call returned without
  // throwing.
  if constexpr (std::is_void_v<Result>) {
    (api.*method)(sample<std::decay_t<Params>>()...);
    return true;
  } else {
    return (api.*method)(sample<std::decay_t<Params>>()...) == sample<Result>();
  }
}

class FakeLibraryTest : public ::testing::Test {
 protected:
  // The library directory is set before a test calls init(), and the destructor removes it again
  // so that later tests do not load the fake.
  FakeLibraryTest() {
    NativeLib::resetForTests();
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_FAKE_DIR));
  }
  ~FakeLibraryTest() override {
    NativeLib::resetForTests();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  QString lastOperation() {
    return QString::fromUtf8(reinterpret_cast<const char* (*)()>(fake_.resolve("fake_last_operation"))());
  }
  // The fault stays set for the named operation until a call with kind 0 clears it.
  void failOperation(const char* name, int kind) {
    reinterpret_cast<void (*)(const char*, int)>(fake_.resolve("fake_fail_operation"))(name, kind);
  }

  // Names the same file that NativeLib loads. The system maps one library file once per process,
  // so the functions resolved here see the state left by calls made through the bridge.
  QLibrary fake_{built_paths::of(QEN_FAKE_DIR) + QLatin1Char('/') + NativeLib::libraryFileName()};
};

TEST_F(FakeLibraryTest, EveryClientMethodRoundTripsThroughTheBridge) {
  ASSERT_TRUE(watch(NativeLib::instance().init())->succeeded());
  EXPECT_EQ(lastOperation(), "init_app");
  NativeLibApiImpl& api = NativeLib::instance().api();
  int methods = 0;
// Each entry of client_ops.inc expands to one call, a check that the fake ran the operation of
// that name, and a count. The name check catches a method that dispatches to another operation
// with the same types.
#define QEN_CLIENT_OP(id, name, Upper, lower, Result, params, names)                \
  EXPECT_TRUE(callsBackWithTheSample(api, &NativeLibApiImpl::qen##Upper)) << #name; \
  EXPECT_EQ(lastOperation(), #name);                                                \
  ++methods;
#include "bridge/client_ops.inc"
#include "built_paths.h"
#undef QEN_CLIENT_OP
  // Adding or removing an entry in client_ops.inc means changing this number too.
  EXPECT_EQ(methods, 104);
}

TEST_F(FakeLibraryTest, FaultInsideAnOperationArrivesWithTheLibrarysMessage) {
  ASSERT_TRUE(watch(NativeLib::instance().init())->succeeded());
  failOperation("doc_title", 1);
  try {
    qen::docTitle("a");
    ADD_FAILURE() << "no panic";
  } catch (const PanicException& panic) {
    EXPECT_TRUE(QString(panic.what()).contains("fake fault in doc_title")) << panic.what();
  }
  // With the fault cleared, the same bridge must answer again: one faulting operation does not end
  // its use.
  failOperation("doc_title", 0);
  EXPECT_EQ(qen::docTitle("a"), "Hi");
}

TEST_F(FakeLibraryTest, FaultingInitAppLeavesTheBridgeInitialised) {
  failOperation("init_app", 2);
  auto outcome = watch(NativeLib::instance().init());
  // Cleared before the first ASSERT, which would leave the test early with the fault still set.
  failOperation("init_app", 0);
  ASSERT_TRUE(outcome->failed());
  EXPECT_THROW(std::rethrow_exception(outcome->error), PanicException);
  EXPECT_TRUE(NativeLib::instance().initialised());
  EXPECT_EQ(qen::noteText("n"), "Hi");
  // The second init() is refused although the first one failed, because the bridge itself was
  // already up when init_app faulted.
  EXPECT_THROW(std::rethrow_exception(watch(NativeLib::instance().init())->error), NativeStateError);
}

}  // namespace
