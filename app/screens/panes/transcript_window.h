#pragma once
// The transcript window: a title row with Undo, search and Close, the
// search field while searching, and the transcript in speaker paragraphs
// that follow the player and scroll the playing sentence into view; its
// notices show inside it.
#include <QtCore/QPointer>
#include <vector>

#include "ai/transcript.h"
#include "audio/sketch_recordings.h"
#include "screens/panes/transcript_window_state.h"
#include "ui/view.h"

class AudioPlayerController;
class ToolSquare;
class TranscriptParagraphView;
namespace ui {
class ScrollView;
class TextField;
class ToastMessenger;
}  // namespace ui

class TranscriptWindow : public ui::View {
 public:
  static constexpr qint64 kRevealMs = 300;
  // The playing sentence comes to rest this far down the body.
  static constexpr double kRevealFraction = 0.3;

  TranscriptWindow(SketchRecording recording, Transcript transcript, QString docId,
                   AudioPlayerController* controller, QWidget* parent = nullptr);

  TranscriptWindowState& state() { return state_; }
  const SketchRecording& recording() const { return recording_; }
  AudioPlayerController* controller() const { return controller_; }
  const std::vector<TranscriptParagraphView*>& paragraphViews() const { return views_; }
  // The view of a paragraph key, or none.
  TranscriptParagraphView* viewOfKey(int key) const;
  ui::ScrollView* body() const { return body_; }
  ui::ToastMessenger* toastAnchor() const { return messenger_; }
  ToolSquare* undoButton() const { return undo_; }

  // Plays from a sentence, at its word when one was hit.
  void playFrom(int sentence, int word);
  void _reveal(int sentence, int offset = 0);
  void openSearch(bool open);
  // Closes the window's route with a result text, or none.
  void closeWith(const QString& result = {});

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void syncParagraphs();
  void say(const QString& text, bool undoable);

  SketchRecording recording_;
  QString docId_;
  AudioPlayerController* controller_;
  TranscriptWindowState state_;
  ui::ToastMessenger* messenger_ = nullptr;
  QWidget* inside_ = nullptr;
  ToolSquare* undo_ = nullptr;
  ToolSquare* search_ = nullptr;
  ToolSquare* close_ = nullptr;
  ui::TextField* searchField_ = nullptr;
  ui::ScrollView* body_ = nullptr;
  QWidget* column_ = nullptr;
  std::vector<TranscriptParagraphView*> views_;
};
