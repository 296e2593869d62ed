#pragma once
// The audio editor's rows of controls under the waveform: a line of text,
// the header, the transport with the zoom buttons, the selection row and the
// action row. Each is told what to show and reports presses through its
// buttons' callbacks; the editor decides.
#include <QtCore/QString>

#include "ui/view.h"

namespace ui {
class Button;
class ProgressIndicator;
}  // namespace ui
class NudgeField;

// One line (or two, wrapped) of painted text.
class TextLine : public ui::View {
 public:
  enum class Kind { title, caption, body, figures };
  explicit TextLine(Kind kind, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setLines(int lines) { lines_ = lines; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font() const;
  Kind kind_;
  QString text_;
  int lines_ = 1;
};

// A waveform mark, the title above "Edit audio", and Close.
class EditorHeader : public ui::View {
 public:
  static constexpr int kHeight = 52;
  explicit EditorHeader(const QString& title, QWidget* parent = nullptr);
  ui::Button* close() const { return close_; }
  QSize sizeHint() const override { return {400, kHeight}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TextLine* title_;
  TextLine* caption_;
  ui::Button* close_;
};

// Back to start, play or pause, play selection and the time; then the zoom buttons. Two lines when narrow.
class TransportRow : public ui::View {
 public:
  explicit TransportRow(QWidget* parent = nullptr);
  ui::Button* backToStart() const { return back_; }
  ui::Button* play() const { return play_; }
  ui::Button* playSelection() const { return playSelection_; }
  ui::Button* zoomOut() const { return zoomOut_; }
  ui::Button* zoomFit() const { return zoomFit_; }
  ui::Button* zoomIn() const { return zoomIn_; }
  TextLine* time() const { return time_; }
  void setPlaying(bool playing, bool rendering);
  int heightFor(int width) const;

 protected:
  void layoutChildren() override;

 private:
  ui::Button* back_;
  ui::Button* play_;
  ui::ProgressIndicator* rendering_;
  ui::Button* playSelection_;
  TextLine* time_;
  ui::Button* zoomOut_;
  ui::Button* zoomFit_;
  ui::Button* zoomIn_;
  bool busy_ = false;
};

// The selection's edges and length, or a hint without a selection.
class SelectionRow : public ui::View {
 public:
  static constexpr int kHeight = 40;
  explicit SelectionRow(QWidget* parent = nullptr);
  NudgeField* start() const { return start_; }
  NudgeField* end() const { return end_; }
  TextLine* length() const { return length_; }
  TextLine* hint() const { return hint_; }
  // None: the hint.
  void show(bool selected, const QString& start, const QString& end, double seconds);

 protected:
  void layoutChildren() override;

 private:
  NudgeField* start_;
  NudgeField* end_;
  TextLine* length_;
  TextLine* hint_;
};

// Trim, delete, undo, redo and the reset (or revert) of every edit.
class ActionRow : public ui::View {
 public:
  static constexpr int kHeight = 44;
  ActionRow(bool onOriginal, QWidget* parent = nullptr);
  ui::Button* trim() const { return trim_; }
  ui::Button* remove() const { return remove_; }
  ui::Button* undo() const { return undo_; }
  ui::Button* redo() const { return redo_; }
  ui::Button* restore() const { return restore_; }

 protected:
  void layoutChildren() override;

 private:
  ui::Button* trim_;
  ui::Button* remove_;
  ui::Button* undo_;
  ui::Button* redo_;
  ui::Button* restore_;
};
