#pragma once
// The transcript window's title row: the recording's title and what the
// transcript holds, with Undo, Search, More and Close; while searching, the
// search field with its "2/7" counter, Previous, Next and Close search.
#include <QtCore/QString>
#include <functional>

#include "ui/view.h"

class ToolSquare;
struct SketchRecording;
class TranscriptWindowState;
namespace ui {
class TextField;
}

struct TranscriptTitleHooks {
  std::function<void()> undo;
  std::function<void()> openSearch;
  std::function<void()> menu;
  std::function<void()> close;
  // To the next (+1) or the previous (-1) hit; Enter in the field goes on.
  std::function<void(int direction)> step;
  std::function<void()> closeSearch;
  std::function<void()> queryChanged;
};

class TranscriptTitleBar : public ui::View {
 public:
  TranscriptTitleBar(const SketchRecording& recording, const TranscriptWindowState& state,
                     TranscriptTitleHooks hooks, QWidget* parent);

  QString title() const;
  // The duration, then "Transcript" or how many speakers.
  QString subtitle() const;
  // Empty without a search text, "None" without hits, else "2/7".
  QString searchCounter() const;
  ToolSquare* undoButton() const { return undo_; }
  ToolSquare* moreButton() const { return more_; }
  ui::TextField* searchField() const { return searchField_; }

  // The search field and its tools in place of the title's tools, or back.
  void showSearch(bool searching);
  // Previous and Next go somewhere only with hits.
  void setHits(bool any);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  qint64 durMs_;
  const TranscriptWindowState& state_;
  ToolSquare* undo_ = nullptr;
  ToolSquare* search_ = nullptr;
  ToolSquare* more_ = nullptr;
  ToolSquare* close_ = nullptr;
  ui::TextField* searchField_ = nullptr;
  ToolSquare* previous_ = nullptr;
  ToolSquare* next_ = nullptr;
  ToolSquare* closeSearch_ = nullptr;
};
