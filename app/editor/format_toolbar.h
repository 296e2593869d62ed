#pragma once
// The row of formatting controls shown while a note is edited: the text
// style, bold, italic, underline, text colour, highlight and clearing, with a
// panel of text styles and one of colours. It reads the attributes at the
// selection from the controller and keeps the keyboard focus in the editor.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/observable.h"
#include "editor/text_editor.h"
#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/view.h"

class StyledTextController;

namespace format_toolbar {

struct Choice {
  std::optional<QString> value;
  QString name;
};
// In their order; the first is the absent value.
const std::vector<Choice>& textStyles();
const std::vector<Choice>& textColors();
const std::vector<Choice>& highlights();
// "Normal" for a size that is none of the styles.
QString styleName(const std::optional<QString>& size);

}  // namespace format_toolbar

// One control of the toolbar: a painted glyph with its tooltip. It takes no
// focus, so a press leaves the caret in the editor.
class FormatToolButton : public ui::Button {
 public:
  using Painter = std::function<void(QPainter&, const QRectF&, const FormatToolButton&)>;
  FormatToolButton(QString tooltip, Painter painter, QSize size, QWidget* parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active_; }
  QSize sizeHint() const override { return size_; }

 protected:
  // A rounded box inside the button, tinted when active.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  QSize size_;
  bool active_ = false;
};

struct FormatToolbarConfig {
  StyledTextController* controller = nullptr;
  std::shared_ptr<EditorHandle> focus;  // the editor that keeps the focus
  std::function<void()> onChanged;
  std::vector<QWidget*> trailing;  // taken over by the toolbar
  std::function<void()> onPanel;
  std::function<void(std::optional<QString>)> onHeading;
};

class FormatToolbar : public ui::View {
 public:
  static constexpr qint64 kPanelMs = 160;

  explicit FormatToolbar(FormatToolbarConfig config, QWidget* parent = nullptr);

  // Absent for the tools row, "size", "col" or "hl".
  const std::optional<QString>& panel() const { return panel_; }
  // The control with this tooltip in the row on screen (the trailing ones
  // included), or none.
  FormatToolButton* control(const QString& tooltip) const;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;

 private:
  void rebuild();
  void refresh();
  void keepFocus();
  void showPanel(std::optional<QString> panel);
  void toggle(const QString& key);
  void buildTools();
  void buildStyles();
  void buildColors(bool highlight);
  FormatToolButton* add(QString tooltip, FormatToolButton::Painter painter, int width,
                        std::function<void()> onPressed);

  FormatToolbarConfig config_;
  std::optional<QString> panel_;
  QWidget* row_ = nullptr;
  std::vector<FormatToolButton*> buttons_;
  std::optional<StyleSpan> shownAttrs_;  // what the buttons were last painted for
  std::vector<QWidget*> trailing_;
  ui::AnimationController slide_{kPanelMs};
  bool slideFromLeft_ = true;
  Subscription controllerSub_;
  Subscription slideSub_;
};
