#include "ui/text_edit_binding.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <vector>

#include "ui/bounded_wrap.h"

namespace ui {

namespace {

bool isBreak(char16_t u) {
  return u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xFDD0 || u == 0xFDD1;
}

// Every line or paragraph break of the document's text as "\n", one code unit for one position.
QString withPlainBreaks(QString text) {
  for (QChar& c : text)
    if (isBreak(c.unicode())) c = u'\n';
  return text;
}

// The document's text as the controller holds it; unlike toPlainText it keeps no-break spaces.
QString plainTextOf(const QTextDocument* document) { return withPlainBreaks(document->toRawText()); }

// The document's text over [from, from + length).
QString plainTextOf(const QTextDocument* document, qsizetype from, qsizetype length) {
  QTextCursor cursor(const_cast<QTextDocument*>(document));
  cursor.setPosition(int(from));
  cursor.setPosition(int(from + length), QTextCursor::KeepAnchor);
  return withPlainBreaks(cursor.selectedText());
}

// Text that the document shows unchanged: no character it reads back as a line break.
bool showsAsIs(QStringView text) {
  return std::ranges::none_of(text, [](QChar c) { return isBreak(c.unicode()); });
}

// The one replacement that turns `a` into `b`: their common start and end are kept.
TextChange changeBetween(QStringView a, QStringView b) {
  const qsizetype n = a.size();
  const qsizetype m = b.size();
  qsizetype p = 0;
  while (p < std::min(n, m) && a[p] == b[p]) ++p;
  qsizetype q = 0;
  while (q < std::min(n, m) - p && a[n - 1 - q] == b[m - 1 - q]) ++q;
  return {p, n - q - p, m - q - p};
}

}  // namespace

QList<QTextLayout::FormatRange> formatsOfBlock(const QList<QTextLayout::FormatRange>& formats,
                                               const QTextBlock& block) {
  const int start = block.position();
  // A block's length counts its closing separator, which takes no format.
  const int end = start + block.length() - 1;
  QList<QTextLayout::FormatRange> out;
  // The binary search needs the formats sorted and free of overlaps. It finds the first one ending
  // after the line's start: for a line over 10 to 15, a format from 8 to 12 is cut to 10 to 12 and
  // returned as start 0, length 2.
  auto it = std::ranges::upper_bound(
      formats, start, {}, [](const QTextLayout::FormatRange& range) { return range.start + range.length; });
  for (; it != formats.end() && it->start < end; ++it) {
    const int from = std::max(it->start, start);
    const int to = std::min(it->start + it->length, end);
    if (from < to) out.append({from - start, to - from, it->format});
  }
  return out;
}

QList<QTextLayout::FormatRange> overlayFormats(const TextEditingController& controller,
                                               const RichStyle& style) {
  // Leaving text in the base style unformatted spares a long text its layout on every change.
  return controller.overlayRanges(style);
}

// What a line was last highlighted with.
class AppliedFormats : public QTextBlockUserData {
 public:
  explicit AppliedFormats(QList<QTextLayout::FormatRange> formats) : formats(std::move(formats)) {}
  // Counted from the line's own start, so a line that only moved because of an edit above it still
  // compares equal.
  QList<QTextLayout::FormatRange> formats;
};

namespace {

// `shift` carries a range from the old text to the new: after three characters typed before it, an
// old range at 20 matches a new one at 23.
bool sameRange(const QTextLayout::FormatRange& a, const QTextLayout::FormatRange& b, int shift) {
  return a.start + shift == b.start && a.length == b.length && a.format == b.format;
}

}  // namespace

std::vector<QTextBlock> TextEditBinding::Highlighter::linesToCheck(
    const QList<QTextLayout::FormatRange>& formats) const {
  std::vector<QTextBlock> lines;
  // The formats before an edit keep their places and those after it move by the change of length: the
  // lines in between, and those the edit touched, are the ones to check.
  const qsizetype n = formats_.size(), m = formats.size();
  qsizetype p = 0;
  while (p < n && p < m && sameRange(formats_[p], formats[p], 0)) ++p;
  const int shift = document()->characterCount() - characters_;
  qsizetype s = 0;
  while (s < n - p && s < m - p && sameRange(formats_[n - 1 - s], formats[m - 1 - s], shift)) ++s;
  if (p < n - s || p < m - s) {
    const auto endOf = [](const QTextLayout::FormatRange& range) { return range.start + range.length; };
    int from = INT_MAX, to = 0;
    if (p < n - s) {
      from = formats_[p].start;
      // An old end is moved on when the text grew and left alone when it shrank, which at worst
      // checks some lines too many: an old end of 25 becomes 28 after three characters more and
      // stays 25 after three fewer.
      to = endOf(formats_[n - 1 - s]) + std::max(shift, 0);
    }
    if (p < m - s) {
      from = std::min(from, formats[p].start);
      to = std::max(to, endOf(formats[m - 1 - s]));
    }
    for (QTextBlock block = document()->findBlock(std::max(0, from));
         block.isValid() && block.position() <= to; block = block.next())
      lines.push_back(block);
  }
  // These lines were given the old formats when Qt highlighted them. A remembered number may be
  // past the end by now, hence the test for a valid block.
  for (const int number : highlightedSince_)
    if (const QTextBlock block = document()->findBlockByNumber(number); block.isValid())
      lines.push_back(block);
  // unique drops only neighbours, so the sort has to come first. A line listed twice would also
  // count twice towards the limit in setFormats.
  std::ranges::sort(lines, {}, &QTextBlock::blockNumber);
  const auto repeated = std::ranges::unique(lines, {}, &QTextBlock::blockNumber);
  lines.erase(repeated.begin(), repeated.end());
  return lines;
}

TextEditBinding::Highlighter::Highlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  connect(document, &QTextDocument::contentsChange, this, &Highlighter::keepShaped);
}

