#pragma once
// What the audio editor edits, without widgets: the current cut of the
// decoded audio as a segment list in samples with its undo and redo stacks,
// the edited peaks and joins the waveform shows, the view window, the
// selection and the playhead. Times are seconds of the edited audio.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_edit.h"
#include "audio/sketch_recordings.h"
#include "screens/audio_editor/waveform_scale.h"

// A recording's audio made ready for the editor.
struct PreparedAudio {
  QByteArray bytes;                  // the media bytes that were decoded
  audio_edit::DecodedAudio decoded;  // at the edit rate
  bool fromOriginal = false;         // the bytes are the kept original
  std::vector<float> peaks;          // one per block of max(1, rate / 200) samples
  QString stamp;                     // the recording's audio when it was prepared
};

namespace audio_editor {
// Minutes (never wrapped into hours), a colon and seconds with one decimal: 1:05.3.
QString fmtPrecise(double seconds);
}  // namespace audio_editor

class AudioEditorState {
 public:
  static constexpr double kShortestSelection = 0.05;
  static constexpr double kShortestResult = 0.1;
  static constexpr double kNudge = 0.1;

  // Takes over the prepared audio; on the kept original the recording's current edit is laid over it.
  void initFrom(PreparedAudio prepared, const SketchRecording& recording);
  bool installed() const { return installed_; }

  // Stored segments (ms of the first audio) as sample ranges of the kept original.
  static audio_edit::Segments _recToSource(const audio_edit::Segments& stored,
                                           const std::optional<audio_edit::Segments>& originalSegs, int rate);

  const PreparedAudio& prepared() const { return prepared_; }
  int rate() const { return prepared_.decoded.rate > 0 ? prepared_.decoded.rate : 1; }
  int block() const { return block_; }
  double total() const;
  double minSpan() const;
  bool dirty() const { return !audio_edit::segsEqual(segs_, initialSegs_); }
  bool hasSelection() const;
  int64_t toSamples(double t) const;
  audio_edit::Segments wholeList() const;
  bool isWhole() const { return audio_edit::segsEqual(segs_, wholeList()); }

  const audio_edit::Segments& segs() const { return segs_; }
  const audio_edit::Segments& initialSegs() const { return initialSegs_; }
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  const std::shared_ptr<const std::vector<float>>& editedPeaks() const { return editedPeaks_; }
  const std::shared_ptr<const waveform_scale::Pyramid>& pyramid() const { return pyramid_; }
  const std::shared_ptr<const std::vector<double>>& joins() const { return joins_; }
  double maxPeak() const { return maxPeak_; }
  double viewStart() const { return viewStart_; }
  double viewSpan() const { return viewSpan_; }
  std::optional<double> selStart() const { return selStart_; }
  std::optional<double> selEnd() const { return selEnd_; }
  double playhead() const { return playhead_; }
  bool previewStale() const { return previewStale_; }
  void setPreviewCurrent() { previewStale_ = false; }
  std::optional<double> stopAt() const { return stopAt_; }
  void setStopAt(std::optional<double> at) { stopAt_ = at; }

  // Edits. Each stops the preview through onStop when it changes the list.
  bool _commit(const audio_edit::Segments& segs);
  bool _trimToSelection();
  enum class DeleteOutcome { nothing, deleted, wouldRemoveAll };
  DeleteOutcome _deleteSelection();
  void _nudge(bool startEdge, double step);
  void _selectAll();
  bool _undoOp();
  bool _redoOp();
  void _restoreAll();
  void select(double start, double end);
  void clearSelection();

  // The view; each returns whether it changed.
  bool _setView(double start, double span);
  bool _zoom(double factor, std::optional<double> focus = std::nullopt);
  bool zoomIn();
  bool zoomOut();
  bool _zoomFit();
  bool canZoomOut() const { return viewSpan_ < total() - 0.01; }
  bool canZoomIn() const { return viewSpan_ > minSpan() + 0.01; }

  // The playhead, clamped to the edit. A tap outside the selection clears it.
  void _setPlayhead(double t);
  void tapAt(double t);
  // Where a play request starts: the selection's start (stopping at its end) or the playhead.
  double playStart(bool selection);
  // The preview moved to position: follows it with the playhead and the view. True: stop there.
  bool followPreview(double position);

  // "Original 1:00.0 · Result 0:42.5", or empty when nothing changed on the current audio.
  QString statusLine() const;

  std::function<void()> onStop;

 private:
  void _setSegs(audio_edit::Segments segs);
  void _fitView();
  void stop();

  PreparedAudio prepared_;
  bool installed_ = false;
  int block_ = 1;
  audio_edit::Segments segs_;
  audio_edit::Segments initialSegs_;
  std::vector<audio_edit::Segments> undo_;
  std::vector<audio_edit::Segments> redo_;
  std::shared_ptr<const std::vector<float>> editedPeaks_ = std::make_shared<std::vector<float>>();
  std::shared_ptr<const waveform_scale::Pyramid> pyramid_ = std::make_shared<waveform_scale::Pyramid>();
  std::shared_ptr<const std::vector<double>> joins_ = std::make_shared<std::vector<double>>();
  double maxPeak_ = 1;
  double viewStart_ = 0;
  double viewSpan_ = 1;
  std::optional<double> selStart_;
  std::optional<double> selEnd_;
  double playhead_ = 0;
  bool previewStale_ = true;
  std::optional<double> stopAt_;
};
