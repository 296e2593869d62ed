/*
 * Turns an entry's settings into those of a text editor and shows the result either as a live
 * widget or as a painted picture. Both take their font size, line factor and box height from the
 * same functions, which keeps the two aligned. In a growing entry the editor reports its content
 * height back, and that report resizes the box and asks for a new layout. The picture keeps a
 * laid-out document between paints; rebinding or invalidating only marks or drops it, and the next
 * paint redoes what is needed.
 */
#include "editor/text_entry.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStaticText>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <cmath>
#include <utility>

#include "ui/text_edit_binding.h"
#include "ui/theme.h"

namespace text_entry {

Metrics metricsOf(const TextEntryStyle& style, double textScale) {
  Metrics m;
  m.size = style.size.value_or(14) * textScale;
  m.factor = style.lineHeight.value_or(1.35);
  // Size 14 with factor 1.35 gives 18.9, so the line becomes 19 and the factor 19/14. The guard
  // avoids dividing by zero and keeps the plain factor where the line would round to nothing.
  if (m.size > 0 && std::round(m.size * m.factor) > 0) m.factor = std::round(m.size * m.factor) / m.size;
  return m;
}

// The 4 is the field's two-pixel margins above and below. With lines of 19, at least 2 and at most
// 5, the box runs from 42 to 99: content of 61 gives 61, 150 gives 99 and none gives 42. One-line
// entries ignore both the content and minLines, and in the others minLines must not exceed
// maxLines, as std::clamp requires.
double boxHeight(const Metrics& m, int minLines, int maxLines, std::optional<double> content) {
  const double line = m.line();
  if (maxLines <= 1) return line + 4;
  const double least = minLines * line + 4;
  return std::clamp(content.value_or(least), least, maxLines * line + 4);
}

TextEditorConfig editorConfigOf(const TextEntryConfig& c, const Metrics& m) {
  const bool single = c.maxLines <= 1;
  TextEditorConfig e;
  e.controller = c.controller;
  e.placeholder = c.hint;
  e.fontSize = m.size;
  e.lineHeight = m.factor;
  e.textColor = c.style.color;
  e.fontWeight = c.style.weight;
  e.textAlign = c.textAlign;
  e.trailingPadding = single ? 0 : c.trailingPadding;
  e.singleLine = single;
  // Without this flag scheduleHeightReport returns at once, so a one-line editor queues no height
  // reports.
  e.growWithContent = !single;
  e.decimal = c.decimal;
  e.formula = c.formula;
  e.acceptEdit = c.acceptEdit;
  e.filterEdit = c.filterEdit;
  e.sentenceCase = c.sentenceCase;
  e.readOnly = c.readOnly;
  e.tapToEdit = c.tapToEdit;
  e.dismissOnTapOutside = c.dismissOnTapOutside;
  e.dismissOnTouchOutside = c.dismissOnTouchOutside;
  e.tapRegion = c.tapRegion;
  e.keyboard = c.keyboard;
  e.action = c.action;
  e.autofocus = c.autofocus;
  e.openTap = c.openTap;
  return e;
}

}  // namespace text_entry

namespace {

// What a picture draws with: the editor's configuration without its callbacks.
TextEditorConfig drawnConfigOf(const TextEntryConfig& config, const text_entry::Metrics& metrics) {
  TextEditorConfig e = text_entry::editorConfigOf(config, metrics);
  // Copied function objects would keep whatever they captured alive for as long as the picture
  // lives.
  e.acceptEdit = nullptr;
  e.filterEdit = nullptr;
  e.tapRegion = nullptr;
  return e;
}

// Whether two configurations lay out and draw a text alike.
bool drawsAlike(const TextEditorConfig& a, const TextEditorConfig& b) {
  // Settings that only steer editing are left out. A new setting that changes the look has to be
  // added here, or rebind would keep a layout made for the old one.
  return a.placeholder == b.placeholder && a.fontSize == b.fontSize && a.lineHeight == b.lineHeight &&
         a.textColor == b.textColor && a.fontWeight == b.fontWeight && a.textAlign == b.textAlign &&
         a.fontFamily == b.fontFamily && a.sidePadding == b.sidePadding &&
         a.trailingPadding == b.trailingPadding && a.topPadding == b.topPadding &&
         a.bottomPadding == b.bottomPadding && a.singleLine == b.singleLine &&
         a.growWithContent == b.growWithContent;
}

}  // namespace

// Only settings are taken here; the document is built at the first paint, so a picture that is
// never drawn costs no layout.
TextEntryPicture::TextEntryPicture(const TextEntryConfig& config)
    : controller_(config.controller), metrics_(text_entry::metricsOf(config.style)) {
  editor_ = drawnConfigOf(config, metrics_);
}

