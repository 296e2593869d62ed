/*
 * Shows the images, recordings and attachments of one card side as a wrapped strip of chips, and
 * wires their taps and long presses to the callbacks it is given. CardSideMedia::set stores inputs
 * and callbacks, then rebuilds the chips from them; one placing routine both measures the strip
 * and lays it out. An image chip loads its bytes by itself in a coroutine, through a cache shared
 * between thumbnails. liveStrip adds listeners that call set again when the data or the active
 * recording changes.
 */
#include "screens/cards/card_side_media.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "base/picture_scale.h"
#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/card_media.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

// ---- the thumbnail ----

CardImageThumb::CardImageThumb(QString mediaId, QWidget* parent, QSize size)
    : ui::Pressable(parent), size_(size) {
  auto* hold = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
  hold->onLongPressStart = [this](const ui::PointerEvent&) {
    // Looked up when the press happens, so the callback can be set after construction.
    if (onLongPress) onLongPress();
  };
  mediaId_ = std::move(mediaId);
  // The coroutine runs at once up to its first suspension, so mediaId_ must be set before it. A
  // cached picture is in place before the constructor returns, too early for onPicture to be set;
  // hasPicture() tells the caller of that case.
  uncaught::launch(load());
}

QHash<QString, QByteArray>& CardImageThumb::cache() {
  static QHash<QString, QByteArray> bytes;
  return bytes;
}

void CardImageThumb::setMediaId(const QString& mediaId) {
  if (mediaId == mediaId_) return;
  mediaId_ = mediaId;
  // Cleared before the load, so that the placeholder shows, not the previous id's picture, while
  // the new bytes are on their way.
  picture_ = QImage();
  update();
  uncaught::launch(load());
}

// Tries the cache, then the store, then a fetch followed by a second read of the store. Each call
// takes a new number and only the latest may show its result: if A loads as 1 and B as 2, late
// bytes of A are cached but not drawn.
QCoro::Task<> CardImageThumb::load() {
  const int seq = ++loadSeq_;
  const QString id = mediaId_;
  if (const auto it = cache().constFind(id); it != cache().constEnd()) {
    show(it.value());
    co_return;
  }
  // The widget can be deleted while a co_await is suspended, so after one its members are reached
  // only through self, and the id is used from the local copy.
  QPointer<CardImageThumb> self(this);
  std::optional<QByteArray> bytes = co_await MediaStore::get(id);
  if (!bytes && Repo::canFetchMedia(id)) {
    co_await Repo::fetchMedia(id);
    bytes = co_await MediaStore::get(id);
  }
  // A failure leaves no cache entry, so a later load of the same id tries again.
  if (!bytes) co_return;
  cache().insert(id, *bytes);
  if (self && seq == self->loadSeq_) self->show(*bytes);
}

void CardImageThumb::show(const QByteArray& bytes) {
  const QImage image = QImage::fromData(bytes);
  // Bytes that are no picture keep the placeholder.
  if (image.isNull()) return;
  // Kept at twice the widget's size (112 x 84 for the default 56 x 42) as the box to cover;
  // paintEvent does the final fit.
  picture_ = picture_scale::scaled(image, size_ * 2, Qt::KeepAspectRatioByExpanding);
  update();
  if (onPicture) onPicture();
}

void CardImageThumb::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box(rect());
  QPainterPath clip;
  clip.addRoundedRect(box, 8, 8);
  painter.setClipPath(clip);
  if (picture_.isNull()) {
    painter.fillRect(box, ui::atOpacity(colors.onSurface, 0.06));
    icons::paint(painter, icons::image, QRectF(box.center() - QPointF(9, 9), QSizeF(18, 18)),
                 ui::atOpacity(colors.onSurface, 0.4));
    return;
  }
  // Cover: the picture fills the box, its middle kept.
  const QSizeF size = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  // A 168 x 84 picture in a 56 x 42 box is drawn 84 x 42 from x = -14, and the clip cuts 14 pixels
  // off each side.
  painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), picture_);
  if (stateLayer() > 0) painter.fillRect(box, ui::atOpacity(colors.onSurface, 0.08 * stateLayer()));
}

// ---- the chips of a side ----

AttachmentPill::Config card_side_media::recordingPill(const QWidget* context,
                                                      const SketchRecording& recording, bool playing,
                                                      std::function<void()> onTap) {
  AttachmentPill::Config c;
  c.audioIcon = playing ? AudioIcon::equalizer : AudioIcon::play;
  c.colour = playing ? ui::Theme::of(context).colors.primary : attachments_window::detailInk(context);
  // The duration is in milliseconds and the clock takes seconds: 65000 is passed on as 65.
  c.label = sketch_audio::formatClock(double(recording.dur) / 1000);
  c.onTap = std::move(onTap);
  return c;
}

