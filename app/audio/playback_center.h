#pragma once

#include "base/observable.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

// Where in its unedited source the playing recording is, for the ink that was
// written at that moment.
class SketchPlayback {
 public:
  struct Position {
    int64_t ms = 0;
    QString recId;
    bool operator==(const Position&) const = default;
  };

  static Observable<std::optional<Position>> current;

  static void reset();
};
