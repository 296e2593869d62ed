#pragma once
// The editor of a text-like table cell (title, notes, text, amount and count
// cells) on the one text entry: in an editable list a live field that a click
// puts the caret into, in a view-only list the text at rest. A one-line cell
// draws its text itself and makes its entry only once it is needed (a click,
// the keyboard focus, an edit it takes over), so that the rows of a long list
// scroll into view cheaply. It reports to its row when it starts and stops
// being edited, also when it goes away while edited, and Enter runs the
// cell's own action.
#include <QColor>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "ui/view.h"

class QKeyEvent;
class SuggestionPanel;
class TextEntry;
class TextEntryPicture;
struct TextEntryConfig;
namespace ui {
class OverlayEntry;
class TextEditingController;
}  // namespace ui

struct CellTextFieldConfig {
  ui::TextEditingController* controller = nullptr;  // the screen's, outlives the field
  QString hint;
  double fontSize = 14;
  std::optional<int> weight;
  double fade = 1;  // applied to the text colour's alpha
  Qt::Alignment align = Qt::AlignLeft;
  bool editable = true;
  bool autofocus = false;
  bool sentenceCase = true;
  bool expanded = false;                              // shows all its lines, at least two; else one line
  std::function<bool(const QString&)> acceptEdit;     // none: every edit is kept
  std::function<QString(const QString&)> filterEdit;  // the part of an edit that is kept; none: all
  std::function<void(const QString&)> onChanged;
  std::function<void()> onEnter;        // none: Enter does what it does in any field
  std::function<void(bool)> onEditing;  // the field started (true) or stopped being edited
  // What the cell shows while it is not edited (an amount formatted); none: its text.
  std::function<QString(const QString&)> atRest;
  // Text and title cells: whether a text is wider than one line of the column. With it the cell
  // shows its expand chevron while it is expanded, holds a line break or overflows.
  std::function<bool(const QString&)> overflows;
  std::function<void()> onChevron;
  std::optional<bool> turnFrom;  // the fold the cell had before it was made anew
  bool chevronGlow = false;      // the cell unfolded by itself just now
  // Whether the row's edit is locked to this row: the chevron then takes no clicks left of its box.
  std::function<bool()> editLockedHere;
  // What the cell offers below itself for the text being typed; none: nothing.
  std::function<QStringList(const QString&)> suggest;
};

class CellChevron;

class CellTextField : public ui::View {
 public:
  explicit CellTextField(CellTextFieldConfig config, QWidget* parent = nullptr);
  ~CellTextField() override;

  // Shows another cell from now on: the field at rest takes the new configuration and closures and
  // keeps what it laid out when the new cell draws alike. Only for a field without a live entry.
  void rebind(CellTextFieldConfig config);
  // Lets go of the controller and the closures while the field is kept for a later rebind; only for
  // a field without a live entry.
  void release();
  ui::TextEditingController* controller() const { return config_.controller; }
  bool editable() const { return config_.editable; }
  // The live entry; none while a one-line cell rests without one.
  TextEntry* entry() const { return entry_; }
  // Makes the live entry now when there is none yet.
  TextEntry* makeEntry();
  bool editing() const { return reported_; }
  // Tab or Shift+Tab (`back`) reached the cell: it takes the focus with its whole text selected, so
  // typing replaces it and the arrow keys go to either end.
  void enterByKeys(bool back);
  // The field is replaced by another on the same controller that takes the edit over: going away,
  // it does not end the row's editing.
  void handOver() { handedOver_ = true; }
  // Takes over the edit of the field it replaces: it has the keyboard focus and counts as edited
  // already, so the row's editing goes on without a break.
  void takeOver();
  // The text drawn in place of the field while it is not edited; none while the field shows.
  std::optional<QString> restText() const;
  QSize sizeHint() const override;
  // The expand chevron; none while it does not show.
  CellChevron* chevron() const { return chevron_; }
  // The cell's room grows to the right while its chevron shows.
  bool chevronShown() const { return chevron_ != nullptr; }
  // The open list of suggestions under the cell; none while it is closed.
  SuggestionPanel* suggestionPanel() const;
  // The panel closes this long after the cell stops being edited.
  static constexpr qint64 kSuggestCloseMs = 350;
  // A key for the open panel: Down and Up highlight a suggestion, Return or Enter takes the highlighted
  // one, Escape closes the panel and leaves the text as typed. False, doing nothing, for any other key
  // and while no panel is open.
  bool suggestionKey(const QKeyEvent& key);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Takes the configuration: the entry or the picture, the watches of the controller, the chevron.
  void bind();
  TextEntryConfig entryConfig();
  // Where the entry lies in the cell.
  QRect entryBox() const;
  int entryHeight() const;
  // Puts the caret at the point of the cell, or stretches the selection to it.
  void caretTo(QPointF at, bool select);
  void report(bool editing);
  void syncRest();
  void syncChevron();
  void syncChevronFocus();
  // Opens, refreshes or (after a pause) closes the suggestions for the current text.
  void syncSuggest();
  void placeSuggest();
  void removeSuggestNow();
  void acceptSuggestion(const QString& text);

  CellTextFieldConfig config_;
  TextEntry* entry_ = nullptr;
  std::unique_ptr<TextEntryPicture> picture_;  // draws the cell while it has no entry
  Subscription pictureWatch_;
  bool selecting_ = false;  // a press that made the entry goes on as a text selection
  bool reported_ = false;
  bool focused_ = false;
  bool handedOver_ = false;
  Subscription textWatch_;
  Subscription chevronWatch_;
  CellChevron* chevron_ = nullptr;
  Subscription suggestWatch_;
  std::weak_ptr<ui::OverlayEntry> suggestEntry_;
  std::unique_ptr<Timer> suggestCloseTimer_;
  std::optional<QString> accepted_;  // the suggestion just taken, which opens no panel again
};
