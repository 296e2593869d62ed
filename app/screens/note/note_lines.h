#pragma once
// The line-bound items of a note body and the arithmetic that keeps them on
// their lines: inline images own runs of blank lines, pinned recordings and
// attachments own one blank line each. The body's changes carry them along,
// text typed onto a reserved line moves off it, the caret is kept out of
// them, and every change to the items is one step of an undo history of
// whole-note snapshots (text edits are undone by the body editor instead).
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

#include "audio/sketch_recordings.h"
#include "screens/note/note_image.h"
#include "tasks/task_media.h"
#include "text/controllers/styled_text_controller.h"

// What an attachment edit can change, taken whole.
struct NoteState {
  QString text;
  std::vector<StyleSpan> spans;
  QList<NoteImage> images;
  QList<std::pair<QString, std::optional<int>>> pinLines;  // by pin id
  QString recordings;                                      // stored JSON
  QString atts;                                            // stored JSON
  // The text was edited after this snapshot's attachment edit: restoring it
  // keeps that text and places the items onto it.
  bool typedAfter = false;
};

// One pinned item: a recording, or an attachment entry that is no image.
struct NotePin {
  enum class Kind { recording, entry };
  Kind kind = Kind::entry;
  QString id;
  int index = 0;  // into the recordings or the attachment entries
  std::optional<int> line;
};

class NoteLines {
 public:
  static constexpr int kHistoryLimit = 50;
  static constexpr int kBlankPasses = 64;

  explicit NoteLines(StyledTextController& ctrl);
  NoteLines(const NoteLines&) = delete;
  NoteLines& operator=(const NoteLines&) = delete;

  StyledTextController& ctrl;
  QList<NoteImage> images;
  QList<SketchRecording> recordings;
  TaskCellMedia atts;
  AttLines attLines;

  std::optional<int> editAnchor;
  // Set before the body's text is changed to it from code: that change is no edit and moves no item. The
  // next change of the text clears it.
  std::optional<QString> quietText;
  ui::TextSelection lastSel;
  bool imagesDirty = false;
  bool recsDirty = false;
  bool attEditing = false;
  bool textEditedSinceAtt = true;
  bool resizeSnapped = false;
  std::vector<NoteState> attUndo;
  std::vector<NoteState> attRedo;

  // Told by the model; each may be empty.
  std::function<void(int previousCaretLine)> queueCaretCheck;
  std::function<void()> rebuild;
  std::function<void()> save;
  // After a restore changed the attachment entries: they are to be written.
  std::function<void()> attsRestored;

  // ---- lines ----
  static int lineCount(const QString& text) { return int(text.count(u'\n')) + 1; }
  static int lineOfOffset(const QString& text, int offset);
  // The offset at which each line starts, the first line's 0 first.
  static std::vector<int> lineStarts(const QString& text);
  static int lineStartOffset(const QString& text, int line);
  // The line starts of the controller's text, kept until the text changes.
  const std::vector<int>& currentStarts() const;
  static QString lineText(const QString& text, int line);
  int caretLine() const;

  // ---- items ----
  std::vector<NotePin> pins() const;
  void setPinLine(const NotePin& pin, std::optional<int> line);
  bool hasChips() const;
  bool lineOwned(int line) const;
  int snapOutOfBlocks(int line) const;
  int imageIndex(const QString& id) const;

  // ---- the body ----
  // The listener of the controller.
  void onBodyChanged();
  // The body's text as it is now is the one the items stand on, as after a load.
  void takeCurrentText();
  // A caret of none gives no selection; an offset is clamped into the text.
  void setBodyText(QString text, std::optional<int> caret);
  int insertBlankLines(int line, int count);
  int removeReservedLines(int first, int count);
  int reserveLineAt(int line);
  void keepAttachmentLinesBlank();
  // Moves a collapsed caret that stands on a reserved line to the nearer way
  // out; false when it stood on none.
  bool caretOutOfAttachments(int previousCaretLine);
  // Wrapped images from elsewhere get lines of their own; false when none was wrapped.
  bool unwrapImages();

  // ---- history ----
  NoteState snapshot() const;
  void restore(const NoteState& state);
  // The state's images and pin lines, placed onto the current text; the
  // text gets the lines they reserve in place of those of the current items.
  void placeItemsOf(NoteState& state);
  void attachmentEdit(const std::function<void()>& change);
  void pushSnapshot();
  void ensureResizeSnapshot();
  bool canAttUndo() const { return !textEditedSinceAtt && !attUndo.empty(); }
  bool canAttRedo() const { return !textEditedSinceAtt && !attRedo.empty(); }
  bool attachmentUndo();
  bool attachmentRedo();
  // After a load: no history, and undo acts on the text.
  void resetHistory();

 private:
  struct Block {
    int first = 0;
    int count = 0;
    int image = -1;  // index into images, or -1 for a pin
    NotePin pin;
  };
  std::vector<Block> blocks() const;
  // The line starts, the length and the offset's line of the body's text as onBodyChanged last saw it.
  void followStarts(const std::optional<ui::TextChange>& change);
  int seenLineOf(int offset) const;
  quint64 seenRevision_ = 0;
  int seenLength_ = 0;
  std::vector<int> seenStarts_{0};
  // The line starts of another revision of the text, when asked for one.
  mutable quint64 startsRevision_ = 0;
  mutable std::vector<int> startsCache_{0};
  void notifyRebuild() {
    if (rebuild) rebuild();
  }
};
