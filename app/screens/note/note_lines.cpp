/*
 * Moves images and pinned items along as the note's text changes, and keeps a history of
 * whole-note states. Text changes reach onBodyChanged, which works out from the line starts it
 * last recorded how the items' lines shift, then lets keepAttachmentLinesBlank push typed text out
 * of their blocks. Code that changes the text itself steers that handler through shared marks:
 * editAnchor says where the change begins, quietText that no item moves, attEditing that an item
 * edit is running. Undo and redo swap snapshots through restore, which puts the saved text back or
 * places the saved items onto text typed since.
 */
#include "screens/note/note_lines.h"

#include <QtCore/QSet>
#include <algorithm>

namespace {

bool validSelection(const ui::TextSelection& s) { return s.base >= 0 && s.extent >= 0; }

// The blank lines that images and pinned lines reserve.
QSet<int> reservedLines(const QStringList& lines, const QList<NoteImage>& images,
                        const QList<std::pair<QString, std::optional<int>>>& pinLines) {
  QSet<int> out;
  const auto add = [&](int line) {
    // Only a line that exists and is empty counts. One that holds text stays among the user's
    // lines, so placeItemsOf never strips it.
    if (line >= 0 && line < lines.size() && lines[line].isEmpty()) out.insert(line);
  };
  for (const NoteImage& image : images)
    for (int j = 0; j < image.ownedLines(); ++j) add(image.line + j);
  for (const auto& [id, line] : pinLines)
    if (line) add(*line);
  return out;
}

int newlinesIn(const QString& text, int from, int to) {
  int n = 0;
  for (int i = std::max(0, from); i < std::min(int(text.size()), to); ++i)
    if (text[i] == u'\n') ++n;
  return n;
}

}  // namespace

NoteLines::NoteLines(StyledTextController& ctrl) : ctrl(ctrl) {}

// ---- lines ----

int NoteLines::lineOfOffset(const QString& text, int offset) {
  return newlinesIn(text, 0, std::clamp(offset, 0, int(text.size())));
}

std::vector<int> NoteLines::lineStarts(const QString& text) {
  std::vector<int> starts{0};
  const QChar* data = text.constData();
  for (int i = 0, n = int(text.size()); i < n; ++i)
    if (data[i] == u'\n') starts.push_back(i + 1);
  return starts;
}

// Takes the handler's own starts when it has seen this revision; otherwise reads the text once
// into a second cache. The reference holds only until the text changes, so callers that edit must
// copy the result.
const std::vector<int>& NoteLines::currentStarts() const {
  const quint64 revision = ctrl.textRevision();
  if (revision == seenRevision_) return seenStarts_;
  if (revision != startsRevision_) {
    startsCache_ = lineStarts(ctrl.text());
    startsRevision_ = revision;
  }
  return startsCache_;
}

// A line of 0 or less gives 0 and one past the end gives the text's length, so the result is a
// valid insertion offset for any line.
int NoteLines::lineStartOffset(const QString& text, int line) {
  if (line <= 0) return 0;
  int seen = 0;
  for (int i = 0; i < text.size(); ++i)
    if (text[i] == u'\n' && ++seen == line) return i + 1;
  return int(text.size());
}

QString NoteLines::lineText(const QString& text, int line) {
  // A line out of range reads as empty, just like a blank one. A caller that must tell them apart
  // checks lineCount first, as reserveLineAt does.
  if (line < 0 || line >= lineCount(text)) return {};
  const int start = lineStartOffset(text, line);
  const int end = int(text.indexOf(u'\n', start));
  return text.mid(start, end < 0 ? -1 : end - start);
}

int NoteLines::caretLine() const {
  const ui::TextSelection sel = ctrl.value().selection;
  const QString& text = ctrl.text();
  // Without a selection the caret counts as standing on the last line.
  if (!validSelection(sel)) return lineOfOffset(text, int(text.size()));
  return lineOfOffset(text, sel.start());
}