void TextEditBinding::Highlighter::setBare(bool bare) {
  if (bare == bare_) return;
  bare_ = bare;
  // Qt's own slot, which lays the edited lines' formats again. No public means stops it alone: taking the
  // highlighter off the document clears every line's formats, a layout of the whole text.
  const bool done = bare ? disconnect(document(), SIGNAL(contentsChange(int, int, int)), this,
                                      SLOT(_q_reformatBlocks(int, int, int)))
                         : bool(connect(document(), SIGNAL(contentsChange(int, int, int)), this,
                                        SLOT(_q_reformatBlocks(int, int, int))));
  if (!done) qCritical("The highlighter's slot that formats edited lines is gone: edits highlight as before");
}

// The lines an edit made keep their glyphs after layout, as highlighted lines do.
void TextEditBinding::Highlighter::keepShaped(int from, int, int added) {
  if (!bare_ || layoutShapes_) return;
  const QTextBlock last = document()->findBlock(from + added);
  for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
    block.layout()->setCacheEnabled(true);
    if (block == last) break;
  }
}

void TextEditBinding::Highlighter::setFormats(QList<QTextLayout::FormatRange> formats) {
  // Lines highlighted since the last pass were given the (empty) formats of then.
  if (bare_ && formats.isEmpty() && formats_.isEmpty()) {
    highlightedSince_.clear();
    highlightedMany_ = false;
    characters_ = document()->characterCount();
    return;
  }
  // Past a few lines, one pass over the document costs less than line by line.
  constexpr int kLineByLine = 8;
  std::vector<QTextBlock> lines;
  const bool walkAll = highlightedMany_;
  if (!walkAll) lines = linesToCheck(formats);
  formats_ = std::move(formats);
  characters_ = document()->characterCount();
  highlightedSince_.clear();
  highlightedMany_ = false;
  setBare(false);
  std::vector<QTextBlock> changed;
  const auto check = [&](const QTextBlock& block) {
    const auto* applied = static_cast<const AppliedFormats*>(block.userData());
    if (applied && applied->formats == formatsOfBlock(formats_, block)) return true;
    changed.push_back(block);
    return int(changed.size()) <= kLineByLine;
  };
  bool few = true;
  if (walkAll) {
    for (QTextBlock block = document()->begin(); few && block.isValid(); block = block.next())
      few = check(block);
  } else {
    for (const QTextBlock& block : lines)
      if (!(few = check(block))) break;
  }
  applying_ = true;
  if (few)
    for (const QTextBlock& block : changed) rehighlightBlock(block);
  else
    rehighlight();
  applying_ = false;
  highlightedSince_.clear();
  setBare(formats_.isEmpty());
}

