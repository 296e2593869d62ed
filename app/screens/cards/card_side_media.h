#pragma once
// The media of one card side under its text: a thumbnail per image, a pill
// per recording and a pill per attachment entry, wrapped in runs. The chips
// keep no card state; the row hands them the side at every rebuild.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "screens/cards/card_data.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

// A picture of an image from the media store (56 x 42 on a card row), fetched
// when it is only on Drive; a faint box with the image mark while it has no
// picture, as for an image that cannot be had or read.
class CardImageThumb : public ui::Pressable {
 public:
  static constexpr QSize kSize{56, 42};

  explicit CardImageThumb(QString mediaId, QWidget* parent = nullptr, QSize size = kSize);
  void setMediaId(const QString& mediaId);
  const QString& mediaId() const { return mediaId_; }
  bool hasPicture() const { return !picture_.isNull(); }
  QSize sizeHint() const override { return size_; }
  std::function<void()> onLongPress;
  // The picture came in.
  std::function<void()> onPicture;

  // Bytes read once per media id for the life of the process.
  static QHash<QString, QByteArray>& cache();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> load();
  void show(const QByteArray& bytes);
  QString mediaId_;
  QSize size_;
  QImage picture_;
  int loadSeq_ = 0;
};

struct CardSideMediaInputs {
  CardSide side;
  QString deckId;
  std::optional<QString> activeRecId;  // the recording the card player holds
  // Where the chips' viewers open (on its pane's navigator); the strip itself when none.
  QPointer<QWidget> context;
};

struct CardSideMediaCallbacks {
  std::function<void(const QString& entryKey)> onOpenEntry;                 // a long press on a chip
  std::function<void(const SketchRecording& recording)> onToggleAudio;      // a tap on a recording
  std::function<void(const SketchRecording& recording)> onRemoveRecording;  // none: no remove mark
};

class CardSideMedia : public ui::View {
 public:
  static constexpr double kSpacing = 6;
  static constexpr double kTopGap = 4;

  explicit CardSideMedia(QWidget* parent = nullptr);
  void set(CardSideMediaInputs inputs, CardSideMediaCallbacks callbacks);
  // Nothing shows (and no room is taken) for a side without media.
  bool isEmpty() const { return in_.side.isEmpty(); }
  int heightForWidth(int width) const override;
  QList<QWidget*> chips() const { return chips_; }

 protected:
  void layoutChildren() override;

 private:
  void rebuildChips();
  QWidget* context() { return in_.context ? in_.context.data() : this; }
  double place(double width, bool apply) const;

  CardSideMediaInputs in_;
  CardSideMediaCallbacks cb_;
  QList<QWidget*> chips_;
};

namespace card_side_media {
// A strip that shows what `inputs` gives, again at every change of `revision`
// and of the playing card recording, for as long as it lives.
CardSideMedia* liveStrip(std::function<CardSideMediaInputs()> inputs, CardSideMediaCallbacks callbacks,
                         Observable<int>& revision);
// The pill of a recording, labelled with its length: a play mark, or the
// equaliser in the primary colour while it is the one playing.
AttachmentPill::Config recordingPill(const QWidget* context, const SketchRecording& recording, bool playing,
                                     std::function<void()> onTap);
}  // namespace card_side_media