// ---- items ----

std::vector<NotePin> NoteLines::pins() const {
  // Builds copies, recordings first. A pin's index points back into its list, so it goes stale
  // once that list is reordered or shortened.
  std::vector<NotePin> out;
  for (int i = 0; i < recordings.size(); ++i) {
    const SketchRecording& r = recordings[i];
    // Recording lines are 64-bit; the clamp keeps the narrowing to int in range.
    out.push_back({NotePin::Kind::recording, r.id, i,
                   r.line ? std::optional<int>(int(std::clamp<qint64>(*r.line, -1'000'000, 1'000'000)))
                          : std::nullopt});
  }
  for (int i = 0; i < atts.entries.size(); ++i) {
    const MediaEntry& entry = atts.entries[i];
    if (const TaskAtt* att = std::get_if<TaskAtt>(&entry); att && task_media::isImageMime(att->mime))
      continue;
    const QString id = std::holds_alternative<MediaRecording>(entry) ? QString() : TaskCellMedia::idOf(entry);
    out.push_back({NotePin::Kind::entry, id, i, attLines.lineOf(TaskCellMedia::idOf(entry))});
  }
  return out;
}

// Writes to the list the pin was copied from; changing pin.line alone would have no effect. A
// recording carries its own line, while an entry's line is kept in attLines under its id. An index
// past the end is ignored.
void NoteLines::setPinLine(const NotePin& pin, std::optional<int> line) {
  if (pin.kind == NotePin::Kind::recording) {
    if (pin.index < recordings.size())
      recordings[pin.index].line = line ? std::optional<qint64>(*line) : std::nullopt;
    return;
  }
  if (pin.index < atts.entries.size()) attLines.set(TaskCellMedia::idOf(atts.entries[pin.index]), line);
}

bool NoteLines::hasChips() const {
  for (const NotePin& pin : pins())
    if (pin.line) return true;
  return false;
}

bool NoteLines::lineOwned(int line) const {
  for (const NoteImage& image : images)
    if (image.line <= line && line < image.line + image.ownedLines()) return true;
  for (const NotePin& pin : pins())
    if (pin.line == line) return true;
  return false;
}

int NoteLines::snapOutOfBlocks(int line) const {
  for (const NoteImage& image : images) {
    const int first = image.line, end = image.line + image.ownedLines();
    if (first < line && line < end) return end - line < line - first ? end : first;
  }
  return line;
}

int NoteLines::imageIndex(const QString& id) const {
  for (int i = 0; i < images.size(); ++i)
    if (images[i].id == id) return i;
  return -1;
}

std::vector<NoteLines::Block> NoteLines::blocks() const {
  std::vector<Block> out;
  for (int i = 0; i < images.size(); ++i) out.push_back({images[i].line, images[i].ownedLines(), i, {}});
  for (const NotePin& pin : pins())
    if (pin.line) out.push_back({*pin.line, 1, -1, pin});
  return out;
}

// ---- the body ----

void NoteLines::takeCurrentText() {
  // A mark left standing here would hide a later edit that happens to produce the same text.
  quietText.reset();
  followStarts(std::nullopt);
}

// The line starts follow a known change by its stretch alone; any other is read whole.
void NoteLines::followStarts(const std::optional<ui::TextChange>& change) {
  const QString& text = ctrl.text();
  seenRevision_ = ctrl.textRevision();
  seenLength_ = int(text.size());
  if (!change) {
    seenStarts_ = lineStarts(text);
    return;
  }
  const int at = int(change->at);
  // A start lies one past its newline, so the starts lost are those in (at, at + removed].
  // Replacing "b\n" in "a\nb\nc" by "x" has at 2 and removed 2: of the starts 0, 2, 4 the last one
  // goes, which fits "a\nxc".
  const auto first = std::ranges::upper_bound(seenStarts_, at);
  const auto last = std::ranges::upper_bound(seenStarts_, int(at + change->removed));
  const int moved = int(change->inserted - change->removed);
  for (auto it = last; it != seenStarts_.end(); ++it) *it += moved;
  std::vector<int> added;
  for (int i = at; i < at + int(change->inserted); ++i)
    if (text[i] == u'\n') added.push_back(i + 1);
  const auto erased = seenStarts_.erase(first, last);
  seenStarts_.insert(erased, added.begin(), added.end());
}