void TextEditBinding::Highlighter::highlightBlock(const QString&) {
  // Kept shaped after layout: otherwise every paint shapes each visible line again.
  if (QTextLayout* layout = currentBlock().layout()) layout->setCacheEnabled(true);
  QList<QTextLayout::FormatRange> formats = formatsOfBlock(formats_, currentBlock());
  for (const auto& range : formats) setFormat(range.start, range.length, range.format);
  setCurrentBlockUserData(new AppliedFormats(std::move(formats)));
  // Outside a pass Qt calls this after an edit, while formats_ may still describe the text before
  // it, so the line is noted for setFormats to check. Past 64 lines only a flag is kept, and
  // setFormats walks the document.
  if (applying_) return;
  constexpr size_t kMostRemembered = 64;
  if (highlightedSince_.size() < kMostRemembered)
    highlightedSince_.push_back(currentBlock().blockNumber());
  else
    highlightedMany_ = true;
}

TextEditBinding::TextEditBinding(QPlainTextEdit* editor, TextEditingController* controller, RichStyle style)
    : QObject(editor), editor_(editor), plain_(editor), controller_(controller), style_(std::move(style)) {
  keepWrapBounded(editor->document());
  boundWrapAhead(editor->document(), controller->text());
  editor->setPlainText(controller->text());
  // Connected only after the text is in, so filling the field is not taken for an edit.
  connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &TextEditBinding::editorChanged);
  connect(editor, &QPlainTextEdit::selectionChanged, this, &TextEditBinding::editorChanged);
  start();
}

TextEditBinding::TextEditBinding(QTextEdit* editor, TextEditingController* controller, RichStyle style)
    : QObject(editor), editor_(editor), rich_(editor), controller_(controller), style_(std::move(style)) {
  // The controller holds plain text, so pasted formatting must not enter the document.
  editor->setAcceptRichText(false);
  keepWrapBounded(editor->document());
  boundWrapAhead(editor->document(), controller->text());
  editor->setPlainText(controller->text());
  connect(editor, &QTextEdit::cursorPositionChanged, this, &TextEditBinding::editorChanged);
  connect(editor, &QTextEdit::selectionChanged, this, &TextEditBinding::editorChanged);
  start();
}

void TextEditBinding::start() {
  writeSelection(controller_->value().selection);
  highlighter_ = new Highlighter(document());
  subscription_ = controller_->listen([this] { controllerChanged(); });
  editor_->installEventFilter(this);
  // Highlighting marks lines changed without changing their text: those keep what is known.
  connect(document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
    if (!shownKnown_) {
      editedShown_.reset();
      return;
    }
    if (removed == added && showsShownAt(from, added)) return;
    shownKnown_ = false;
    editedShown_ = TextChange{from, removed, added};
  });
  connect(document(), &QTextDocument::contentsChanged, this, &TextEditBinding::editorChanged);
  connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
    if (!inserting_) undoAddedSince_ = true;
  });
  highlighter_->setFormats(overlayFormats(*controller_, style_));
}

void TextEditBinding::leaveShapingToLayout() {
  if (highlighter_) highlighter_->leaveShapingToLayout();
}

// One of plain_ and rich_ is set by the constructor; this and the small functions like it choose
// between them, so the rest works on either editor.
QTextCursor TextEditBinding::textCursor() const {
  return plain_ ? plain_->textCursor() : rich_->textCursor();
}

void TextEditBinding::setTextCursor(const QTextCursor& cursor) {
  if (plain_)
    plain_->setTextCursor(cursor);
  else
    rich_->setTextCursor(cursor);
}

QTextDocument* TextEditBinding::document() const { return plain_ ? plain_->document() : rich_->document(); }

bool TextEditBinding::editorReadOnly() const { return plain_ ? plain_->isReadOnly() : rich_->isReadOnly(); }

