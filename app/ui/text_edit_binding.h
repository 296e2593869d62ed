// Keeps a Qt text editor and a text controller in step. The editor does the
// typing, input methods, selection and undo; each of its edits goes through
// the formatters into the controller, a change the controller gets from code
// is written into the editor, and the controller's rich text colours the
// editor's lines.
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/observable.h"
#include "ui/rich_text.h"
#include "ui/text_editing.h"

namespace ui {

// The controller's rich text as formats over an editor's own font: stretches in the base style alone
// are left out, as the editor's font shows them already.
QList<QTextLayout::FormatRange> overlayFormats(const TextEditingController& controller,
                                               const RichStyle& style);
// Of formats in text order that do not overlap, those over the line, relative to its start.
QList<QTextLayout::FormatRange> formatsOfBlock(const QList<QTextLayout::FormatRange>& formats,
                                               const QTextBlock& block);

class TextEditBinding : public QObject {
 public:
  // The controller must outlive the binding; the binding ends with the editor.
  TextEditBinding(QPlainTextEdit* editor, TextEditingController* controller, RichStyle style = {});
  // The same over a QTextEdit, which lays out and scrolls by pixels; it is
  // kept to plain text.
  TextEditBinding(QTextEdit* editor, TextEditingController* controller, RichStyle style = {});
  ~TextEditBinding() override;

  // Formatters run in the order added, on every edit made in the editor.
  void addFormatter(std::unique_ptr<TextInputFormatter> formatter);
  // How the editor brings its caret into view after a typed character; by default the editor's own
  // ensureCursorVisible, which reads the caret's line from the whole paragraph's layout.
  void setCaretShower(std::function<void()> show) { showCaret_ = std::move(show); }
  // The document's layout keeps each line it lays out shaped: an edit's lines are left to it, which spares
  // a new text a layout object for each of its lines before any is shown.
  void leaveShapingToLayout();

 private:
  // Applies the controller's formats to each line the document lays out, as
  // overlay formats that leave the document's own text untouched.
  class Highlighter : public QSyntaxHighlighter {
   public:
    explicit Highlighter(QTextDocument* document);
    // Highlights again only the lines whose formats changed, so that a
    // keystroke in a long text costs one line's layout.
    void setFormats(QList<QTextLayout::FormatRange> formats);
    void leaveShapingToLayout() { layoutShapes_ = true; }

   protected:
    void highlightBlock(const QString& text) override;

   private:
    // The lines whose formats may differ from `formats` (document positions, sorted): those the new
    // formats and the last ones disagree on, and those highlighted since the last pass.
    std::vector<QTextBlock> linesToCheck(const QList<QTextLayout::FormatRange>& formats) const;
    QList<QTextLayout::FormatRange> formats_;
    int characters_ = 0;  // the document's length when `formats_` were set
    // Lines highlighted outside a pass, as an edit of their text makes the document do.
    std::vector<int> highlightedSince_;
    bool highlightedMany_ = false;
    bool applying_ = false;
    // Every line holds no formats: nothing to compare while none are wanted.
    bool bare_ = false;
    bool layoutShapes_ = false;
    // While bare, an edited line is not highlighted again: Qt would compare each of its characters'
    // formats, which in a long paragraph costs more than the keystroke's layout.
    void setBare(bool bare);
    void keepShaped(int from, int removed, int added);
  };

  void start();
  // What the binding uses of either editor.
  QTextCursor textCursor() const;
  void setTextCursor(const QTextCursor& cursor);
  QTextDocument* document() const;
  bool editorReadOnly() const;
  bool editorOverwrites() const;
  void ensureCursorVisible();

  bool eventFilter(QObject* watched, QEvent* event) override;
  // A typed character, through the formatters, into the editor.
  bool typeFormatted(const QKeyEvent* event);
  // The same through formatters that need the whole edited text.
  void typeWhole(QTextCursor& cursor, const QString& typed);
  // The splice through every formatter; none when one of them needs the whole text.
  std::optional<TextInputFormatter::Splice> formattedSplice(TextInputFormatter::Splice splice) const;
  // Inserts a typed text at the cursor as one undo step with the letters typed just before it.
  void insertTyped(QTextCursor& cursor, const QString& text, bool collapsed);
  // The document's last undo step is typing that ended at the position.
  void typedAt(int end);
  void editorChanged();
  // The document's own edit taken into the controller as a splice of its text, when the formatters leave
  // it as it is; false when the edit must be read whole.
  bool followDocumentSplice();
  void controllerChanged();
  // The editor's text and selection; its composing text stays in the editor.
  TextEditingValue editorValue() const;
  // The document's edit of the controller's text as a splice, when the document showed that text and told
  // its one edit since (an empty splice when it still shows it); nothing otherwise.
  std::optional<TextInputFormatter::Splice> spliceFromDocument() const;
  // The same as the whole edited text.
  std::optional<TextInputFormatter::Edit> editFromDocument() const;
  // Replaces the part of the editor's text that differs from `text`, the controller's text of `revision`:
  // the change from what it shows, when known, else found by reading the whole text.
  void writeText(const QString& text, quint64 revision, bool joinPreviousEdit,
                 std::optional<TextChange> change = std::nullopt);
  void writeSelection(TextSelection selection);

  QPointer<QWidget> editor_;
  QPointer<QPlainTextEdit> plain_;
  QPointer<QTextEdit> rich_;
  TextEditingController* controller_;
  RichStyle style_;
  std::vector<std::unique_ptr<TextInputFormatter>> formatters_;
  std::function<void()> showCaret_;
  QPointer<Highlighter> highlighter_;  // owned by the editor's document
  Subscription subscription_;
  bool syncing_ = false;
  // The controller's notice whose formats the highlighter holds.
  quint64 formatsAt_ = 0;
  // The controller's text revision the document was last known to show; any later change of the
  // document forgets it. Spares a long text a full read on every keystroke.
  quint64 shownRevision_ = 0;
  bool shownKnown_ = false;
  // The one edit of the document since it showed that text, as the document told it.
  std::optional<TextChange> editedShown_;
  // Where the last typed insert ended and the undo steps after it; a later step of another kind is
  // not joined.
  int typedEnd_ = -1;
  int typedSteps_ = -1;
  bool undoAddedSince_ = true;
  bool inserting_ = false;
  bool showsController() const;
  // Whether the document still shows, over the range, the text it was known to show.
  bool showsShownAt(int from, int length) const;
  void shown(quint64 revision);
};

}  // namespace ui