int NoteLines::seenLineOf(int offset) const {
  // The last start not after the offset names the line.
  return int(std::ranges::upper_bound(seenStarts_, offset) - seenStarts_.begin()) - 1;
}

void NoteLines::onBodyChanged() {
  const ui::TextSelection oldSel = lastSel;
  const QString& newText = ctrl.text();
  const ui::TextSelection newSel = ctrl.value().selection;
  lastSel = newSel;
  const bool items = hasChips() || !images.isEmpty();
  // Asked before followStarts runs, since the former caret's line must be read from the starts of
  // the old text. -1 stands for no former caret.
  if (items && queueCaretCheck) queueCaretCheck(validSelection(oldSel) ? seenLineOf(oldSel.start()) : -1);
  // A move of the caret alone leaves the revision as it was and ends here, with quietText and
  // editAnchor untouched.
  if (ctrl.textRevision() == seenRevision_) return;
  const std::optional<ui::TextChange> change = ctrl.changeSince(seenRevision_);
  if (std::exchange(quietText, std::nullopt) == newText) {
    followStarts(change);
    return;
  }
  const std::optional<int> anchor = editAnchor;
  editAnchor.reset();
  // The first typing after an item edit ends its redo and marks the newest snapshot, so that
  // restoring it later keeps what was typed.
  if (!attEditing && !textEditedSinceAtt) {
    textEditedSinceAtt = true;
    attRedo.clear();
    if (!attUndo.empty()) attUndo.back().typedAfter = true;
    notifyRebuild();
  }
  if (!items) {
    followStarts(change);
    return;
  }

  // The text before the change, read through the change and what it took out; without them it is taken
  // as replaced whole.
  const bool known = change && ctrl.textRevision() == seenRevision_ + 1;
  const int n = seenLength_, m = int(newText.size()), k = std::min(n, m);
  const int at = known ? int(change->at) : 0;
  const int removedEnd = known ? at + int(change->removed) : n;
  const int insertedEnd = known ? at + int(change->inserted) : m;
  const QString& removed = ctrl.lastRemoved();
  // Rebuilds a character of the old text without a stored copy: from the new text outside the
  // change, from the removed text within it. The removed text is that of the latest change, hence
  // the single-revision test in known.
  const auto oldAt = [&](int i) {
    return i < at ? newText[i] : i < removedEnd ? removed[i - at] : newText[i - removedEnd + insertedEnd];
  };
  int p = at;
  while (known && p < k && oldAt(p) == newText[p]) ++p;
  if (anchor)
    p = std::min(p, *anchor);
  else if (validSelection(oldSel) && validSelection(newSel))
    p = std::min({p, oldSel.start(), newSel.start()});
  p = std::max(p, 0);
  // The suffix is held to k - p so that it cannot overlap the prefix in the shorter text.
  int s = std::min(n - removedEnd, k - p);
  while (known && s < k - p && oldAt(n - 1 - s) == newText[m - 1 - s]) ++s;
  const auto oldNewlines = [&](int from, int to) {
    return int(std::ranges::upper_bound(seenStarts_, to) - std::ranges::upper_bound(seenStarts_, from));
  };
  const int d = newlinesIn(newText, p, m - s) - oldNewlines(p, n - s);
  // Text added after the end moves no line, not even an empty last one.
  const bool shifts = d != 0 && p < n;
  // Copied before followStarts replaces them: moved needs the old starts, endLine the new ones.
  const std::vector<int> starts = shifts ? seenStarts_ : std::vector<int>{0};
  followStarts(change);
  const int lines = int(starts.size());
  const int endLine = shifts ? seenLineOf(m - s) : 0;
  // Gives an item's new line, or none if it stays. An item starting before p stays, one inside the
  // replaced stretch goes to the line where the change now ends, and one behind it shifts by d. A
  // start equal to p moves too, so Enter at the start of an item's line pushes the item down. A
  // line past the old text counts as lying behind everything.
  const auto moved = [&](int x) -> std::optional<int> {
    if (!shifts) return std::nullopt;
    const int c = x >= lines ? n + 1 : starts[size_t(std::max(x, 0))];
    if (c < p) return std::nullopt;
    const int to = std::max(0, c < n - s ? endLine : x + d);
    return to == x ? std::nullopt : std::optional<int>(to);
  };
  for (const NotePin& pin : pins()) {
    if (!pin.line) continue;
    if (const std::optional<int> to = moved(*pin.line)) {
      setPinLine(pin, to);
      recsDirty = true;
    }
  }
  for (NoteImage& image : images) {
    if (const std::optional<int> to = moved(image.line)) {
      image.line = *to;
      imagesDirty = true;
    }
  }
  // An anchored change comes from code that adds or drops blank lines, so there is no typed text
  // to move off an item.
  if (!anchor && !attEditing) keepAttachmentLinesBlank();
  notifyRebuild();
}

