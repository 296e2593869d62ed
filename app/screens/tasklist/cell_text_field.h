#pragma once
// The editor of a text-like table cell (title, notes, text, amount and count
// cells) on the one text entry: in an editable list a live field that a click
// puts the caret into, in a view-only list the text at rest. It reports to
// its row when it starts and stops being edited, also when it goes away
// while edited, and Enter runs the cell's own action.
#include <QColor>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/view.h"

class TextEntry;
namespace ui {
class TextEditingController;
}

struct CellTextFieldConfig {
  ui::TextEditingController* controller = nullptr;  // the screen's, outlives the field
  QString hint;
  double fontSize = 14;
  std::optional<int> weight;
  double fade = 1;  // applied to the text colour's alpha
  Qt::Alignment align = Qt::AlignLeft;
  bool editable = true;
  bool autofocus = false;
  bool sentenceCase = true;
  bool expanded = false;                           // shows all its lines, at least two; else one line
  std::function<bool(const QString&)> acceptEdit;  // none: every edit is kept
  std::function<void(const QString&)> onChanged;
  std::function<void()> onEnter;        // none: Enter does what it does in any field
  std::function<void(bool)> onEditing;  // the field started (true) or stopped being edited
  // What the cell shows while it is not edited (an amount formatted); none: its text.
  std::function<QString(const QString&)> atRest;
};

class CellTextField : public ui::View {
 public:
  explicit CellTextField(CellTextFieldConfig config, QWidget* parent = nullptr);
  ~CellTextField() override;

  ui::TextEditingController* controller() const { return config_.controller; }
  TextEntry* entry() const { return entry_; }
  bool editing() const { return reported_; }
  // The field is replaced by another on the same controller that takes the edit over: going away,
  // it does not end the row's editing.
  void handOver() { handedOver_ = true; }
  // Takes over the edit of the field it replaces: it has the keyboard focus and counts as edited
  // already, so the row's editing goes on without a break.
  void takeOver();
  // The text drawn in place of the field while it is not edited; none while the field shows.
  std::optional<QString> restText() const;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void report(bool editing);
  void syncRest();

  CellTextFieldConfig config_;
  TextEntry* entry_ = nullptr;
  bool reported_ = false;
  bool focused_ = false;
  bool handedOver_ = false;
  Subscription textWatch_;
};
