// The text selection menus: the editors' own default menu for ordinary text
// fields, the same menu re-coloured to stand out against the page and fading
// in late for the multi-line editor of note bodies and task cells, and a
// selection area for read-only text that reports what is selected.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "ui/animation.h"
#include "ui/theme.h"
#include "ui/view.h"

class QLabel;
class QMenu;

namespace selection_toolbar {

// The late fade-in of the contrast menu: invisible and closed to pointers for
// 160 ms, then opacity 0 to 1 over 140 ms with an ease-out curve.
inline constexpr qint64 kFadeDelayMs = 160;
inline constexpr qint64 kFadeMs = 140;

// The editor's own default items and nothing else, in the colours of `context`'s theme.
// `editor` is a QLineEdit, QPlainTextEdit or QTextEdit; the caller owns the menu.
QMenu* systemTextMenu(const QWidget* context, QWidget* editor);
// Colours a menu of the platform by `context`'s theme, as the text menus are.
void paintThemedMenu(QMenu* menu, const QWidget* context);

struct ContrastChrome {
  ui::Brightness brightness;  // dark for light ink
  QColor surface;
  QColor onSurface;  // the ink itself
};
// The page colour moved 12 % towards the ink, under the primary colour at 20 %.
ContrastChrome contrastChrome(const QWidget* context, const QColor& ink);

// The default menu in the contrast colours, fading in late; `ink` is the editor's text colour.
QMenu* contrastSelectionToolbar(const QWidget* context, QWidget* editor, const QColor& ink);

// Makes `builder`'s menu the editor's context menu, shown where it was asked for, in place of the
// builder set before.
void setContextMenuBuilder(QWidget* editor, std::function<QMenu*(QWidget* editor)> builder);

}  // namespace selection_toolbar

// Read-only text that can be selected with the mouse and the keyboard, with the
// platform's copy menu; `onSelectionChanged` hears every change of the selected
// text (none when nothing is selected).
class SystemSelectionArea : public ui::View {
 public:
  explicit SystemSelectionArea(QLabel* child, QWidget* parent = nullptr);
  std::function<void(const std::optional<QString>&)> onSelectionChanged;
  QLabel* child() const { return child_; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void check();
  QLabel* child_;
  std::optional<QString> selected_;
};