void NoteLines::setBodyText(QString text, std::optional<int> caret) {
  ui::TextSelection sel;
  if (caret) sel = ui::TextSelection::collapsed(std::clamp(*caret, 0, int(text.size())));
  ctrl.setValue({std::move(text), sel, {}});
  // The handler uses up the anchor only when the text really changed; clearing it here keeps it
  // off the next edit.
  editAnchor.reset();
  if (save) save();
}

// Items on the line or below it move down through onBodyChanged, so a caller sets its new item's
// line after this call, not before.
int NoteLines::insertBlankLines(int line, int count) {
  QString text = ctrl.text();
  const int have = lineCount(text);
  if (line >= have) {
    editAnchor = int(text.size());
    text += QString(line - (have - 1), u'\n');
    setBodyText(text, std::nullopt);
  }
  if (count <= 0) return line;
  text = ctrl.text();
  const int s = lineStartOffset(text, line);
  const ui::TextSelection sel = ctrl.value().selection;
  std::optional<int> caret;
  if (validSelection(sel)) caret = sel.start() >= s ? sel.start() + count : sel.start();
  editAnchor = s;
  text.insert(s, QString(count, u'\n'));
  setBodyText(text, caret);
  return line;
}

int NoteLines::removeReservedLines(int first, int count) {
  const QString text = ctrl.text();
  const QStringList lines = text.split(u'\n');
  QStringList kept;
  int dropped = 0;
  for (int j = 0; j < lines.size(); ++j) {
    // Lines with text and the last line are kept, so fewer than count may go. From "a\n\n\nb",
    // first 1 and count 2 leave "a\nb" and return 2.
    const bool drop =
        j >= first && j < first + count && dropped < count && lines[j].isEmpty() && j != lines.size() - 1;
    if (drop)
      ++dropped;
    else
      kept.append(lines[j]);
  }
  if (dropped > 0) {
    editAnchor = lineStartOffset(text, first);
    setBodyText(kept.join(u'\n'), std::nullopt);
  }
  return dropped;
}

int NoteLines::reserveLineAt(int line) {
  const int at = std::max(0, snapOutOfBlocks(line));
  const QString& text = ctrl.text();
  // A blank line that no item owns is reused, so the text does not grow.
  if (at < lineCount(text) && lineText(text, at).isEmpty() && !lineOwned(at)) return at;
  insertBlankLines(at, 1);
  return at;
}

