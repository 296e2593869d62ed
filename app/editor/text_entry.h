#pragma once
// The ordinary text entry of dialogs, headers, pickers and task cells: a
// TextEditor sized from a text style, one line or a box that grows with its
// text between a least and a most number of lines.
#include <QColor>
#include <QPointF>
#include <QStaticText>
#include <functional>
#include <memory>
#include <optional>

#include "editor/text_editor.h"
#include "ui/view.h"

struct TextEntryStyle {
  std::optional<double> size{};        // 14 when none
  std::optional<double> lineHeight{};  // 1.35 when none
  std::optional<int> weight{};
  QColor color{};  // invalid: the theme's on-surface colour
};

struct TextEntryConfig {
  ui::TextEditingController* controller = nullptr;
  QString hint;
  TextEntryStyle style;
  Qt::Alignment textAlign = Qt::AlignLeft;
  bool autofocus = false;
  int minLines = 1;
  int maxLines = 1;  // 1 or less: one line
  std::optional<QString> keyboard;
  std::optional<QString> action;
  std::shared_ptr<EditorHandle> handle;  // none: the entry makes its own
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  std::function<void(bool)> onFocusChanged;
  std::function<void()> onPointerDown;
  std::function<void()> onFirstFrame;
  bool underline = false;
  bool readOnly = false;
  bool dismissOnTapOutside = false;
  bool dismissOnTouchOutside = false;
  std::function<bool(QPointF global)> tapRegion;  // see TextEditorConfig::tapRegion
  bool decimal = false;
  bool formula = false;
  bool sentenceCase = false;
  std::function<bool(const QString&)> acceptEdit;     // see TextEditorConfig::acceptEdit
  std::function<QString(const QString&)> filterEdit;  // see TextEditorConfig::filterEdit
  bool tapToEdit = false;
  double trailingPadding = 0;
  std::optional<QPointF> openTap;
  std::optional<double> initialHeight;
};

namespace text_entry {

// Font size after the text scale and the line factor snapped so that one
// line is a whole number of pixels.
struct Metrics {
  double size = 14;
  double factor = 1.35;
  double line() const { return size * factor; }
};
Metrics metricsOf(const TextEntryStyle& style, double textScale = 1);
// The entry's box height for a content height reported so far (or none).
double boxHeight(const Metrics& metrics, int minLines, int maxLines, std::optional<double> content);
// What the entry's editor is made with, but for the handle and the callbacks.
TextEditorConfig editorConfigOf(const TextEntryConfig& config, const Metrics& metrics);

}  // namespace text_entry

// What a one-line entry without the focus shows, drawn without making one: the controller's text in
// its formats (find marks included), or the hint of an empty text, in the entry's font, ink, alignment
// and place. A table of many cells draws its cells so and makes a cell's entry once it is needed.
class TextEntryPicture {
 public:
  explicit TextEntryPicture(const TextEntryConfig& config);
  ~TextEntryPicture();
  TextEntryPicture(const TextEntryPicture&) = delete;
  TextEntryPicture& operator=(const TextEntryPicture&) = delete;

  // The controller's text or formats changed.
  void invalidate() { stale_ = true; }
  // Draws for another entry from now on; what was laid out is kept when that entry would draw the
  // same text in the same look.
  void rebind(const TextEntryConfig& config);
  // Lets go of the controller until the next rebind; nothing is drawn in between.
  void unbind() { controller_ = nullptr; }
  // Draws what the entry laid out over `box` would show; `themed` gives the theme and the font.
  void paint(QPainter& painter, const QRect& box, const QWidget* themed);

 private:
  ui::TextEditingController* controller_;
  TextEditorConfig editor_;
  text_entry::Metrics metrics_;
  // Whether the document already holds the controller's text, laid out without formats.
  bool drawsLaidText() const;

  std::unique_ptr<QTextDocument> document_;
  QFont themedFont_;
  QFont font_;
  int width_ = -1;
  int height_ = -1;
  double caretTop_ = 0;
  std::optional<QStaticText> hint_;
  QString laidText_;        // the text the document holds
  bool formatted_ = false;  // the document carries the controller's formats
  bool stale_ = true;
  bool laidOut_ = false;
};

class TextEntry : public ui::View {
 public:
  explicit TextEntry(TextEntryConfig config, QWidget* parent = nullptr);

  const std::shared_ptr<EditorHandle>& handle() const { return handle_; }
  TextEditor* editor() const { return editor_; }
  double boxHeight() const;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onHeight(double h);

  TextEntryConfig config_;
  std::shared_ptr<EditorHandle> handle_;
  text_entry::Metrics metrics_;
  std::optional<double> height_;
  TextEditor* editor_ = nullptr;
};
