#pragma once
// A window holding editors, and the clicks and keys that reach them through
// the platform's input path.
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

#include "editor/text_editor.h"
#include "ui/test_kit/ui_test_kit.h"

namespace editor_test {

class EditorWindow {
 public:
  explicit EditorWindow(QSize size = {360, 240}) : root(new QWidget), window(size, root) {}

  // An editor at `geometry` in the window, configured by `config`.
  TextEditor* add(TextEditorConfig config, QRect geometry) {
    auto* editor = new TextEditor(std::move(config), root);
    editor->setGeometry(geometry);
    editor->show();
    env.pump(50);
    return editor;
  }

  QPointF centreOf(const QWidget* widget) const {
    return widget->mapTo(root, QRectF(widget->rect()).center());
  }
  void click(const QWidget* widget) {
    window.click(centreOf(widget));
    env.pump(50);
  }
  void type(const QString& text) {
    window.type(text);
    env.pump(20);
  }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    window.key(key, modifiers);
    env.pump(20);
  }

  ui::test_kit::UiEnvironment env;
  QWidget* root;  // owned by the window
  ui::test_kit::TestWindow window;
};

// The overlay formats of one line of an editor that are bold or have a
// background, as "start+length" with " bold" and the background colour.
inline QStringList formatsOf(const TextEditor* editor, int line) {
  QStringList out;
  const QTextBlock block = editor->field()->document()->findBlockByNumber(line);
  for (const auto& range : block.layout()->formats()) {
    const bool bold = range.format.fontWeight() == QFont::Bold;
    if (!bold && !range.format.hasProperty(QTextFormat::BackgroundBrush)) continue;
    out << QStringLiteral("%1+%2%3%4")
               .arg(range.start)
               .arg(range.length)
               .arg(range.format.fontWeight() == QFont::Bold ? QStringLiteral(" bold") : QString())
               .arg(range.format.hasProperty(QTextFormat::BackgroundBrush)
                        ? u' ' + range.format.background().color().name(QColor::HexArgb)
                        : QString());
  }
  return out;
}

}  // namespace editor_test