TextEntryPicture::~TextEntryPicture() = default;

void TextEntryPicture::rebind(const TextEntryConfig& config) {
  controller_ = config.controller;
  metrics_ = text_entry::metricsOf(config.style);
  const TextEditorConfig before = std::exchange(editor_, drawnConfigOf(config, metrics_));
  if (!drawsAlike(before, editor_)) {
    // A different look discards everything laid out. With the same look but other text or formats,
    // the document stays and is only refilled at the next paint.
    document_.reset();
    hint_.reset();
    width_ = height_ = -1;
  } else if (!drawsLaidText()) {
    stale_ = true;
  }
}

bool TextEntryPicture::drawsLaidText() const {
  // A document carrying formats is never reused, because its formats are not compared with those
  // of the new controller.
  if (!document_ || stale_ || formatted_) return false;
  const QString text = controller_ ? controller_->text() : QString();
  if (text != laidText_) return false;
  if (!controller_) return true;
  ui::RichStyle base;
  base.size = editor_.fontSize;
  return ui::overlayFormats(*controller_, base).isEmpty();
}

// The entry's editor lies over the entry's one-line box moved down by the ink nudge, and its field
// centres the line in it (TextEntry::layoutChildren, TextEditor::layoutChildren); the field draws its
// document's lines as a text edit does, in the text colour unless a format gives another, with no caret.
void TextEntryPicture::paint(QPainter& painter, const QRect& box, const QWidget* themed) {
  const double boxH = text_entry::boxHeight(metrics_, 1, 1, std::nullopt);
  const double nudge = text_editor::editorInkNudge(editor_.fontWeight, metrics_.size, metrics_.factor, boxH);
  const QRect field = QRectF(0, nudge, box.width(), boxH).toRect().translated(box.topLeft());
  if (field.width() <= 0 || field.height() <= 0) return;
  if (!document_) {
    document_ = std::make_unique<QTextDocument>();
    // The text stays on one line however narrow the cell is; the clip below cuts off the rest.
    QTextOption option = document_->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document_->setDefaultTextOption(option);
    document_->setUndoRedoEnabled(false);
    stale_ = true;
  }
  if (stale_ || themed->font() != themedFont_) {
    themedFont_ = themed->font();
    // Attributes the editor's font leaves unset come from the widget's font, so a change of that
    // font must renew the hint and the caret top as well.
    font_ = text_editor::fontOf(editor_).resolve(themedFont_);
    if (document_->defaultFont() != font_) document_->setDefaultFont(font_);
    hint_.reset();
    laidOut_ = false;
  }
  const QString text = controller_ ? controller_->text() : QString();
  if (stale_) {
    stale_ = false;
    document_->setPlainText(text);
    // Styling follows setPlainText, which builds the blocks anew.
    text_editor::styleDocument(document_.get(), editor_);
    QList<QTextLayout::FormatRange> formats;
    if (controller_) {
      ui::RichStyle base;
      base.size = editor_.fontSize;
      formats = ui::overlayFormats(*controller_, base);
    }
    laidText_ = text;
    formatted_ = !formats.isEmpty();
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
      // Kept shaped, as the editor keeps its lines: otherwise every paint shapes the text again.
      block.layout()->setCacheEnabled(true);
      if (formats.isEmpty()) continue;
      block.layout()->setFormats(ui::formatsOfBlock(formats, block));
      // Formats set on a block's layout are unknown to the document until the block is marked, and
      // its lines would otherwise keep their old shape.
      document_->markContentsDirty(block.position(), block.length());
    }
    // Forces the size step below even when the field's size is unchanged, so the new text gets its
    // top margin and layout.
    height_ = -1;
  }
  if (field.size() != QSize(width_, height_)) {
    width_ = field.width();
    height_ = field.height();
    QTextFrameFormat frame = document_->rootFrame()->frameFormat();
    const double top = text_editor::singleLineTop(editor_, height_);
    if (frame.topMargin() != top) {
      frame.setTopMargin(top);
      document_->rootFrame()->setFrameFormat(frame);
    }
    // A new width lays the whole document out again; at the same width the margin moves the lines only
    // once it is marked for that.
    if (document_->pageSize().width() != width_)
      document_->setPageSize(QSizeF(width_, -1));
    else
      document_->markContentsDirty(0, document_->characterCount());
    laidOut_ = false;
  }
  if (!laidOut_) {
    laidOut_ = true;
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    // Asking for the size completes any pending layout. The drawing below reads the block layouts
    // directly and needs their lines in place.
    layout->documentSize();
    // Where a text edit puts its caret in an empty document: the first line's top, to whole pixels.
    const QTextBlock first = document_->begin();
    const QTextLine line = first.layout() ? first.layout()->lineAt(0) : QTextLine();
    // A block top of 6.4 and a line y of 0.3 give 7.
    caretTop_ = std::round(layout->blockBoundingRect(first).top() + (line.isValid() ? line.y() : 0));
  }

  // Looked up on each paint and used as the pen, so a theme change needs no new layout.
  const QColor ink = editor_.textColor.isValid() ? editor_.textColor : ui::Theme::of(themed).colors.onSurface;
  painter.save();
  painter.translate(field.topLeft());
  const QRect clip(QPoint(0, 0), field.size());
  // Intersecting keeps a clip the caller has already set on the painter.
  painter.setClipRect(clip, Qt::IntersectClip);
  painter.setPen(ink);
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next())
    if (QTextLayout* lines = block.layout()) lines->draw(&painter, QPointF(0, 0), {}, clip);
  if (text.isEmpty() && !editor_.placeholder.isEmpty()) {
    QColor hint = ink;
    hint.setAlphaF(0.4f);
    // The hint's room of drawPlaceholder, its text laid out once instead of on every paint.
    const QTextFrameFormat frame = document_->rootFrame()->frameFormat();
    const QRectF room(frame.leftMargin(), caretTop_, width_ - frame.leftMargin() - frame.rightMargin(),
                      height_ - caretTop_);
    // Laid out again only for another room width, or after a font or look change has reset it.
    if (!hint_ || hint_->textWidth() != room.width()) {
      hint_.emplace(editor_.placeholder);
      QTextOption option(editor_.textAlign & Qt::AlignHorizontal_Mask);
      option.setWrapMode(QTextOption::WordWrap);
      hint_->setTextOption(option);
      hint_->setTextWidth(room.width());
      hint_->prepare(painter.transform(), font_);
    }
    painter.setFont(font_);
    painter.setPen(hint);
    painter.drawStaticText(room.topLeft(), *hint_);
  }
  painter.restore();
}

