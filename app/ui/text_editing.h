// The edited value of a text input (text, selection, input-method composing
// range, all in UTF-16 code units), the controller that owns it and tells its
// listeners of changes, and the formatters that rewrite an edit. A controller
// needs no window: editors bind to it, and models test on it directly.
#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>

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

// One replacement in a text: `removed` code units at `at` gave way to `inserted` ones.
struct TextChange {
  qsizetype at = 0;
  qsizetype removed = 0;
  qsizetype inserted = 0;

  bool isEmpty() const { return removed == 0 && inserted == 0; }
  friend bool operator==(const TextChange&, const TextChange&) = default;
};

// The one change that `first` and then `then` make together.
TextChange combined(TextChange first, TextChange then);

// Whether the two strings are one buffer: then their texts are equal without a compare.
inline bool sameBuffer(const QString& a, const QString& b) {
  return a.size() == b.size() && a.constData() == b.constData();
}

class TextEditingController {
 public:
  TextEditingController() = default;
  explicit TextEditingController(QString text);
  TextEditingController(const TextEditingController&) = delete;
  TextEditingController& operator=(const TextEditingController&) = delete;
  virtual ~TextEditingController() = default;

  const TextEditingValue& value() const { return value_; }
  // Stores the value and notifies, unless it equals the current one.
  void setValue(TextEditingValue value) { setValue(std::move(value), std::nullopt); }
  // The same, told the change that turns the current text into the value's, which spares the controller
  // and its listeners a compare of the whole text; without it the change is unknown.
  virtual void setValue(TextEditingValue value, std::optional<TextChange> change);
  const QString& text() const { return value_.text; }
  // Whether setValue with this text and change would change the text.
  bool changesText(const QString& text, const std::optional<TextChange>& change) const;
  // A new text with no selection and no composing range.
  void setText(QString text);
  void setSelection(TextSelection selection);
  void clear();

  // Replaces `change.removed` code units at `change.at` with `inserted` in the text's own buffer (no copy of
  // the text while nothing else shares it), sets the selection and notifies. `change.inserted` is ignored.
  virtual void splice(TextChange change, QStringView inserted, TextSelection selection);

  // Raised by one on every change of the text: a listener keeps the revision it last saw and asks
  // changeSince with it instead of keeping the text.
  quint64 textRevision() const { return textRevision_; }
  // The change from the text of that revision to the text, when known: none for the text's own revision,
  // one change over all those since while each was told and is among the last few.
  std::optional<TextChange> changeSince(quint64 revision) const;
  // What the last change of text took out, when that change was told.
  const QString& lastRemoved() const { return lastRemoved_; }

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
  // The same as the text's stretches with their formats (as flatten() gives them); controllers that
  // keep their styles apart from the text give them without copying it.
  virtual QList<QTextLayout::FormatRange> formatRanges(const RichStyle& style, bool withComposing) const;
  // The same without composing, less the stretches in the base style alone (which an editor's own font
  // shows already).
  virtual QList<QTextLayout::FormatRange> overlayRanges(const RichStyle& style) const;

 private:
  // Records a change of the text, which is still the one before it, under the next revision.
  void textChanged(std::optional<TextChange> change);

  static constexpr size_t kChangesKept = 32;
  static constexpr qsizetype kSpliceRoom = 4096;
  TextEditingValue value_;
  quint64 textRevision_ = 0;
  // The changes of the last revisions, the one into revision r at r % kChangesKept; none when not told.
  std::array<std::optional<TextChange>, kChangesKept> changes_;
  QString lastRemoved_;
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
  // An edit given with the change of text it made, and returned with the change of text the result
  // makes from the old value; known when the result's text is the edit's own. Formatters that read only
  // the changed stretch override this.
  struct Edit {
    TextEditingValue value;
    std::optional<TextChange> change;
  };
  virtual Edit formatEdit(const TextEditingValue& oldValue, const Edit& edit);
  // An edit as the stretch it replaces: `inserted` in place of `change.removed` code units at `change.at`
  // of the old text (`change.inserted` is its length), and the selection after it.
  struct Splice {
    TextChange change;
    QString inserted;
    TextSelection selection;
    friend bool operator==(const Splice&, const Splice&) = default;
  };
  // The splice rewritten, read from the old value and the splice alone; none when this formatter needs the
  // whole edited text (formatEdit then), as by default.
  virtual std::optional<Splice> formatSplice(const TextEditingValue& oldValue, const Splice& splice);
};

}  // namespace ui
