// The dispatcher, the envelope and the fault guard through the exported entry points of a library that
// links the real bridge with the fake operations of fake_operations.cpp.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "fake_operations.h"
#include "loaded_library.h"
#include "qen/api.h"
#include "samples.h"
#include "wire/codec.h"
#include "wire/fault_guard.h"

namespace wire_test {
namespace {

using qen::wire::ByteBuffer;
using qen::wire::WireReader;
using qen::wire::WireWriter;
using Bytes = std::vector<std::uint8_t>;

// One row of the interface definition: a message of sample arguments and a check of the result.
struct Operation {
  // The function id handed to the dispatcher, taken from the same row of qen_api.def as the name.
  std::int32_t id;
  std::string name;
  // The arguments encoded one after another in declared order with nothing after them, so its size
  // is the exact data length of a good call.
  Bytes sample_message;
  // Takes the result without its action byte, and also refuses bytes left over after the value.
  std::function<bool(const Bytes& value)> is_sample_result;
};

// Builds a row from types alone: the function pointer passed in is null and only lets Result and
// Arguments be deduced, so it must not be called.
template <typename Result, typename... Arguments>
Operation operation(std::int32_t id, const char* name, Result (*)(Arguments...)) {
  ByteBuffer buffer;
  WireWriter writer(buffer);
  (qen::wire::write_value(writer, sample<std::decay_t<Arguments>>()), ...);
  // For a void result nothing is read, so only an empty value passes the position check below.
  auto is_sample = [](const Bytes& value) {
    WireReader reader(value.data(), value.size());
    if constexpr (!std::is_void_v<Result>) {
      if (!(qen::wire::read_value<Result>(reader) == sample<Result>())) return false;
    }
    return reader.position() == value.size();
  };
  return {id, name, Bytes(buffer.data(), buffer.data() + buffer.size()), is_sample};
}

// Built once, on the first call, by expanding each row of qen_api.def into operation(). The cast
// gives the null pointer the type of the declared function, so a changed signature changes the
// sample message and the result check with it.
const std::vector<Operation>& operations() {
  static const std::vector<Operation> all = {
#define QEN_OP(id, name, result, arguments) \
  operation(id, #name, static_cast<decltype(&qen::api::name)>(nullptr)),
#include "qen_api.def"
#undef QEN_OP
  };
  return all;
}

// The reference stays valid after the call because the table is static and const. An unknown name
// throws, which fails the test that asked for it.
const Operation& operation_named(const std::string& name) {
  for (const Operation& op : operations()) {
    if (op.name == name) return op;
  }
  throw std::runtime_error("no operation " + name);
}

class Dispatch : public ::testing::Test {
 protected:
  // The message goes into a vector grown the way the application grows it: from 8 bytes, doubling.
  Bytes call(std::int32_t id, const Bytes& message, std::int32_t spare = 0, std::int32_t data_length = -1) {
    std::int32_t length = 8;
    std::uint8_t* vector = bridge.vec_new(length);
    const auto needed = static_cast<std::int32_t>(message.size()) + spare;
    // Doubles until message and spare bytes fit: 20 needed bytes take the vector from 8 to 16 to
    // 32. The pointer vec_resize returns replaces the old one each time.
    while (length < needed) {
      vector = bridge.vec_resize(vector, length, length * 2);
      length *= 2;
    }
    if (!message.empty()) std::memcpy(vector, message.data(), message.size());
    // A negative value means the message's own size; 0 or more is passed on as given, so a test
    // can cut the data short or claim more than it wrote.
    if (data_length < 0) data_length = static_cast<std::int32_t>(message.size());
    const BridgeResult result = dispatch(id, vector, length, data_length);
    // Copied out first, since result.ptr must not be read once free_result has run.
    Bytes bytes(result.ptr, result.ptr + result.len);
    bridge.free_result(result);
    return bytes;
  }

  // A fault result is the action byte and then one text that fills the rest. Any other result
  // gives a fixed phrase, so a test that searches for its fault text fails readably instead of
  // reading past an empty result.
  static std::string fault_message(const Bytes& result) {
    if (result.empty() || result[0] != qen::wire::kActionFault) return "(not a fault result)";
    WireReader reader(result.data() + 1, result.size() - 1);
    std::string message = reader.read_text();
    EXPECT_EQ(reader.position(), result.size() - 1);
    return message;
  }

  std::string last_operation() const { return last_operation_(); }

  // Declared first because the members below are initialised from it in this order and point into
  // it; it is also destroyed last. Tests that expect an empty last operation need a library in
  // which none has run yet.
  LoadedLibrary library{QEN_BRIDGE_LIBRARY};
  EntryPoints bridge{library};
  decltype(&bridge_dispatch_sync) dispatch =
      library.symbol<decltype(bridge_dispatch_sync)>("bridge_dispatch_sync");
  decltype(&bridge_dispatch_async) dispatch_async =
      library.symbol<decltype(bridge_dispatch_async)>("bridge_dispatch_async");
  decltype(&fake_fail_operation) fail_operation =
      library.symbol<decltype(fake_fail_operation)>("fake_fail_operation");
  decltype(&fake_last_operation) last_operation_ =
      library.symbol<decltype(fake_last_operation)>("fake_last_operation");
};

// Ids 1 to 89 follow the sorted names, and later operations are appended from 90 on whatever their
// names: task_rows is 90, though it sorts before unarchive_doc at 89.
TEST_F(Dispatch, IdsFollowTheByteOrderOfTheNamesThenTheOperationsAddedSince) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {1, "archive_doc"},
      {11, "card_review"},  // a name comes before its longer extensions
      {12, "card_review_level"},
      {16, "card_set_order"},  // '_' sorts before letters
      {17, "cards_due"},
      {30, "doc_title"},
      {36, "init_app"},
      {80, "task_remove"},
      {82, "task_set_field"},
      {83, "tasklist_add_column"},
      {89, "unarchive_doc"},
      {90, "task_rows"},
      {91, "task_rows_fields"},
      {92, "card_rows"},
      {93, "task_rows_of"},
      {94, "doc_change_stamp"},
      {95, "task_rows_packed"},
      {96, "doc_summary"},
      {97, "doc_import_summarized"},
      {98, "sketch_strokes_range"},
      {99, "doc_import_task_rows"},
      {100, "doc_summary_of"},
      {101, "note_splice_text"},
      {102, "doc_keep_stored"},
      {103, "doc_held_bytes"},
      {104, "doc_set_held_budget"},
      {105, "doc_import_stored"},
      {106, "doc_heads"},
      {107, "doc_tree_heads"},
      {108, "doc_load"},
      {109, "doc_task_rows_of"},
      {110, "sketch_splice_strokes"},
  };
  for (const auto& [id, name] : cases) {
    const Bytes result = call(id, operation_named(name).sample_message);
    ASSERT_FALSE(result.empty()) << name;
    EXPECT_EQ(result[0], qen::wire::kActionSuccess) << name;
    EXPECT_EQ(last_operation(), name) << "id " << id;
  }
}

TEST_F(Dispatch, EveryIdRunsItsOperationOnItsArgumentTypesAndAnswersItsResultType) {
  // Pins the number of rows, so adding one to qen_api.def means raising this number too.
  ASSERT_EQ(operations().size(), 110u);
  for (const Operation& op : operations()) {
    const Bytes result = call(op.id, op.sample_message);
    ASSERT_FALSE(result.empty()) << op.name;
    EXPECT_EQ(result[0], qen::wire::kActionSuccess) << op.name << ": " << fault_message(result);
    EXPECT_EQ(last_operation(), op.name) << "id " << op.id;
    // The first byte is the action; the rest must decode as the sample value of the declared type
    // and end there.
    EXPECT_TRUE(op.is_sample_result(Bytes(result.begin() + 1, result.end()))) << op.name;
  }
}

TEST_F(Dispatch, OperationWithoutArgumentsTakesAnEightByteVectorWithDataLengthZero) {
  // An empty message leaves the vector at its starting 8 bytes, so the vector length and the data
  // length differ here.
  EXPECT_EQ(call(36, {}, 0, 0), Bytes{0});
  EXPECT_EQ(last_operation(), "init_app");
}

TEST_F(Dispatch, DataLengthOneForAnOperationWithoutArgumentsIsAFault) {
  // No argument reads the one byte claimed, so the decoder stops at 0 while the data length says
  // 1.
  const Bytes result = call(36, {}, 0, 1);
  EXPECT_NE(fault_message(result).find("data length"), std::string::npos);
  EXPECT_EQ(last_operation(), "");
}

TEST_F(Dispatch, TextResultFollowsActionZero) {
  // Action 0, then the length 2 as four bytes, lowest first, then the two bytes of "Hi".
  EXPECT_EQ(call(30, operation_named("doc_title").sample_message), (Bytes{0x00, 0x02, 0, 0, 0, 0x48, 0x69}));
}

TEST_F(Dispatch, ANothingResultIsTheSingleByteZero) {
  EXPECT_EQ(call(1, operation_named("archive_doc").sample_message), Bytes{0});
}

TEST_F(Dispatch, AnExtraByteAfterTheArgumentsIsAFaultAndTheOperationDoesNotRun) {
  Bytes message = operation_named("doc_title").sample_message;
  message.push_back(0);
  const Bytes result = call(30, message);
  EXPECT_NE(fault_message(result).find("data length"), std::string::npos);
  EXPECT_EQ(last_operation(), "");
}

TEST_F(Dispatch, ATextRunningPastTheDataLengthIsAFault) {
  const Bytes message = operation_named("doc_title").sample_message;  // 6 bytes
  // The vector still holds all 6 bytes, but the text's 4-byte length and 2 characters need one
  // more than the 5 declared: the data length is the bound, not the vector.
  const Bytes result = call(30, message, 0, 5);
  EXPECT_NE(fault_message(result).find("data length"), std::string::npos);
  EXPECT_EQ(last_operation(), "");
}

TEST_F(Dispatch, DecodingFailuresAreFaultResults) {
  // The first promises 5 bytes and has 1, the second reads as -1, and in the third 0x28 cannot
  // continue the sequence 0xC3 begins.
  const std::pair<const char*, Bytes> cases[] = {
      {"vector too short", {5, 0, 0, 0, 'a'}},
      {"negative length prefix", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"text not UTF-8", {2, 0, 0, 0, 0xC3, 0x28}},
  };
  for (const auto& [name, message] : cases) {
    const Bytes result = call(30, message);
    EXPECT_EQ(result.at(0), qen::wire::kActionFault) << name;
    EXPECT_EQ(last_operation(), "") << name;
  }
}

// One test, because init_app's hook stays for the life of the process.
TEST_F(Dispatch, AFaultCarriesItsTextAloneBeforeInitAppAndItsTraceAfter) {
  fail_operation("doc_title", 1);
  const Bytes& message = operation_named("doc_title").sample_message;
  EXPECT_EQ(fault_message(call(30, message)), "fake fault in doc_title");

  // Kind 2 throws an int, which has no text to report, so the placeholder stands in.
  fail_operation("doc_title", 2);
  EXPECT_EQ(fault_message(call(30, message)), qen::wire::kFaultPlaceholder);

  // init_app itself succeeds because the failure is set for doc_title alone. It installs the hook,
  // so the checks for faults without a trace have to come before it.
  ASSERT_EQ(call(36, {}), Bytes{0});
  fail_operation("doc_title", 1);
  const std::string traced = fault_message(call(30, message));
  EXPECT_EQ(traced.rfind("fake fault in doc_title\nstack backtrace:\n", 0), 0u) << traced;

  // The trace went with its fault result: a decoding fault gets a trace of its own throw.
  const std::string decoding = fault_message(call(30, {0xFF, 0xFF, 0xFF, 0xFF}));
  // The failure set for doc_title is still on, but decoding throws before the operation is
  // reached, so its text must not show up.
  EXPECT_EQ(decoding.rfind("negative length prefix", 0), 0u) << decoding;
}

TEST_F(Dispatch, LongArgumentsInAGrownVector) {
  ByteBuffer buffer;
  WireWriter writer(buffer);
  const std::string long_text(5000, 'x');
  writer.write_text("deck");
  writer.write_text("card");
  writer.write_text(long_text);
  writer.write_text(long_text);
  writer.write_f64(1);
  // The message is 8 + 8 + 5004 + 5004 + 8 = 10032 bytes; with 100 spare the vector doubles from 8
  // up to 16384, and the operation must still see just the 10032.
  const Bytes result = call(2, Bytes(buffer.data(), buffer.data() + buffer.size()), 100);
  EXPECT_EQ(result, Bytes{0});
  EXPECT_EQ(last_operation(), "card_add");
}

using DispatchDeathTest = Dispatch;

TEST_F(DispatchDeathTest, AnIdOutsideTheOperationsEndsTheProcess) {
  // Ids run from 1 without gaps, so the number of rows plus one is the first id past the end.
  const auto pastTheLast = static_cast<std::int32_t>(operations().size()) + 1;
  for (std::int32_t id : {0, -1, pastTheLast}) {
    // The statement runs in a child process, so the test process survives and can try the next id.
    EXPECT_DEATH(call(id, {}), "no operation has function id " + std::to_string(id)) << id;
  }
}

TEST_F(DispatchDeathTest, AsynchronousDispatchEndsTheProcess) {
  // 36 is a valid id for synchronous dispatch, so it is the asynchronous entry point that ends the
  // process, not the id.
  EXPECT_DEATH(dispatch_async(1, 36, bridge.vec_new(0), 0, 0), "no asynchronous operation");
}

}  // namespace
}  // namespace wire_test
