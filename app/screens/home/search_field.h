#pragma once
// The rounded search field of every search (home, folders, document
// headers, list pages), the way to focus one, and the bottom row of the
// home and folder screens that carries the field beside the create button.
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <optional>

#include "ui/controls.h"
#include "ui/text_editing.h"
#include "ui/view.h"

class QLineEdit;
class LiquidGlass;

namespace doc_tile {

struct SearchFieldOptions {
  bool autofocus = true;
  // The colour the field stands on; the accent then stays readable on it.
  std::optional<QColor> backdrop;
  bool filled = true;
  std::function<void(const QString&)> onSubmitted;
};

// The small round clear control; shown only while the field has text.
class SearchClearButton : public ui::Button {
 public:
  explicit SearchClearButton(QWidget* parent = nullptr);
  QColor color;

 protected:
  // An 18-pixel disc in `color` with a cross in the surface colour, in a 28-pixel hit area.
  std::optional<ui::ButtonStyle> ownStyle() const override;
};

class SearchField : public ui::View {
 public:
  // The controller must outlive the field.
  SearchField(ui::TextEditingController& controller, QString hint,
              std::function<void(const QString&)> onChanged, std::function<void()> onClear,
              SearchFieldOptions options = {}, QWidget* parent = nullptr);
  QLineEdit* editor() const { return editor_; }
  SearchClearButton* clearButton() const { return clear_; }
  // The primary colour, or, over a backdrop, the primary kept readable on it.
  QColor accent() const;
  void setBackdrop(std::optional<QColor> backdrop);
  QSize sizeHint() const override { return {280, 40}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Opaque: what the field's text lies on, with the field's own tint of `ink`.
  QColor textUnder(const QColor& ink) const;
  QColor layoutInk_;
  ui::TextEditingController& controller_;
  std::function<void(const QString&)> onChanged_;
  SearchFieldOptions options_;
  QLineEdit* editor_;
  SearchClearButton* clear_;
  bool focusedOnce_ = false;
};

SearchField* searchField(ui::TextEditingController& controller, const QString& hint,
                         std::function<void(const QString&)> onChanged, std::function<void()> onClear,
                         SearchFieldOptions options = {});

// Focuses a search field's editor (the native editor handle of this build).
void focusSearchField(QWidget* handle);

// Whether a create button over this tint gets its ring: the tint lies within
// 0.22 (red, green and blue in 0..1) of the primary container colour.
bool actionNeedsRing(const QColor& tint, const QColor& primaryContainer);

// 56 px high, 32 px in from the left: the field centred on a 48 px glass
// pane that fills the width, then, with an action, a 12 px gap and a
// 56 × 56 box holding it.
class BottomSearchRow : public ui::View {
 public:
  static constexpr int kHeight = 56;
  static constexpr int kLeftInset = 32;
  static constexpr int kPaneHeight = 48;
  static constexpr int kActionGap = 12;

  BottomSearchRow(std::function<QWidget*()> action, QWidget* field, std::optional<QColor> tint,
                  QWidget* parent = nullptr);
  QWidget* field() const { return field_; }
  QWidget* action() const { return action_; }
  bool ringed() const;
  // The glass pane takes its style anew from the theme around it.
  void restyle();
  QSize sizeHint() const override { return {400, kHeight}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> tint_;
  LiquidGlass* pane_;
  QWidget* field_;
  QWidget* action_ = nullptr;
};

BottomSearchRow* bottomSearchRow(std::function<QWidget*()> action, QWidget* field,
                                 std::optional<QColor> tint = std::nullopt);

}  // namespace doc_tile
