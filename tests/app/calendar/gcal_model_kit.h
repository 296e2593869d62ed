#pragma once
// Inputs of the event model's tests: an event from its JSON text and a task's
// schedule from its fields.
#include <gtest/gtest.h>

#include "calendar/gcal_model.h"

namespace gcal_model_kit {

inline stored_json::Value json(const char* text) {
  const std::optional<stored_json::Value> value = stored_json::parse(QString::fromUtf8(text));
  EXPECT_TRUE(value) << text;
  return value.value_or(stored_json::Value());
}

inline TaskSchedule scheduleOf(const QHash<QString, QString>& fields) {
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(fields);
  EXPECT_TRUE(schedule);
  return schedule.value_or(TaskSchedule());
}

}  // namespace gcal_model_kit
