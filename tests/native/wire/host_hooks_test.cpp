/*
 * Checks which host functions are kept from a version-checked table, and what happens to the post
 * function as runtimes attach and detach. The hooks live in state shared by the whole process, so
 * the first test needs "post_message" not to have been stored yet, and the second needs a runtime
 * count of zero.
 */
#include "wire/host_hooks.h"

#include <gtest/gtest.h>

namespace qen::wire::host_hooks {
namespace {

bool real_post(std::int64_t, void*) { return false; }
void some_function() {}

TEST(HostHooks, InitCopiesTheWantedFunctionsOfTheSupportedVersion) {
  const BridgeHostApiEntry entries[] = {
      {"post_message", &some_function}, {"unrelated", &some_function}, {nullptr, nullptr}};
  BridgeHostApi table{kHostApiMajorVersion + 1, 0, entries};
  EXPECT_EQ(init_host_api(&table), -1);
  EXPECT_EQ(host_function("post_message"), nullptr);

  table.major = kHostApiMajorVersion;
  EXPECT_EQ(init_host_api(&table), 0);
  EXPECT_EQ(host_function("post_message"), &some_function);
  EXPECT_EQ(host_function("unrelated"), nullptr);
}

TEST(HostHooks, LastDetachingRuntimeReplacesThePostFunctionWithTheStub) {
  set_post_hook(&real_post);
  BridgeShutdownFunction first = attach_runtime();
  BridgeShutdownFunction second = attach_runtime();
  EXPECT_EQ(attached_runtimes(), 2);

  first(nullptr);
  // One runtime is still attached, so the real function has to stay until the second one detaches.
  EXPECT_EQ(post_hook(), &real_post);
  second(nullptr);
  EXPECT_EQ(attached_runtimes(), 0);
  BridgePostFunction stub = post_hook();
  ASSERT_NE(stub, &real_post);
  EXPECT_TRUE(stub(1, nullptr));  // posts nothing and reports success
}

}  // namespace
}  // namespace qen::wire::host_hooks
