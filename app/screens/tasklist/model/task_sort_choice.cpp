/*
 * Settles which sort a task list follows, reading it from stored JSON and writing it back under
 * the same short keys. A column sort outranks the mode, so clearing the column lets the mode's
 * sort show again. Each setting falls back on its own, so partly filled preferences still work.
 */
#include "screens/tasklist/model/task_sort_choice.h"

using stored_json::Object;
using stored_json::Value;

namespace {

const Value* memberIn(const Object* object, QStringView key) {
  return object ? stored_json::memberOf(*object, key) : nullptr;
}

// Without a string key there is no sort; a missing or non-boolean direction counts as ascending.
std::optional<ColumnSort> columnSortOf(const Value* value) {
  const Object* sort = value ? value->asObject() : nullptr;
  if (!sort) return std::nullopt;
  const Value* key = stored_json::memberOf(*sort, u"key");
  if (!key || !key->asString()) return std::nullopt;
  const Value* asc = stored_json::memberOf(*sort, u"asc");
  return ColumnSort{*key->asString(), asc && asc->asBool() ? *asc->asBool() : true};
}

}  // namespace

std::optional<ColumnSort> TaskSortChoice::active() const {
  if (column_) return column_;
  if (mode_ == u"deadline") return ColumnSort{QStringLiteral("deadline"), true};
  if (mode_ == u"number") return ColumnSort{QStringLiteral("priority"), true};
  return std::nullopt;
}

void TaskSortChoice::read(const Object* prefs, const Object& settings) {
  const Value* mode = memberIn(prefs, u"sm");
  if (!mode || !mode->asString()) mode = stored_json::memberOf(settings, u"sortMode");
  mode_ = mode && mode->asString() ? *mode->asString() : QStringLiteral("manual");

  // An object here wins even when it holds no usable key: the settings are then not consulted.
  const Value* sort = memberIn(prefs, u"cs");
  column_ = columnSortOf(sort && sort->asObject() ? sort : stored_json::memberOf(settings, u"columnSort"));

  const Value* oldest = memberIn(prefs, u"ca");
  // This tests for a boolean, not for true, so a stored false still overrides a true in the
  // settings.
  if (!oldest || !oldest->asBool()) oldest = stored_json::memberOf(settings, u"completedSortAsc");
  completedOldestFirst_ = oldest && oldest->asBool() && *oldest->asBool();
}

Object TaskSortChoice::prefs() const {
  Object out{{QStringLiteral("sm"), Value(mode_)}};
  if (column_) {
    out.emplace_back(QStringLiteral("cs"), Value(Object{{QStringLiteral("key"), Value(column_->key)},
                                                        {QStringLiteral("asc"), Value(column_->asc)}}));
  }
  out.emplace_back(QStringLiteral("ca"), Value(completedOldestFirst_));
  return out;
}

// Another column's key starts at ascending, whatever direction was held before.
void TaskSortChoice::cycle(const QString& key) {
  if (!column_ || column_->key != key)
    column_ = ColumnSort{key, true};
  else if (column_->asc)
    column_ = ColumnSort{key, false};
  else
    column_.reset();
}

void TaskSortChoice::forgetColumn(const QString& key) {
  if (column_ && column_->key == key) column_.reset();
}
