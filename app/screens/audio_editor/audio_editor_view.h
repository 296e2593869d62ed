#pragma once
// The audio editor: a modal dialog over one recording's decoded audio in
// which the user selects part of the waveform and keeps only it or deletes
// it, with undo and redo, listens to the result and saves. Nothing is written
// before Save.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <memory>
#include <optional>

#include "audio/sketch_recordings.h"
#include "base/observable.h"
#include "screens/audio_editor/audio_editor_state.h"
#include "ui/popups.h"

class ActionRow;
class AudioPlayerController;
class EditorHeader;
class OverviewView;
class SelectionRow;
class TextLine;
class TransportRow;
class WaveformView;
namespace ui {
class Button;
class ProgressIndicator;
class ToastMessenger;
}  // namespace ui

class AudioEditorView : public ui::PopupCard {
 public:
  AudioEditorView(SketchRecording recording, QString docId, PreparedAudio prepared,
                  QWidget* parent = nullptr);
  ~AudioEditorView() override;

  AudioEditorState& state() { return state_; }
  const SketchRecording& recording() const { return recording_; }
  // The recording as Save left it; none until a save changed it. Outlives the dialog.
  std::shared_ptr<std::optional<SketchRecording>> outcome() const { return saved_; }
  void setMessenger(QPointer<ui::ToastMessenger> messenger) { messenger_ = std::move(messenger); }
  bool saving() const { return saving_; }
  bool isPlaying() const;
  QString previewId() const;
  AudioPlayerController* previewPlayer() const { return player_.get(); }

  WaveformView* waveform() const { return waveform_; }
  OverviewView* overview() const { return overview_; }
  TransportRow* transport() const { return transport_; }
  SelectionRow* selectionRow() const { return selection_; }
  ActionRow* actions() const { return actions_; }
  TextLine* status() const { return status_; }
  ui::Button* cancelButton() const { return cancel_; }
  ui::Button* saveButton() const { return save_; }
  ui::Button* closeButton() const;

  QCoro::Task<> _play(bool selection = false);
  void _stop();
  QCoro::Task<> _cancel();
  QCoro::Task<> _save();
  void _deleteSelection();
  // Where the dialog stands in a window of this size.
  QRect placeIn(const QRect& window) const;
  int preferredHeight(int width) const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Installs the prepared audio and shows the editing controls.
  void _initFrom();
  void showBody(bool editing);
  void rebuild();
  void setPlayhead(double t);
  QCoro::Task<bool> _ensurePreview();
  void onPreviewPos(double position);
  void finish();
  void say(const QString& text);

  SketchRecording recording_;
  QString docId_;
  AudioEditorState state_;
  std::shared_ptr<std::optional<SketchRecording>> saved_ = std::make_shared<std::optional<SketchRecording>>();
  bool saving_ = false;
  bool rendering_ = false;
  bool previewStored_ = false;
  bool interacting_ = false;
  std::unique_ptr<AudioPlayerController> player_;
  std::vector<Subscription> playerSubs_;
  QPointer<ui::ToastMessenger> messenger_;

  EditorHeader* header_;
  WaveformView* waveform_;
  OverviewView* overview_;
  TransportRow* transport_;
  SelectionRow* selection_;
  ActionRow* actions_;
  TextLine* status_;
  ui::Button* cancel_;
  ui::Button* save_;
  ui::ProgressIndicator* saveSpinner_;
  TextLine* loadingText_;
  ui::ProgressIndicator* loadingBar_;
  TextLine* loadingHint_;
  std::optional<PreparedAudio> pending_;
};

namespace audio_editor {
// Shows the editor as a modal dialog that a click beside it does not close;
// gives the saved recording, or none after Cancel, Close or Save without a change.
QCoro::Task<std::optional<SketchRecording>> showAudioEditor(QPointer<QWidget> context,
                                                            SketchRecording recording, QString docId,
                                                            PreparedAudio prepared);
}  // namespace audio_editor
