#pragma once
// The program's one text-editing surface: a Qt editor (input methods,
// selection, undo and accessibility come with it) bound to the caller's text
// controller, in one of three layouts: one line, a box that grows with its
// text and reports its height, or a scrollable body. Owners reach an editor
// they do not hold through its EditorHandle.
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "text/styled_text.h"
#include "ui/animation.h"
#include "ui/text_editing.h"
#include "ui/ticker.h"
#include "ui/view.h"

class ClippedHandles;
class QMenu;
class FingerPress;
struct ElasticPullGate;
class QPainter;
class TextEditor;

namespace ui {
class TextEditBinding;
struct PointerEvent;
}  // namespace ui

// The imperative side of an editor. Every operation does nothing, or gives
// none or false, while no editor is bound.
class EditorHandle {
 public:
  void focus();
  void blur();
  // Arms a tap-to-edit editor (unless read-only) and focuses it.
  void beginEditing();
  void undo();
  void redo();
  void revealOffset(int offset);
  // Content-space top of the caret at the offset.
  std::optional<double> topOfOffset(int offset) const;
  // The offset of the text line at the content-space y: the first or last line beyond the text.
  std::optional<int> offsetAtContentY(double y) const;
  // Global caret rectangle while the editor has focus.
  std::optional<QRectF> caretRect() const;
  bool hasFocus() const;
  void setFindMarks(std::vector<styled_text::FindRange> ranges, int current);
  void clearFindMarks();
  // Moves the content with a finger: a positive delta shows earlier text.
  void dragScroll(double dy);
  void flingScroll(double velocity);

  TextEditor* editor() const { return editor_; }

 private:
  friend class TextEditor;
  QPointer<TextEditor> editor_;
};

struct TextEditorConfig {
  ui::TextEditingController* controller = nullptr;  // owned by the caller, outlives the editor
  std::shared_ptr<EditorHandle> handle;
  QString placeholder;
  double fontSize = 15;
  double lineHeight = 1.4;  // times fontSize
  QColor textColor;         // invalid: the theme's on-surface colour
  QColor cursorColor;       // invalid: the theme's primary colour
  std::optional<int> fontWeight;
  Qt::Alignment textAlign = Qt::AlignLeft;
  QString fontFamily = QStringLiteral("Inter, Roboto, system-ui, -apple-system, sans-serif");
  double sidePadding = 0;
  double trailingPadding = 0;  // only when not scrollable
  double topPadding = 0;       // scrollable only
  double bottomPadding = 0;    // scrollable only
  bool singleLine = false;
  bool growWithContent = false;
  bool readOnly = false;
  bool tapToEdit = false;
  bool autofocus = false;
  std::optional<QPointF> openTap;  // in the editor's coordinates
  bool dismissOnTapOutside = false;
  bool dismissOnTouchOutside = false;
  bool dismissOnKeyboardHide = false;
  // Places outside the editor whose taps count as the editor's own (a button that belongs to it).
  std::function<bool(QPointF global)> tapRegion;
  bool decimal = false;
  bool formula = false;
  bool sentenceCase = false;
  // Keeps an edit only when it accepts the new text; otherwise the text and caret stay as they were.
  std::function<bool(const QString&)> acceptEdit;
  // The part of an edit's text that is kept (the caret stays within it); none keeps it whole.
  std::function<QString(const QString&)> filterEdit;
  std::optional<QString> keyboard;  // "numeric", "decimal", "email", "url", "tel", "search"
  std::optional<QString> action;    // "enter", "search", "go", "next", "send"; else done
  std::function<void()> onChanged;
  std::function<void(bool)> onFocusChanged;
  std::function<void(double)> onScrolled;
  std::function<void(double)> onHeight;
  std::function<void(const QString&)> onSubmitted;
  std::function<void()> onPointerDown;
  std::function<void()> onFirstFrame;

  // The one flat colour a scrollable body stands on, which it then paints itself: a scroll moves the
  // pixels that no widget over the body covers and draws only the strip that came into view and what lies
  // under those widgets. None: the body is transparent and a scroll draws all of it again.
  std::function<QColor()> backdrop;
  // Shared with the rubber band around a scrollable body: while it pulls, a finger does not scroll the body.
  std::shared_ptr<ElasticPullGate> pullGate;

  bool scrollable() const { return !singleLine && !growWithContent; }
};

namespace text_editor {

// What the keyboard is asked for; on the desktop this sets input-method hints.
enum class KeyboardType { text, multiline, number, email, url, phone };
KeyboardType keyboardTypeOf(const TextEditorConfig& config);
bool sentenceCaseOf(const TextEditorConfig& config);
// Whether the keyboard action (Enter) is taken instead of a line break.
bool submitsOnEnter(const TextEditorConfig& config);

// Room kept under the caret of a scrollable body: the end room of a list,
// at most half the height.
double bodyScrollRoom(double height);

// The font the editor's text is drawn in, before its widget's font fills in what it leaves unset.
QFont fontOf(const TextEditorConfig& config);
// The document laid out as the editor lays out its own: no document margin, the layout's paddings
// (a single line's top one set by singleLineTop), every line on one fixed height, the alignment.
void styleDocument(QTextDocument* document, const TextEditorConfig& config);
// The top padding that centres one line in a single-line editor of this height.
double singleLineTop(const TextEditorConfig& config, double height);
// The hint of an empty editor, drawn where its first line would start (`caretTop` in the viewport).
void drawPlaceholder(QPainter& painter, const QTextDocument& document, double caretTop, QSizeF viewport,
                     double scrollX, const QFont& font, const QColor& colour, Qt::Alignment alignment,
                     const QString& text);

// The downward shift that centres capital letters of one line in a box.
double editorInkNudge(std::optional<int> weight, double size, double factor, double box);

// The drag auto-scroll speed (pixels per second, signed) for a pointer at y
// between the body's top and bottom; 0 inside the calm band.
double dragScrollVelocity(double y, double top, double bottom, double line);

}  // namespace text_editor