TextEntry::TextEntry(TextEntryConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)), metrics_(text_entry::metricsOf(config_.style)) {
  handle_ = config_.handle ? config_.handle : std::make_shared<EditorHandle>();
  const bool single = config_.maxLines <= 1;
  TextEditorConfig e = text_entry::editorConfigOf(config_, metrics_);
  e.handle = handle_;
  e.onFocusChanged = config_.onFocusChanged;
  e.onSubmitted = config_.onSubmitted;
  e.onPointerDown = config_.onPointerDown;
  e.onFirstFrame = config_.onFirstFrame;
  if (config_.onChanged) {
    // The editor's signal carries no text, so the owner gets the controller's text at that moment.
    e.onChanged = [this] { config_.onChanged(config_.controller->text()); };
  }
  if (!single) e.onHeight = [this](double h) { onHeight(h); };
  editor_ = new TextEditor(std::move(e), this);
}

double TextEntry::boxHeight() const {
  // Until the editor reports, initialHeight stands in for the content, so the box can start near
  // its final size.
  return text_entry::boxHeight(metrics_, config_.minLines, config_.maxLines,
                               height_ ? height_ : config_.initialHeight);
}

// An underline takes four more pixels: a gap of three and the one-pixel rule drawn in paintEvent.
QSize TextEntry::sizeHint() const { return {200, int(std::ceil(boxHeight() + (config_.underline ? 4 : 0)))}; }

void TextEntry::onHeight(double h) {
  const std::optional<double> c = height_ ? height_ : config_.initialHeight;
  // Changes of up to a pixel don't resize the box: with 61 in use, a report of 61.8 is dropped and
  // 80 is taken. With no height known yet, the first report is always taken.
  if (c && std::abs(h - *c) <= 1) return;
  height_ = h;
  // The first call tells the parent's layout that the size hint changed; the second is for the
  // editor inside this entry.
  updateGeometry();
  requestLayout();
}

void TextEntry::layoutChildren() {
  const double box = boxHeight();
  // Only a one-line entry is shifted by the nudge, the same one TextEntryPicture::paint applies,
  // so swapping a picture for an entry doesn't move the text.
  const double nudge = config_.maxLines <= 1 ? text_editor::editorInkNudge(
                                                   config_.style.weight, metrics_.size, metrics_.factor, box)
                                             : 0;
  editor_->setGeometry(QRectF(0, nudge, width(), box).toRect());
}

void TextEntry::paintEvent(QPaintEvent*) {
  if (!config_.underline) return;
  QColor rule = ui::Theme::of(this).colors.onSurface;
  rule.setAlphaF(0.35f);
  // With a box of 23 the rule fills y 26 to 27, the last pixel of the height sizeHint asks for.
  QPainter(this).fillRect(QRectF(0, boxHeight() + 3, width(), 1), rule);
}
