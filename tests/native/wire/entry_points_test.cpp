// The entry points of the built qenlib, opened with dlopen as the application opens it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "loaded_library.h"
#include "qen_content_hash.h"

namespace wire_test {
namespace {

// Members are built in declaration order, so the library is open before its entry points are
// looked up and is closed last. The test framework builds a new fixture for each test, and a
// missing symbol throws before the test body runs.
class QenlibEntryPoints : public ::testing::Test {
 protected:
  LoadedLibrary library{QEN_LIBRARY};
  EntryPoints bridge{library};
};

TEST_F(QenlibEntryPoints, ExportsOnlyBridgeEntryPoints) {
  std::vector<std::string> names = exported_symbols(QEN_LIBRARY);
  std::sort(names.begin(), names.end());
  // Kept in sorted order because the names read from the library are sorted before the comparison.
  // A new export has to be added at its sorted place.
  const std::vector<std::string> expected = {
      "bridge_content_hash", "bridge_deliver_output", "bridge_dispatch_async", "bridge_dispatch_sync",
      "bridge_free_result",  "bridge_init_host_api",  "bridge_set_post_hook",  "bridge_shutdown_hook",
      "bridge_vec_u8_free",  "bridge_vec_u8_new",     "bridge_vec_u8_resize",
  };

  EXPECT_EQ(names, expected);
}

TEST_F(QenlibEntryPoints, ContentHashIsTheOneThisBuildGeneratedForTheApplication) {
  EXPECT_EQ(bridge.content_hash(), qen::kContentHash);
}

TEST_F(QenlibEntryPoints, VectorsAreExactZeroFilledAllocations) {
  // A length of zero still gives a pointer that is not null, and it is freed with that same
  // length.
  std::uint8_t* empty = bridge.vec_new(0);
  EXPECT_NE(empty, nullptr);
  bridge.vec_free(empty, 0);

  std::uint8_t* vector = bridge.vec_new(8);
  EXPECT_TRUE(std::all_of(vector, vector + 8, [](std::uint8_t b) { return b == 0; }));
  for (int i = 0; i < 8; ++i) vector[i] = static_cast<std::uint8_t>(i + 1);

  // Resizing may move the vector, so the returned pointer replaces the old one. Growing from 8 to
  // 16 keeps bytes 1 to 8 and zeroes the eight new ones.
  vector = bridge.vec_resize(vector, 8, 16);
  const std::uint8_t grown[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(vector, grown, 16), 0);

  vector = bridge.vec_resize(vector, 16, 4);
  const std::uint8_t shrunk[4] = {1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(vector, shrunk, 4), 0);

  // Shrinking to nothing leaves a vector that can grow again. The three new bytes must be zero,
  // not the 1, 2, 3 that were there before.
  vector = bridge.vec_resize(vector, 4, 0);
  EXPECT_NE(vector, nullptr);
  vector = bridge.vec_resize(vector, 0, 3);
  EXPECT_EQ(std::memcmp(vector, "\0\0\0", 3), 0);
  bridge.vec_free(vector, 3);
}

TEST_F(QenlibEntryPoints, FreeingAnEmptyResultTouchesNothing) {
  // Not library memory: releasing it would fail under the sanitizer.
  std::uint8_t not_owned = 0;
  bridge.free_result(BridgeResult{&not_owned, 0});
}

TEST_F(QenlibEntryPoints, DeliveredOutputIsReleased) {
  std::uint8_t* vector = bridge.vec_new(12);
  // The call takes over the vector, so no vec_free follows; freeing it here as well would release
  // it twice.
  bridge.deliver_output(1, vector, 12, 5);
}

TEST_F(QenlibEntryPoints, StartUpHooksAcceptTheRuntimeOfTheSupportedVersion) {
  const BridgeHostApiEntry functions[] = {{nullptr, nullptr}};
  BridgeHostApi table{1, 0, functions};
  // Major version 1 is refused with -1, and the same table is accepted once it says 2.
  EXPECT_EQ(bridge.init_host_api(&table), -1);
  table.major = 2;
  EXPECT_EQ(bridge.init_host_api(&table), 0);

  bridge.set_post_hook([](std::int64_t, void*) { return false; });
  BridgeShutdownFunction shutdown = bridge.shutdown_hook();
  ASSERT_NE(shutdown, nullptr);
  shutdown(nullptr);
}

TEST_F(QenlibEntryPoints, NegativeVectorLengthEndsTheProcess) {
  // The death test runs the call in a child process and matches the text against what that child
  // wrote to stderr.
  EXPECT_DEATH(bridge.vec_new(-1), "negative vector length");
}

}  // namespace
}  // namespace wire_test