void NoteLines::keepAttachmentLinesBlank() {
  // Each pass mends one line and looks again, since the mend shifts other blocks; the limit bounds
  // the loop.
  for (int pass = 0; pass < kBlankPasses; ++pass) {
    const std::vector<Block> all = blocks();
    if (all.empty()) return;
    // Looked at through the line starts; the text is split only to mend it.
    const std::vector<int> starts = currentStarts();
    const int length = int(ctrl.text().size());
    const auto lineEmpty = [&](size_t j) {
      const int end = j + 1 < starts.size() ? starts[j + 1] - 1 : length;
      return end == starts[j];
    };
    const Block* found = nullptr;
    int f = -1;
    for (const Block& b : all) {
      for (int j = std::max(0, b.first); j < b.first + b.count && j < int(starts.size()); ++j) {
        if (!lineEmpty(size_t(j))) {
          f = j;
          break;
        }
      }
      if (f >= 0) {
        found = &b;
        break;
      }
    }
    if (!found) return;
    QStringList lines = ctrl.text().split(u'\n');
    const int s = found->first, e = s + found->count;
    const ui::TextSelection sel = ctrl.value().selection;
    std::optional<int> caretLine, caretCol;
    if (validSelection(sel)) {
      caretLine = lineOfOffset(ctrl.text(), sel.start());
      caretCol = sel.start() - lineStartOffset(ctrl.text(), *caretLine);
    }
    while (lines.size() < e) lines.append(QString());
    if (f == s) {
      lines.insert(e, QString());
    } else {
      lines.insert(e, lines[f]);
      lines[f].clear();
    }
    for (NoteImage& image : images)
      if (image.line >= e) ++image.line;
    for (const NotePin& pin : pins())
      if (pin.line && *pin.line >= e) setPinLine(pin, *pin.line + 1);
    if (f == s) {
      if (found->image >= 0)
        ++images[found->image].line;
      else
        setPinLine(found->pin, s + 1);
    }
    // The caret follows its text: onto line e if the text was carried there, otherwise down by one
    // if it stood below the block.
    if (caretLine) {
      if (f != s && *caretLine == f)
        caretLine = e;
      else if (*caretLine >= e)
        caretLine = *caretLine + 1;
    }
    const QString text = lines.join(u'\n');
    // The items were already shifted above; without the mark the handler would treat this as an
    // edit and shift them again.
    quietText = text;
    std::optional<int> caret;
    if (caretLine)
      caret = lineStartOffset(text, *caretLine) + std::min(*caretCol, int(lineText(text, *caretLine).size()));
    setBodyText(text, caret);
    lastSel = ctrl.value().selection;
    imagesDirty = true;
    recsDirty = true;
  }
}

bool NoteLines::caretOutOfAttachments(int previousCaretLine) {
  const ui::TextSelection sel = ctrl.value().selection;
  if (attEditing || !validSelection(sel) || !sel.isCollapsed()) return false;
  const QString& text = ctrl.text();
  const int b = lineOfOffset(text, sel.start());
  const int last = int(text.count(u'\n'));
  for (const Block& block : blocks()) {
    if (!(block.first <= b && b < block.first + block.count)) continue;
    const int first = block.first, count = block.count, P = previousCaretLine;
    const bool up = first != 0 && (P == first + count || (P != first - 1 && (b - first) * 2 + 1 < count));
    if (up) {
      ctrl.setSelection(ui::TextSelection::collapsed(lineStartOffset(text, first) - 1));
    } else if (first + count > last) {
      // The block reaches the end of the text, so a line is added to hold the caret. The anchor at
      // the end keeps the items still.
      editAnchor = int(text.size());
      setBodyText(text + u'\n', int(text.size()) + 1);
    } else {
      ctrl.setSelection(ui::TextSelection::collapsed(lineStartOffset(text, first + count)));
    }
    return true;
  }
  return false;
}