bool TextEditBinding::editorOverwrites() const {
  return plain_ ? plain_->overwriteMode() : rich_->overwriteMode();
}

void TextEditBinding::ensureCursorVisible() {
  if (plain_)
    plain_->ensureCursorVisible();
  else
    rich_->ensureCursorVisible();
}

TextEditBinding::~TextEditBinding() { delete highlighter_; }

void TextEditBinding::addFormatter(std::unique_ptr<TextInputFormatter> formatter) {
  formatters_.push_back(std::move(formatter));
}

TextEditingValue TextEditBinding::editorValue() const {
  const QTextCursor cursor = textCursor();
  return {plainTextOf(document()), {cursor.anchor(), cursor.position()}, {}};
}

bool TextEditBinding::showsController() const {
  if (shownKnown_ && shownRevision_ == controller_->textRevision()) return true;
  return controller_->text() == plainTextOf(document());
}

bool TextEditBinding::showsShownAt(int from, int length) const {
  const QString& text = controller_->text();
  const int count = document()->characterCount() - 1;
  if (shownRevision_ != controller_->textRevision() || count != text.size() || from < 0 || from > count)
    return false;
  const QString part = plainTextOf(document(), from, std::min(from + length, count) - from);
  return part == QStringView(text).mid(from, part.size());
}

std::optional<TextInputFormatter::Splice> TextEditBinding::spliceFromDocument() const {
  const QTextCursor caret = textCursor();
  const TextSelection selection{caret.anchor(), caret.position()};
  const QString& shownText = controller_->text();
  if (shownRevision_ != controller_->textRevision()) return std::nullopt;
  if (shownKnown_) return TextInputFormatter::Splice{TextChange{}, {}, selection};
  if (!editedShown_) return std::nullopt;
  TextChange change = *editedShown_;
  // A change through the end counts the document's last paragraph break, which the text does not hold.
  if (change.at + change.removed > shownText.size()) {
    --change.removed;
    --change.inserted;
  }
  const qsizetype count = document()->characterCount() - 1;
  if (change.at < 0 || change.removed < 0 || change.inserted < 0 ||
      change.at + change.removed > shownText.size() ||
      shownText.size() - change.removed + change.inserted != count)
    return std::nullopt;
  // The document tells a whole line as changed where an input method's text went in: only what differs is
  // the splice, so that the spans around it stay.
  const QString told = plainTextOf(document(), change.at, change.inserted);
  const TextChange inner = changeBetween(QStringView(shownText).mid(change.at, change.removed), told);
  return TextInputFormatter::Splice{
      {change.at + inner.at, inner.removed, inner.inserted}, told.mid(inner.at, inner.inserted), selection};
}

std::optional<TextInputFormatter::Edit> TextEditBinding::editFromDocument() const {
  const std::optional<TextInputFormatter::Splice> splice = spliceFromDocument();
  if (!splice) return std::nullopt;
  const QString& before = controller_->text();
  if (splice->change.isEmpty())
    return TextInputFormatter::Edit{{before, splice->selection, {}}, TextChange{}};
  const TextChange& change = splice->change;
  QString text;
  text.reserve(before.size() - change.removed + change.inserted);
  text.append(QStringView(before).left(change.at))
      .append(splice->inserted)
      .append(QStringView(before).mid(change.at + change.removed));
  return TextInputFormatter::Edit{{std::move(text), splice->selection, {}}, change};
}

void TextEditBinding::shown(quint64 revision) {
  shownRevision_ = revision;
  shownKnown_ = true;
  editedShown_.reset();
}

bool TextEditBinding::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_ || event->type() != QEvent::KeyPress || formatters_.empty()) return false;
  return typeFormatted(static_cast<const QKeyEvent*>(event));
}

