// The edited value of a text input (text, selection, input-method composing
// range, all in UTF-16 code units), the controller that owns it and tells its
// listeners of changes, and the formatters that rewrite an edit. A controller
// needs no window: editors bind to it, and models test on it directly.
#pragma once

#include <QString>
#include <algorithm>
#include <functional>

#include "base/observable.h"
#include "ui/rich_text.h"

namespace ui {

// [start, end); (-1, -1) is no range.
struct TextRange {
  int start = -1;
  int end = -1;

  bool isValid() const { return start >= 0 && end >= 0; }
  bool isCollapsed() const { return start == end; }
  // Valid, ordered and inside a text of the given length.
  bool isWithin(qsizetype length) const { return isValid() && start <= end && end <= length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The base stays where the selection began, the extent moves; (-1, -1) is no
// selection.
struct TextSelection {
  int base = -1;
  int extent = -1;

  static TextSelection collapsed(int offset) { return {offset, offset}; }
  int start() const { return std::min(base, extent); }
  int end() const { return std::max(base, extent); }
  bool isCollapsed() const { return base == extent; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct TextEditingValue {
  QString text;
  TextSelection selection;
  TextRange composing;
  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

class TextEditingController {
 public:
  TextEditingController() = default;
  explicit TextEditingController(QString text);
  TextEditingController(const TextEditingController&) = delete;
  TextEditingController& operator=(const TextEditingController&) = delete;
  virtual ~TextEditingController() = default;

  const TextEditingValue& value() const { return value_; }
  // Stores the value and notifies, unless it equals the current one.
  virtual void setValue(TextEditingValue value);
  const QString& text() const { return value_.text; }
  // A new text with no selection and no composing range.
  void setText(QString text);
  void setSelection(TextSelection selection);
  void clear();

  Subscription listen(std::function<void()> listener) { return listeners_.listen(std::move(listener)); }
  void notifyListeners() const {
    ++notices_;
    listeners_.notify();
  }
  // How many times the listeners were told: a listener told again while it is being told (a listener
  // before it changed something) sees by it that the state it acts on is the one it already took.
  quint64 notices() const { return notices_; }

  // The text to show, in the given style; with `withComposing` the composing
  // range (when it lies inside the text) is underlined.
  virtual RichSpan buildTextSpan(const RichStyle& style, bool withComposing) const;

 private:
  TextEditingValue value_;
  Notifier listeners_;
  mutable quint64 notices_ = 0;
};

// Rewrites an edit before the controller takes it: given the value before
// and the value the edit made, returns the value to store.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  virtual TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                            const TextEditingValue& newValue) = 0;
};

}  // namespace ui