bool NoteLines::unwrapImages() {
  QList<NoteImage> wrapped;
  for (const NoteImage& image : images)
    if (image.wrap) wrapped.append(image);
  if (wrapped.isEmpty()) return false;
  // Works from the bottom up, because inserting lines would make the copied line numbers of images
  // further down wrong. Images already given their lines are back in the list and are shifted by
  // the handler.
  std::stable_sort(wrapped.begin(), wrapped.end(),
                   [](const NoteImage& a, const NoteImage& b) { return a.line > b.line; });
  attEditing = true;
  try {
    for (NoteImage image : wrapped) {
      // Taken out while its lines are inserted; otherwise the insertion would push the image
      // itself below them.
      const int at = imageIndex(image.id);
      if (at >= 0) images.removeAt(at);
      image.wrap = false;
      insertBlankLines(std::max(0, image.line), image.lines);
      images.append(image);
    }
  } catch (...) {
    attEditing = false;
    throw;
  }
  attEditing = false;
  imagesDirty = true;
  return true;
}

// ---- history ----

NoteState NoteLines::snapshot() const {
  NoteState state;
  state.text = ctrl.text();
  state.spans = StyleSpan::parseList(StyleSpan::encodeList(ctrl.spans));
  state.images = images;
  for (const NotePin& pin : pins()) state.pinLines.append({pin.id, pin.line});
  state.recordings = SketchRecordings::encodeList(recordings);
  state.atts = TaskCellMedia::encode(atts);
  return state;
}

void NoteLines::placeItemsOf(NoteState& state) {
  // The lines that are no item's, in the state and in the current text, matched at their ends.
  const QStringList stateLines = state.text.split(u'\n');
  const QSet<int> stateReserved = reservedLines(stateLines, state.images, state.pinLines);
  QList<std::pair<QString, std::optional<int>>> pinLines;
  for (const NotePin& pin : pins()) pinLines.append({pin.id, pin.line});
  const QStringList currentLines = ctrl.text().split(u'\n');
  const QSet<int> currentReserved = reservedLines(currentLines, images, pinLines);
  QStringList was, now;
  // For each line of the state, how many non-item lines precede it; the extra entry serves items
  // past the end.
  std::vector<int> anchorOf(size_t(stateLines.size()) + 1);
  for (int j = 0; j < stateLines.size(); ++j) {
    anchorOf[size_t(j)] = int(was.size());
    if (!stateReserved.contains(j)) was.append(stateLines[j]);
  }
  anchorOf.back() = int(was.size());
  for (int j = 0; j < currentLines.size(); ++j)
    if (!currentReserved.contains(j)) now.append(currentLines[j]);
  const int n = int(was.size()), m = int(now.size()), k = std::min(n, m);
  int p = 0;
  while (p < k && was[p] == now[p]) ++p;
  int s = 0;
  while (s < k - p && was[n - 1 - s] == now[m - 1 - s]) ++s;
  // Maps a position among the old plain lines to the current ones. Going from A B C D to A X D, p
  // and s are 1: position 1 stays 1, position 3 becomes 2, and position 2, inside the changed
  // part, also lands at 2, before D.
  const auto anchorOnto = [&](int line) {
    const int a = anchorOf[size_t(std::clamp(line, 0, int(stateLines.size())))];
    if (a <= p) return a;
    return a >= n - s ? a + m - n : m - s;
  };

  // The state's items in the order they take their places: each lands below those placed before it.
  struct Item {
    // The pointers lead into the state's own lists, where the final lines are written; those lists
    // must not change size meanwhile.
    int anchor, line, count;
    NoteImage* image;
    std::optional<int>* pinLine;
  };
  std::vector<Item> items;
  for (NoteImage& image : state.images)
    items.push_back({anchorOnto(image.line), image.line, image.ownedLines(), &image, nullptr});
  for (auto& [id, line] : state.pinLines)
    if (line) items.push_back({anchorOnto(*line), *line, 1, nullptr, &line});
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.anchor != b.anchor ? a.anchor < b.anchor : a.line < b.line;
  });

  // One edit per line, so that the spans move with the text around it.
  const auto edit = [this](QString text) {
    quietText = text;
    ctrl.setValue({std::move(text), {}, {}});
  };
  QList<int> dropped(currentReserved.begin(), currentReserved.end());
  std::sort(dropped.begin(), dropped.end(), std::greater<>());
  // From the last line up, so that the numbers still to come stay valid. A blank last line has no
  // newline after it, so the one before it goes.
  for (const int line : dropped) {
    QString text = ctrl.text();
    const int start = lineStartOffset(text, line);
    if (start < text.size())
      text.remove(start, 1);
    else if (start > 0)
      text.remove(start - 1, 1);
    edit(text);
  }
  int placed = 0;
  for (const Item& item : items) {
    QString text = ctrl.text();
    const int have = lineCount(text);
    const int line = std::min(item.anchor + placed, have);
    placed += item.count;
    if (line == have)
      text += QString(item.count, u'\n');
    else
      text.insert(lineStartOffset(text, line), QString(item.count, u'\n'));
    edit(text);
    if (item.image) item.image->line = line;
    if (item.pinLine) *item.pinLine = line;
  }
}