// Typing reaches the formatters before the document, so that what they
// change is one undo step with the typing, as if typed so.
bool TextEditBinding::typeFormatted(const QKeyEvent* event) {
  const QString typed = event->text();
  if (typed.size() != 1 || !typed[0].isPrint() || editorReadOnly() || editorOverwrites()) return false;
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  if (!showsController()) return false;
  QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const std::optional<TextInputFormatter::Splice> splice =
      formattedSplice({{start, end - start, 1}, typed, TextSelection::collapsed(start + 1)});
  if (!splice || splice->change.at != start || splice->change.removed != end - start ||
      splice->inserted.isEmpty()) {
    typeWhole(cursor, typed);
    return true;
  }
  syncing_ = true;
  insertTyped(cursor, splice->inserted, start == end);
  // The editor's caret moved with the text; setting it again would find its line the same way.
  const QTextCursor caret = textCursor();
  if (caret.anchor() != cursor.anchor() || caret.position() != cursor.position()) setTextCursor(cursor);
  writeSelection(splice->selection);
  if (showCaret_)
    showCaret_();
  else
    ensureCursorVisible();
  // The field now shows the text the splice makes; reading it back would copy the whole document.
  if (showsAsIs(splice->inserted)) shown(controller_->textRevision() + 1);
  const QTextCursor cursorNow = textCursor();
  controller_->splice(splice->change, splice->inserted, {cursorNow.anchor(), cursorNow.position()});
  syncing_ = false;
  return true;
}

void TextEditBinding::typeWhole(QTextCursor& cursor, const QString& typed) {
  const TextEditingValue before = controller_->value();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  // Built in one piece: a long text is copied once per keystroke, not once per part.
  QString typedText;
  typedText.reserve(before.text.size() - (end - start) + 1);
  typedText.append(QStringView(before.text).left(start))
      .append(typed)
      .append(QStringView(before.text).mid(end));
  TextInputFormatter::Edit edit{{std::move(typedText), TextSelection::collapsed(start + 1), {}},
                                TextChange{start, end - start, 1}};
  for (const auto& formatter : formatters_) edit = formatter->formatEdit(before, edit);
  const QString& result = edit.value.text;
  const TextChange change = edit.change ? *edit.change : changeBetween(before.text, result);
  const quint64 revision = controller_->textRevision() + (controller_->changesText(result, change) ? 1 : 0);
  syncing_ = true;
  if (change.at == start && change.removed == end - start) {
    const QString middle = result.mid(start, change.inserted);
    insertTyped(cursor, middle, start == end);
    const QTextCursor caret = textCursor();
    if (caret.anchor() != cursor.anchor() || caret.position() != cursor.position()) setTextCursor(cursor);
    if (showsAsIs(middle)) shown(revision);
  } else {
    writeText(result, revision, false, change);
    typedAt(int(change.at + change.inserted));
  }
  writeSelection(edit.value.selection);
  if (showCaret_)
    showCaret_();
  else
    ensureCursorVisible();
  const QTextCursor cursorNow = textCursor();
  controller_->setValue({result, {cursorNow.anchor(), cursorNow.position()}, {}}, change);
  syncing_ = false;
}

std::optional<TextInputFormatter::Splice> TextEditBinding::formattedSplice(
    TextInputFormatter::Splice splice) const {
  for (const auto& formatter : formatters_) {
    std::optional<TextInputFormatter::Splice> formatted =
        formatter->formatSplice(controller_->value(), splice);
    if (!formatted) return std::nullopt;
    splice = std::move(*formatted);
  }
  return splice;
}

// Inside an edit block the cursor does not place itself on its line after the insert, which in a long
// paragraph means laying out the whole of it. Consecutive letters join one block, so that undo takes
// back a run of typing at once, as the editor's own typing does.
void TextEditBinding::insertTyped(QTextCursor& cursor, const QString& text, bool collapsed) {
  const bool join = collapsed && typedEnd_ == cursor.position() && !undoAddedSince_ &&
                    document()->availableUndoSteps() == typedSteps_;
  inserting_ = true;
  if (join)
    cursor.joinPreviousEditBlock();
  else
    cursor.beginEditBlock();
  cursor.insertText(text);
  cursor.endEditBlock();
  inserting_ = false;
  typedAt(cursor.position());
}

void TextEditBinding::typedAt(int end) {
  typedEnd_ = end;
  typedSteps_ = document()->availableUndoSteps();
  undoAddedSince_ = false;
}

