/*
 * Fixes the byte form of values, calls and replies, then sends calls over a linked pair of channel
 * ends. A value is a tag byte followed by its content, with LEB128 lengths and counts. A call is a
 * method name and one value. Bytes that cannot be read throw MethodCodecError, while an error
 * reported by the other end, or an empty reply, throws MethodCallError, and the tests keep the two
 * apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/method_channel.h"
#include "platform/method_codec.h"
#include "task_outcome.h"

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST(MethodCodec, ValuesHaveTheirByteForms) {
  struct Row {
    const char* what;
    MethodValue value;
    const char* bytes;
  };
  const Row rows[] = {
      {"null", MethodValue(), "00"},
      {"false", false, "01"},
      {"true", true, "02"},
      {"int", qint64(-2), "03feffffffffffffff"},
      {"float", 1.5, "04000000000000f83f"},
      {"string (UTF-8, length first)", QString("é"), "0502c3a9"},
      {"bytes", QByteArray("\x00\xff", 2), "060200ff"},
      {"list", MethodList{1, "a"}, "0702030100000000000000050161"},
      {"map keeps its order", MethodMap{{"z", true}, {"a", MethodValue()}}, "0802017a02016100"},
  };
  // Each row is checked in both directions, so encoder and decoder cannot drift together into
  // another format. Comparing as hex keeps a failure readable.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const QByteArray expected = hex(row.bytes);
    EXPECT_EQ(method_codec::encodeValue(row.value).toHex(), expected.toHex());
    EXPECT_EQ(method_codec::decodeValue(expected), row.value);
  }
}

TEST(MethodCodec, RoundTripsNestedAndEdgeValues) {
  const MethodValue value = MethodList{
      MethodMap{{"type", "pdf"}, {"path", "/tmp/a b.pdf"}, {"size", qint64(1) << 40}},
      std::numeric_limits<qint64>::min(),
      -0.0,
      QString(200, u'x'),  // a length past one LEB128 byte
      QByteArray(),
      MethodList{},
      QString::fromUtf16(u"\U0001F600"),
  };
  EXPECT_EQ(method_codec::decodeValue(method_codec::encodeValue(value)), value);
  // 200 is 1 * 128 + 72: the low seven bits with the continuation bit give c8, then 01 follows the
  // string tag 05.
  EXPECT_EQ(method_codec::encodeValue(QString(200, u'x')).left(3).toHex(), "05c801");
  // NaN is not equal to itself, so it cannot be part of the list compared above.
  const double nan = method_codec::decodeValue(method_codec::encodeValue(std::nan(""))).asFloat()[0];
  EXPECT_TRUE(std::isnan(nan));
}

TEST(MethodCodec, MalformedInputIsRefused) {
  // The LEB128 rows sit at the limits. Four ff bytes carry 28 bits, so a fifth byte of 0f fills
  // exactly 32 and the count is valid but no items follow, while 1f sets a 33rd bit.
  const std::pair<const char*, const char*> rows[] = {
      {"empty", ""},
      {"unknown tag", "09"},
      {"short int", "03010203"},
      {"string past the end", "0505616263"},
      {"bad UTF-8", "0501ff"},
      {"count beyond the input", "07ffffffff0f"},
      {"length of six LEB128 bytes", "05ffffffffff01"},
      {"length beyond 32 bits", "05ffffffff1f"},
      {"trailing bytes", "0000"},
      {"map value missing", "0801016b"},
  };
  for (const auto& [what, bytes] : rows) {
    EXPECT_THROW(method_codec::decodeValue(hex(bytes)), MethodCodecError) << what;
  }
  QByteArray deep;
  // Adds kMaxDepth + 2 lists of one element each, with a null in the innermost, so the input is
  // well formed and refused for its depth alone.
  for (int i = 0; i <= method_codec::kMaxDepth + 1; ++i) deep += hex("0701");
  deep += hex("00");
  EXPECT_THROW(method_codec::decodeValue(deep), MethodCodecError);
  EXPECT_THROW(method_codec::decodeCall(hex("0170")), MethodCodecError);  // method without arguments
}

TEST(MethodCodec, CallsAndReplies) {
  const QByteArray call = method_codec::encodeCall({"take", MethodValue()});
  // Length 4, the letters of "take", then the null argument. The method name has no tag of its
  // own, unlike a string value.
  EXPECT_EQ(call.toHex(), "0474616b6500");
  const MethodCall decoded = method_codec::decodeCall(call);
  EXPECT_EQ(decoded.method, "take");
  EXPECT_TRUE(decoded.arguments.isNull());

  EXPECT_EQ(method_codec::decodeReply(method_codec::encodeSuccess(7)), MethodValue(7));
  try {
    method_codec::decodeReply(method_codec::encodeError(MethodCallError("busy", "try later", 3)));
    // Reached only if nothing was thrown; without it the checks in the catch block would be
    // skipped silently.
    FAIL() << "an error reply must throw";
  } catch (const MethodCallError& error) {
    EXPECT_EQ(error.code, "busy");
    EXPECT_EQ(error.message, "try later");
    EXPECT_EQ(error.details, MethodValue(3));
  }
  // An empty reply means that nobody answered, which is a call error; an unknown first byte is a
  // broken reply and so a codec error.
  EXPECT_THROW(method_codec::decodeReply({}), MethodCallError);
  EXPECT_THROW(method_codec::decodeReply(hex("02")), MethodCodecError);
}

TEST(MethodChannel, CallsReachTheOtherEndAndErrorsComeBack) {
  // Declared before the channels because they hold pointers to its ends and must be destroyed
  // first.
  HostLink link;
  MethodChannel host(&link.hostEnd(), "c");
  MethodChannel app(&link.appEnd(), "c");
  EXPECT_TRUE(watch(app.invokeMethod("m"))->failed());  // nobody handles "c" on the host yet

  host.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodValue> {
    // Any exception type will do for the handler: the caller sees code "error" with the text of
    // what() as its message.
    if (call.method == "fail") throw std::runtime_error("boom");
    co_return MethodList{call.method, call.arguments};
  });
  auto ok = watch(app.invokeMethod("echo", MethodMap{{"k", 1}}));
  ASSERT_TRUE(ok->succeeded());
  EXPECT_EQ(*ok->value, (MethodValue(MethodList{"echo", MethodMap{{"k", 1}}})));

  auto failed = watch(app.invokeMethod("fail"));
  ASSERT_TRUE(failed->failed());
  try {
    std::rethrow_exception(failed->error);
  } catch (const MethodCallError& error) {
    EXPECT_EQ(error.code, "error");
    EXPECT_EQ(error.message, "boom");
  }

  QByteArray raw;
  // Sent past the app's MethodChannel, which would only produce well-formed calls.
  link.appEnd().send("c", hex("ff"), [&](const QByteArray& reply) { raw = reply; });
  EXPECT_EQ(raw.left(1), hex("01"));  // a broken call gets an error reply

  // A channel without a link fails the task instead of using the null pointer.
  auto unlinked = watch(MethodChannel(nullptr, "c").invokeMethod("m"));
  EXPECT_TRUE(unlinked->failed());
}

}  // namespace