void NoteLines::restore(const NoteState& saved) {
  NoteState state = saved;
  attEditing = true;
  // Runs before the items are replaced, because placeItemsOf needs the current ones to know which
  // blank lines to take out.
  if (state.typedAfter) {
    placeItemsOf(state);
  } else {
    // Recorded first, so that the change handler finds nothing to shift.
    quietText = state.text;
    ctrl.setContent(state.text, StyleSpan::parseList(StyleSpan::encodeList(state.spans)));
    takeCurrentText();
  }
  lastSel = ctrl.value().selection;
  images = state.images;
  // Compared before atts is overwritten below.
  const bool attsDiffer = state.atts != TaskCellMedia::encode(atts);
  recordings = SketchRecordings::parseList(state.recordings).items;
  atts = TaskCellMedia::parse(state.atts);
  // The saved pin lines are applied last: after placeItemsOf they may differ from the lines stored
  // in the recordings' JSON. A saved line of none unpins the item.
  for (const NotePin& pin : pins()) {
    for (const auto& [id, line] : state.pinLines) {
      if (id != pin.id) continue;
      setPinLine(pin, line);
      break;
    }
  }
  if (attsDiffer && attsRestored) attsRestored();
  attEditing = false;
  imagesDirty = true;
  recsDirty = true;
  textEditedSinceAtt = false;
  if (save) save();
  notifyRebuild();
}

void NoteLines::pushSnapshot() {
  attUndo.push_back(snapshot());
  if (int(attUndo.size()) > kHistoryLimit) attUndo.erase(attUndo.begin());
  attRedo.clear();
}

// The snapshot is taken before the change, so undo returns to the state the change started from.
void NoteLines::attachmentEdit(const std::function<void()>& change) {
  pushSnapshot();
  attEditing = true;
  try {
    change();
  } catch (...) {
    attEditing = false;
    throw;
  }
  attEditing = false;
  textEditedSinceAtt = false;
  notifyRebuild();
}

void NoteLines::ensureResizeSnapshot() {
  // While the flag is set further calls add nothing, so a run of size changes is one undo step.
  if (resizeSnapped) return;
  resizeSnapped = true;
  pushSnapshot();
}

bool NoteLines::attachmentUndo() {
  if (textEditedSinceAtt || attUndo.empty()) return false;
  const NoteState state = std::move(attUndo.back());
  attUndo.pop_back();
  // Pushed directly, since pushSnapshot would clear the redo list being built.
  attRedo.push_back(snapshot());
  restore(state);
  return true;
}

bool NoteLines::attachmentRedo() {
  if (textEditedSinceAtt || attRedo.empty()) return false;
  const NoteState state = std::move(attRedo.back());
  attRedo.pop_back();
  attUndo.push_back(snapshot());
  restore(state);
  return true;
}

void NoteLines::resetHistory() {
  attUndo.clear();
  attRedo.clear();
  textEditedSinceAtt = true;
}
