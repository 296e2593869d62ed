#pragma once

#include <QCoro/QCoroTask>
#include <optional>

// Whether the platform delivers raw stylus input: unknown until probed.
class RawInk {
 public:
  static std::optional<bool> supported();
  // This platform has no raw stylus channel, so a first probe settles on false.
  static QCoro::Task<> probe();
  static void resetForTests();

 private:
  static std::optional<bool> supported_;
};
