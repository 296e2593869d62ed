/*
 * Keeps one process-wide answer about raw stylus input, which probe settles on false and
 * resetForTests returns to unknown.
 */
#include "platform/raw_ink_io.h"
#include "base/service_resets.h"

std::optional<bool> RawInk::supported_;

std::optional<bool> RawInk::supported() { return supported_; }

QCoro::Task<> RawInk::probe() {
  if (!supported_) supported_ = false;
  co_return;
}

void RawInk::resetForTests() { supported_.reset(); }

namespace {
[[maybe_unused]] const bool joinedRawInkResets = ServiceResets::join("RawInk", &RawInk::resetForTests);
}  // namespace