void TextEditBinding::editorChanged() {
  if (syncing_ || !editor_) return;
  if (followDocumentSplice()) return;
  const TextEditingValue before = controller_->value();
  // What the document shows now, from its one edit since it showed the controller's text when it can be.
  const std::optional<TextInputFormatter::Edit> known = editFromDocument();
  TextInputFormatter::Edit edit = known ? *known : TextInputFormatter::Edit{editorValue(), std::nullopt};
  const QString shown = edit.value.text;
  if (!edit.change && !sameBuffer(shown, before.text)) edit.change = changeBetween(before.text, shown);
  if (edit.change && !edit.change->isEmpty()) {
    for (const auto& formatter : formatters_) edit = formatter->formatEdit(before, edit);
  }
  const std::optional<TextChange> change =
      edit.change ? edit.change : std::optional(changeBetween(before.text, edit.value.text));
  const quint64 revision =
      controller_->textRevision() + (controller_->changesText(edit.value.text, change) ? 1 : 0);
  syncing_ = true;
  if (!edit.value.text.isSharedWith(shown) && edit.value.text != shown) {
    writeText(edit.value.text, revision, true);
    writeSelection(edit.value.selection);
  } else {
    this->shown(revision);
  }
  controller_->setValue(std::move(edit.value), change);
  syncing_ = false;
}

bool TextEditBinding::followDocumentSplice() {
  const std::optional<TextInputFormatter::Splice> splice = spliceFromDocument();
  if (!splice) return false;
  if (!splice->change.isEmpty()) {
    const std::optional<TextInputFormatter::Splice> formatted = formattedSplice(*splice);
    if (!formatted || *formatted != *splice) return false;
  }
  syncing_ = true;
  shown(controller_->textRevision() + (splice->change.isEmpty() ? 0 : 1));
  controller_->splice(splice->change, splice->inserted, splice->selection);
  syncing_ = false;
  return true;
}

void TextEditBinding::controllerChanged() {
  if (!editor_ || !highlighter_) return;
  if (!syncing_) {
    syncing_ = true;
    writeText(controller_->text(), controller_->textRevision(), false,
              shownKnown_ ? controller_->changeSince(shownRevision_) : std::nullopt);
    writeSelection(controller_->value().selection);
    syncing_ = false;
  }
  // A listener before this one may have changed the controller again and told this binding so already.
  if (formatsAt_ == controller_->notices()) return;
  formatsAt_ = controller_->notices();
  highlighter_->setFormats(overlayFormats(*controller_, style_));
}

void TextEditBinding::writeText(const QString& text, quint64 revision, bool joinPreviousEdit,
                                std::optional<TextChange> change) {
  if (!change) change = changeBetween(plainTextOf(document()), text);
  if (change->isEmpty()) {
    this->shown(revision);
    return;
  }
  const qsizetype p = change->at;
  const qsizetype m = text.size();
  const qsizetype newEnd = p + change->inserted;
  const qsizetype from = std::max<qsizetype>(0, p - kLongestUnbrokenRun);
  boundWrapAhead(document(), QStringView(text).mid(from, std::min(m, newEnd + kLongestUnbrokenRun) - from));
  QTextCursor cursor(document());
  if (joinPreviousEdit)
    cursor.joinPreviousEditBlock();
  else
    cursor.beginEditBlock();
  cursor.setPosition(int(p));
  cursor.setPosition(int(p + change->removed), QTextCursor::KeepAnchor);
  const QString middle = text.mid(p, change->inserted);
  cursor.insertText(middle);
  cursor.endEditBlock();
  if (showsAsIs(middle)) this->shown(revision);
}

void TextEditBinding::writeSelection(TextSelection selection) {
  if (selection.start() < 0) return;
  const int last = document()->characterCount() - 1;
  QTextCursor cursor = textCursor();
  if (cursor.anchor() == selection.base && cursor.position() == selection.extent) return;
  // The anchor goes first and the other end follows with KeepAnchor, so a selection made backwards
  // stays backwards.
  cursor.setPosition(std::min(selection.base, last));
  cursor.setPosition(std::min(selection.extent, last), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

}  // namespace ui
