#pragma once
// The object a JSON text of a test holds; a text that holds none fails the test and gives an empty one.
#include <gtest/gtest.h>

#include "base/stored_json.h"

inline stored_json::Object jsonObject(const char* text) {
  const std::optional<stored_json::Value> parsed = stored_json::parse(QString::fromUtf8(text));
  EXPECT_TRUE(parsed && parsed->asObject()) << text;
  return parsed && parsed->asObject() ? *parsed->asObject() : stored_json::Object{};
}
