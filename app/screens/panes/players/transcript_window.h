#pragma once
// The transcript window: a title row with Undo, search, More and Close (or
// the search bar while searching), the transcript in speaker paragraphs that
// follow the player, a "Follow playback" button once the user scrolled away,
// and the action bar while sentences are selected; its notices show inside it.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "ai/transcript.h"
#include "screens/panes/players/transcript_window_state.h"
#include "ui/view.h"

class AudioPlayerController;
struct SketchRecording;
class TranscriptActionBar;
class TranscriptDock;
class TranscriptParagraphView;
class TranscriptSelectDrag;
class TranscriptTitleBar;
namespace ui {
class Button;
class ScrollView;
class ToastMessenger;
}  // namespace ui

class TranscriptWindow : public ui::View {
 public:
  static constexpr qint64 kRevealMs = 300;
  // The playing sentence comes to rest this far down the body.
  static constexpr double kRevealFraction = 0.3;
  static constexpr double kStripHeight = 60;

  // Without a controller the window loads a player of its own.
  TranscriptWindow(SketchRecording recording, Transcript transcript, QString docId,
                   AudioPlayerController* controller, QWidget* parent = nullptr);
  ~TranscriptWindow() override;

  TranscriptWindowState& state() { return state_; }
  const SketchRecording& recording() const { return *recording_; }
  AudioPlayerController* controller() const { return controller_; }
  const std::vector<TranscriptParagraphView*>& paragraphViews() const { return views_; }
  // The view of a paragraph key, or none.
  TranscriptParagraphView* viewOfKey(int key) const;
  ui::ScrollView* body() const { return body_; }
  ui::ToastMessenger* toastAnchor() const { return messenger_; }
  // The title row with its tools, or the search bar while searching.
  TranscriptTitleBar* titleBar() const { return titleBar_; }
  ui::Button* followButton() const { return follow_; }
  // Only when the window loads its own player.
  TranscriptDock* dock() const { return dock_; }
  // Shown only while sentences are selected.
  TranscriptActionBar* actionBar() const { return actionBar_; }

  void _reveal(int sentence, int offset = 0);
  void openSearch();
  void closeSearch();
  // To the next (+1) or the previous (-1) hit, round.
  void step(int direction);
  // Esc: closes the search, else clears the selection; false when neither was open.
  bool escape();
  // The sentence under a global point: the first paragraph whose text ends at or
  // below it, else the last; -1 before any layout.
  int segAtGlobal(QPointF global) const;
  // Closes the window's route with a result text, or none.
  void closeWith(const QString& result = {});

  QCoro::Task<> _editSentence(int sentence);
  // Who said a sentence (single) or a paragraph.
  QCoro::Task<> _pickSpeaker(int speaker, std::vector<int> sentences, bool single);
  QCoro::Task<> _retranscribe();
  QCoro::Task<> _openMenu();
  void _copy(const QString& text, const QString& message);
  QCoro::Task<> _loadPlayer();
  // Aligns a transcript made before sentences were aligned to the audio, once.
  QCoro::Task<> _alignOld();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void syncParagraphs();
  void syncSelection();
  void syncFollow();
  void say(const QString& text, bool undoable);
  void runSearch();
  void showHit();
  void onAction(SentenceActionKind kind);
  void _attach(AudioPlayerController* player);
  std::function<void(const QString&)> noteSink();

  std::unique_ptr<SketchRecording> recording_;
  QString docId_;
  AudioPlayerController* controller_;
  TranscriptWindowState state_;
  ui::ToastMessenger* messenger_ = nullptr;
  QWidget* inside_ = nullptr;
  TranscriptTitleBar* titleBar_ = nullptr;
  ui::ScrollView* body_ = nullptr;
  QWidget* column_ = nullptr;
  ui::Button* follow_ = nullptr;
  TranscriptActionBar* actionBar_ = nullptr;
  std::vector<TranscriptParagraphView*> views_;
  TranscriptDock* dock_ = nullptr;
  std::unique_ptr<TranscriptSelectDrag> drag_;
  // The player this window loaded; its listeners go before it.
  std::unique_ptr<AudioPlayerController> ownPlayer_;
  std::vector<Subscription> playerListeners_;
};