CardSideMedia::CardSideMedia(QWidget* parent) : ui::View(parent) {}

void CardSideMedia::set(CardSideMediaInputs inputs, CardSideMediaCallbacks callbacks) {
  in_ = std::move(inputs);
  cb_ = std::move(callbacks);
  rebuildChips();
}

void CardSideMedia::rebuildChips() {
  // The old chips are deleted at once, so pointers taken from chips() earlier are not valid after
  // a rebuild.
  qDeleteAll(chips_);
  chips_.clear();
  const CardSide& side = in_.side;
  for (qsizetype i = 0; i < side.images.size(); ++i) {
    auto* thumb = new CardImageThumb(side.images[i], this);
    const QStringList images = side.images;
    thumb->onPressed = [this, images, i] { card_data::showImageLightbox(context(), images, int(i)); };
    // Entry keys carry a prefix for their kind, "i:" for an image and "r:" for a recording, so one
    // onOpenEntry callback can tell them apart.
    thumb->onLongPress = [this, key = QStringLiteral("i:") + side.images[i]] {
      if (cb_.onOpenEntry) cb_.onOpenEntry(key);
    };
    chips_.append(thumb);
  }
  for (const SketchRecording& rec : side.audio) {
    const bool active = in_.activeRecId && *in_.activeRecId == rec.id;
    AttachmentPill::Config c = card_side_media::recordingPill(this, rec, active, [this, rec] {
      if (cb_.onToggleAudio) cb_.onToggleAudio(rec);
    });
    c.onLongPress = [this, key = QStringLiteral("r:") + rec.id] {
      if (cb_.onOpenEntry) cb_.onOpenEntry(key);
    };
    if (cb_.onRemoveRecording) {
      c.onRemove = [this, rec] { cb_.onRemoveRecording(rec); };
      c.removeTooltip = QStringLiteral("Remove recording");
    }
    auto* pill = new AttachmentPill(std::move(c), this);
    pill->setAccessibleName(rec.title);
    chips_.append(pill);
  }
  // Each pill's tap handler holds its own copy of the whole list, so the viewer gets the entry
  // together with its neighbours.
  const QList<MediaEntry> entries = side.files.entries;
  for (const MediaEntry& entry : entries) {
    auto* pill = attachments_window::attachmentEntryPill(
        this, entry,
        [this, entry, entries] {
          attachments_window::openDocAttEntry(context(), entry, entries, in_.deckId);
        },
        false, 160,
        [this, key = attachments_window::attachmentEntryKey(entry)] {
          if (cb_.onOpenEntry) cb_.onOpenEntry(key);
        });
    pill->setParent(this);
    chips_.append(pill);
  }
  // Qt keeps a child hidden when it is added to a parent that is already visible, and setParent
  // hides a widget too, so each chip is shown explicitly.
  for (QWidget* chip : chips_) chip->show();
  requestLayout();
}

// Walks the chips left to right and returns the height they need; only with apply does it move
// them. Measuring and layout share this walk, so they agree on where runs break. An empty strip
// takes no height, not even the top gap.
double CardSideMedia::place(double width, bool apply) const {
  if (chips_.isEmpty()) return 0;
  double x = 0, y = kTopGap, runHeight = 0;
  for (QWidget* chip : chips_) {
    const QSize hint = chip->sizeHint();
    // With x > 0 a chip wider than the strip stays on its own run instead of leaving an empty one
    // above. At width 200, three 56-wide thumbnails end at 180; a fourth would end at 242, so it
    // starts a run at y = 4 + 42 + 6 = 52.
    if (x > 0 && x + hint.width() > width) {
      x = 0;
      y += runHeight + kSpacing;
      runHeight = 0;
    }
    if (apply) chip->setGeometry(int(x), int(y), hint.width(), hint.height());
    x += hint.width() + kSpacing;
    runHeight = std::max(runHeight, double(hint.height()));
  }
  return y + runHeight;
}

int CardSideMedia::heightForWidth(int width) const { return int(std::ceil(place(width, false))); }

void CardSideMedia::layoutChildren() { place(width(), true); }

// The strip is returned without a parent, so the caller has to give it one or own it. `inputs`
// runs once here and again at every refresh, so whatever it captures must stay valid as long as
// the strip does.
CardSideMedia* card_side_media::liveStrip(std::function<CardSideMediaInputs()> inputs,
                                          CardSideMediaCallbacks callbacks, Observable<int>& revision) {
  auto* strip = new CardSideMedia;
  const auto refresh = [strip, inputs = std::move(inputs), callbacks = std::move(callbacks)] {
    strip->set(inputs(), callbacks);
  };
  refresh();
  strip->keep(revision.listen([refresh](int) { refresh(); }));
  strip->keep(CardAudio::activeRecId.listen([refresh](const std::optional<QString>&) { refresh(); }));
  return strip;
}