// A decimal number or, with `formula`, an amount formula: the edit is
// sanitised, and a changed text puts the caret at its end.
class DecimalInputFormatter : public ui::TextInputFormatter {
 public:
  explicit DecimalInputFormatter(bool formula) : formula_(formula) {}
  ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue& oldValue,
                                        const ui::TextEditingValue& newValue) override;

 private:
  bool formula_;
};

class TextEditor : public ui::View {
 public:
  explicit TextEditor(TextEditorConfig config, QWidget* parent = nullptr);
  ~TextEditor() override;

  // A new configuration; the handle is not rebound.
  void setConfig(TextEditorConfig config);
  const TextEditorConfig& config() const { return config_; }
  QTextEdit* field() const { return field_; }

  bool isEditing() const { return editing_; }
  bool isPassive() const { return config_.tapToEdit && !editing_; }
  double scrollOffset() const;
  double maxScrollExtent() const;
  bool scrollHeld() const { return held_; }
  // The line height in pixels: fontSize × lineHeight.
  double lineExtent() const { return config_.fontSize * config_.lineHeight; }

  // The handle's operations.
  void focusField();
  void blurField();
  void beginEditing();
  void undo();
  void redo();
  void revealOffset(int offset);
  std::optional<double> topOfOffset(int offset) const;
  std::optional<int> offsetAtContentY(double y) const;
  std::optional<QRectF> caretRect() const;
  bool fieldHasFocus() const;
  void setFindMarks(std::vector<styled_text::FindRange> ranges, int current);
  void clearFindMarks();
  void dragScroll(double dy);
  void flingScroll(double velocity);
  // The selection handles, drawn after a finger or pen placed the selection while the field has the
  // focus, until a mouse press or a key takes them away.
  ClippedHandles* selectionHandles() const { return handles_; }

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The look is the theme's where the editor is shown: an editor made before it is placed restyles here.
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void applyLook();
  void applyInk();
  // The text colour: the configured one or the theme's on-surface colour.
  QColor inkColor() const;
  // The selection menu, coloured to stand out against the page.
  QMenu* contextMenu(QWidget* field) const;
  void applyPassive();
  void applyFormatters();
  void followController();
  // Whether the field, which showed the text before `change`, now shows `text` (every paragraph break as
  // "\n").
  bool fieldShows(const QString& text, ui::TextChange change) const;
  // The same when the change is not known: the field's text read whole.
  bool fieldShowsWhole(const QString& text) const;
  bool onKey(QKeyEvent* event);
  void onFocusChanged(bool focused);
  void focusNextEntry();
  void followPointerKind(const ui::PointerEvent& event);
  void onFieldPointerDown(const ui::PointerEvent& event);
  void onFieldPointerUp(const ui::PointerEvent& event);
  void onGlobalPointer(const ui::PointerEvent& event);
  void dismissAfterTap();
  void followKeyboard(bool follow);
  void placeInitialCaret();
  void scheduleHeightReport();
  void reportHeight();
  void keepCaretInView();
  bool showLongLineCaret();
  void jumpTo(double offset);
  void animateTo(double offset, qint64 durationMs);
  void onSelectionMaybeChangedByDrag();
  void onDragTick(qint64 elapsedMs);
  void endHandleDrag();
  bool insideEditor(QPointF global) const;

  TextEditorConfig config_;
  QTextEdit* field_ = nullptr;
  ui::TextEditBinding* binding_ = nullptr;  // owned by the field
  ClippedHandles* handles_ = nullptr;       // a child
  FingerPress* fingerPress_ = nullptr;      // owned by the field
  bool editing_ = false;
  bool held_ = false;
  bool applying_ = false;
  std::optional<double> lastHeight_;
  bool heightQueued_ = false;
  bool keyboardSeen_ = false;
  std::optional<ui::TextSelection> lastSelection_;
  // The controller's text revisions last seen by the drag check and by the change listener.
  std::optional<quint64> lastRevision_;
  quint64 notifiedRevision_ = 0;
  std::optional<int> dragPointer_;
  QPointF dragPos_;
  std::optional<QPointF> grab_;
  bool baseMoving_ = false;
  std::unique_ptr<ui::Ticker> dragTicker_;
  qint64 lastTick_ = 0;
  std::optional<qint64> openedAt_;
  struct Press {
    QPointF global;
    int pointer = 0;
  };
  std::optional<Press> pendingTap_;
  std::optional<Press> outsideTap_;
  ui::AnimationController scroller_{0, 0, 1e9};
  Subscription scrollerSub_;
  Subscription controllerSub_;
  Subscription routeSub_;
  Subscription keyboardSub_;
  QMetaObject::Connection focusConnection_;
};
