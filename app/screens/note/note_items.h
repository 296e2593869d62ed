#pragma once
// The views drawn over a note body's reserved lines: the frame of an inline
// image, the corner handle that resizes the selected one, the chip of a
// pinned recording or attachment, and the bar that shows where a moved item
// lands. They report gestures; the note screen decides what they do.
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/panes/attachments/locate_pulse.h"
#include "ui/animation.h"
#include "ui/icons.h"
#include "ui/view.h"

// Press, hold and drag of an item over the body: a tap, a long press that
// may move on, or a vertical drag.
class NoteItemGestures {
 public:
  static constexpr qint64 kLongPressMs = 500;
  static constexpr double kSlop = 6;

  std::function<void()> onTap;
  // A hold began; the item moves with the pointer from now on.
  std::function<void()> onHoldStart;
  // A drag began before any hold; true when it moves the item, false when it scrolls the body.
  std::function<bool()> onDragStart;
  // The pointer's vertical distance from the press, while the item moves.
  std::function<void(double dy)> onMove;
  // The body scrolls by a vertical movement of the pointer.
  std::function<void(double delta)> onScroll;
  std::function<void(double dy)> onMoveEnd;
  std::function<void()> onCancel;

  NoteItemGestures();
  void press(QPointF global);
  void move(QPointF global);
  void release();
  void cancel();
  bool moving() const { return mode_ == Mode::moving; }
  QPointF lastGlobal() const { return last_; }

 private:
  enum class Mode { idle, pressed, moving, scrolling };
  Mode mode_ = Mode::idle;
  QPointF origin_;
  QPointF last_;
  Timer hold_;
};

class NoteImageFrame : public ui::View {
 public:
  NoteImageFrame(QString mediaId, QWidget* parent = nullptr);

  const QString& mediaId() const { return mediaId_; }
  void setLook(bool selected, bool moving);
  bool isSelected() const { return selected_; }
  bool hasPicture() const;
  NoteItemGestures gestures;
  LocatePulse pulse{this};
  // Asked for the picture while none is held; the caller loads it.
  std::function<void()> onNeedPicture;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString mediaId_;
  bool selected_ = false;
  bool moving_ = false;
};

// The round handle at the lower right corner of the selected image. A drag
// is cancelled by Escape, by the window losing the pointer or by the handle
// going away while it is held.
class NoteResizeHandle : public ui::View {
 public:
  static constexpr int kArea = 56;
  explicit NoteResizeHandle(QWidget* parent = nullptr);

  std::function<void()> onStart;
  std::function<void(double delta)> onUpdate;
  std::function<void()> onEnd;
  std::function<void()> onCancel;
  bool active() const { return pressed_.has_value(); }
  void cancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<QPointF> pressed_;
};

// A pinned item's chip: an icon, its title and, for a recording, a time. Its shadow is a sibling beneath
// it, reaching past its rectangle, so clicks and layout keep to the chip itself.
class NotePinChip : public ui::View {
 public:
  enum class Glyph { icon, mic, recordDot, pause };
  // How far the shadow reaches past the chip's rectangle on every side.
  static constexpr int kShadowReach = 5;
  NotePinChip(QString pinId, QWidget* parent = nullptr);
  ~NotePinChip() override;

  const QString& pinId() const { return pinId_; }
  void setContent(Glyph glyph, char16_t icon, QString title, QString time, bool live, bool dragged,
                  double maxTitleWidth);
  const QString& title() const { return title_; }
  const QString& time() const { return time_; }
  // The width the content needs.
  int preferredWidth() const;
  // The fill's opacity and the height above the page: 92 % and 1.5 at rest, 100 % and 5 while dragged,
  // moving between the two over 200 ms.
  double fillOpacity() const { return 0.92 + 0.08 * raise_.value(); }
  double elevation() const { return 1.5 + 3.5 * raise_.value(); }
  NoteItemGestures gestures;
  LocatePulse pulse{this};
  // The widget that paints the shadow; none while the chip has no parent.
  QWidget* shadow() const { return shadow_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString pinId_;
  Glyph glyph_ = Glyph::icon;
  char16_t icon_ = icons::file;
  QString title_;
  QString time_;
  bool live_ = false;
  bool dragged_ = false;
  double maxTitleWidth_ = 200;
  ui::AnimationController raise_{200};
  class Shadow;
  void followShadow();
  QRectF fillBox() const { return QRectF(rect()).adjusted(1, 1, -1, -1); }
  QPointer<QWidget> shadow_;  // a sibling: the parent may delete it first
};

// Where a moved item lands: a thin bar in the primary colour.
class NoteDropBar : public QWidget {
 public:
  explicit NoteDropBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A small turning arc: work going on, such as an audio file being imported.
class NoteBusySpinner : public ui::View {
 public:
  explicit NoteBusySpinner(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ui::AnimationController turn_{900};
};
