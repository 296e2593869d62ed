/*
 * Draws the controls of an audio player and connects them to an AudioPlayerController, which they
 * hold by reference and which must therefore outlive them. Input goes to the controller as seek,
 * play, pause or speed calls, and the display follows from listeners on its values, so changes
 * made elsewhere show up too. SeekBar has no controller: it turns pointer positions into seconds
 * for a callback, which PlayerTimeline points at the controller. PlayerTransport lays out the
 * speed pill, the skip buttons and the play button. Measuring and drawing of clock and speed texts
 * share one digit width, which keeps running times steady.
 */
#include "screens/panes/players/sketch_audio_views.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/playback_gate.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

// ---- icons and figures ----

namespace {

// The glyph of the icon set; none for the play arrow and the pin, which the face has only as outlines and
// which are drawn filled.
std::optional<char16_t> glyphOf(AudioIcon icon) {
  // There is no default label, so a compiler can warn when an icon is added to the enum without a
  // case here.
  switch (icon) {
    case AudioIcon::play:
      return std::nullopt;
    case AudioIcon::pause:
      return icons::pause;
    case AudioIcon::replay10:
      return icons::replay10;
    case AudioIcon::forward10:
      return icons::forward10;
    case AudioIcon::download:
      return icons::download;
    case AudioIcon::chevronDown:
      return icons::expandMore;
    case AudioIcon::chevronUp:
      return icons::expandLess;
    case AudioIcon::chevronRight:
      return icons::forward;
    case AudioIcon::close:
      return icons::close;
    case AudioIcon::pin:
      return icons::pin;
    case AudioIcon::pinFilled:
      return std::nullopt;
    case AudioIcon::equalizer:
      return icons::equalizer;
    case AudioIcon::stop:
      return icons::stop;
    case AudioIcon::openInNew:
      return icons::openInNew;
    case AudioIcon::textLines:
      return icons::textLines;
    case AudioIcon::moreVertical:
      return icons::moreVertical;
    case AudioIcon::history:
      return icons::history;
  }
  // Reached only by a value outside the enum, which paintIcon then draws as the play arrow.
  return std::nullopt;
}

// Measures all ten digits in the given font, as their widths may differ; a cell this wide holds
// each of them.
double digitAdvance(const QFontMetricsF& metrics) {
  double widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
  return widest;
}

// Shared by the code that measures and the code that paints.
QFont clockFont(const QWidget* w, double size) {
  const ui::TextStyle& label = ui::Theme::of(w).text.labelMedium;
  return label.fontAt(size, label.weight);
}

}  // namespace

namespace sketch_audio {

// A glyph wins, then the filled pin; whatever is left is drawn as the play arrow.
void paintIcon(QPainter& painter, AudioIcon icon, const QRectF& box, const QColor& color) {
  if (const std::optional<char16_t> glyph = glyphOf(icon)) return icons::paint(painter, *glyph, box, color);
  if (icon == AudioIcon::pinFilled) return icons::paintPinFilled(painter, box, color);
  QPainterPath arrow;
  arrow.moveTo(7, 4);
  arrow.lineTo(19, 12);
  arrow.lineTo(7, 20);
  arrow.closeSubpath();
  icons::paintPath(painter, arrow, box, color);
}

// Follows the same advances as drawTabular, and the two must change together. With digits 7 wide
// and a colon 3 wide, 1:05 measures 24.
double tabularWidth(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  const double digit = digitAdvance(metrics);
  double width = 0;
  for (const QChar c : text) width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
  return width;
}

// Uses the font already set on the painter, so callers set it first. Without a right or centre
// flag the text starts at the left edge.
void drawTabular(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align) {
  const QFontMetricsF metrics(painter.font());
  const double digit = digitAdvance(metrics);
  const double width = tabularWidth(painter.font(), text);
  double x = box.left();
  if (align & Qt::AlignRight) x = box.right() - width;
  if (align & Qt::AlignHCenter) x = box.center().x() - width / 2;
  // Centres the span from ascent to descent in the box: with height 24, ascent 12 and descent 4
  // the baseline is at 16 and the text covers 4 to 20.
  const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
  for (const QChar c : text) {
    const double advance = c.isDigit() ? digit : metrics.horizontalAdvance(c);
    // A narrow digit sits in the middle of its cell: one 5 wide in a cell of 7 starts 1 further
    // right.
    painter.drawText(QPointF(x + (advance - metrics.horizontalAdvance(c)) / 2, baseline), QString(c));
    x += advance;
  }
}

}  // namespace sketch_audio

// ---- seek bar ----

SeekBar::SeekBar(QWidget* parent) : View(parent) {
  auto* detector = new ui::GestureDetector(this);
  auto* drag = detector->add(std::make_unique<ui::HorizontalDragGestureRecognizer>());
  drag->startBehavior = ui::DragStartBehavior::Down;
  // Drag details carry global positions, which are mapped into the bar before they are used.
  drag->onStart = [this](const ui::DragStartDetails& d) { seekAt(mapFromGlobal(d.globalPosition).x()); };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) { seekAt(mapFromGlobal(d.globalPosition).x()); };
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  // A tap seeks on the press and again on the release, so onSeek must tolerate repeated calls with
  // the same target.
  tap->onTapDown = [this](const ui::PointerEvent& e) { seekAt(e.localPosition(this).x()); };
  tap->onTapUp = [this](const ui::PointerEvent& e) { seekAt(e.localPosition(this).x()); };
}

void SeekBar::setValues(double position, double duration) {
  // Stored before the early return below: going from 0 of 0 to 0 of 120 seconds leaves the
  // fraction at 0, yet targetAt needs the new duration.
  duration_ = duration;
  const double fraction =
      duration > 0 && std::isfinite(position) ? std::clamp(position / duration, 0.0, 1.0) : 0.0;
  // Repaints only when the played share changes.
  if (fraction == fraction_) return;
  fraction_ = fraction;
  update();
}

double SeekBar::targetAt(double x) const {
  // Written as a negated comparison so that a NaN duration is refused along with zero and negative
  // ones.
  if (!(duration_ > 0) || width() <= 0) return 0;
  // Halfway along a bar 300 wide, x 150 of a 120-second recording gives 60. A drag past either end
  // holds at 0 or the full duration.
  return std::clamp(x / width(), 0.0, 1.0) * duration_;
}

void SeekBar::seekAt(double x) {
  if (onSeek) onSeek(targetAt(x));
}

void SeekBar::paintEvent(QPaintEvent*) {
  // Counts repaints for paints().
  ++paints_;
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double cy = height() / 2.0;
  const double w = width();
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(theme.colors.onSurface, 0.16));
  p.drawRoundedRect(QRectF(0, cy - 1.5, w, 3), 1.5, 1.5);
  const double x = fraction_ * w;
  p.setBrush(theme.colors.primary);
  p.drawRoundedRect(QRectF(0, cy - 1.5, x, 3), 1.5, 1.5);
  const double knob = 6;
  // The knob's centre stays one radius from each end, so on a bar 200 wide it runs from 6 to 194,
  // while the played track and targetAt use the full width. The inner max keeps the clamp's bounds
  // in order on a bar narrower than 12, where clamping would otherwise be undefined.
  p.drawEllipse(QPointF(std::clamp(x, knob, std::max(knob, w - knob)), cy), knob, knob);
}

// ---- timeline ----

PlayerTimeline::PlayerTimeline(AudioPlayerController& controller, double fallbackDuration, QWidget* parent)
    : View(parent), controller_(controller), fallback_(fallbackDuration), seek_(new SeekBar(this)) {
  seek_->onSeek = [this](double seconds) { controller_.seek(seconds); };
  // Position and duration change independently, so each runs the same sync; the direct call after
  // them fills in the texts without waiting for a change.
  keep(controller.position.listen([this](const double&) { sync(); }));
  keep(controller.duration.listen([this](const double&) { sync(); }));
  sync();
}

// Shows at once, but only while the controller reports no positive duration of its own.
void PlayerTimeline::setFallbackDuration(double seconds) {
  fallback_ = seconds;
  sync();
}

void PlayerTimeline::sync() {
  // Until the controller knows its length the fallback stands in: 0 with a fallback of 95 shows
  // 1:35 as the total.
  const double duration = controller_.duration.value() > 0 ? controller_.duration.value() : fallback_;
  const double position = controller_.position.value();
  // The bar is updated before the text check, because it moves within a second: 12.1 and 12.3 both
  // read 0:12.
  seek_->setValues(position, duration);
  const QString elapsed = sketch_audio::formatClock(position);
  const QString total = sketch_audio::formatClock(duration);
  if (elapsed == elapsed_ && total == total_) return;
  // Compared with the old texts before they are replaced. Equal digit cells mean that 0:09 to 0:10
  // keeps its width, while 9:59 to 10:00 needs more room and a new layout.
  const bool wider = total.size() != total_.size() || elapsed.size() != elapsed_.size();
  elapsed_ = elapsed;
  total_ = total;
  if (wider) requestLayout();
  update();
}

// Each text gets its width plus a gap of 10 and the bar takes the rest: 300 with two texts of 24
// leaves 232. The font must match the one in paintEvent.
void PlayerTimeline::layoutChildren() {
  const QFont font = clockFont(this, 12);
  const double left = sketch_audio::tabularWidth(font, elapsed_) + 10;
  const double right = sketch_audio::tabularWidth(font, total_) + 10;
  seek_->setGeometry(QRectF(left, 0, std::max(0.0, width() - left - right), height()).toRect());
}

void PlayerTimeline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(clockFont(this, 12));
  p.setPen(ui::Theme::of(this).colors.onSurfaceVariant);
  // Both texts are drawn in the full row and pushed to opposite ends, where layoutChildren kept
  // the bar away.
  sketch_audio::drawTabular(p, QRectF(0, 0, width(), height()), elapsed_, Qt::AlignLeft);
  sketch_audio::drawTabular(p, QRectF(0, 0, width(), height()), total_, Qt::AlignRight);
}

// ---- play button ----

PlayButton::PlayButton(AudioPlayerController& controller, double size, QWidget* parent)
    : Button(Variant::Filled, {}, {}, parent), controller_(controller), size_(size) {
  setFixedSize(int(size), int(size));
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    sketch_audio::paintIcon(p, shownPlaying_ ? AudioIcon::pause : AudioIcon::play, box, ink);
  });
  // Set before the first sync, which then finds no change and starts no animation; the swap value
  // of 1 shows the glyph at full size from the start.
  shownPlaying_ = controller.playing.value();
  swap_.setValue(1);
  watch(swap_);
  keep(controller.playing.listen([this](const bool&) { sync(); }));
  // Recording can start or stop without any change in the player, yet it decides whether the
  // button is blocked.
  keep(PlaybackGate::recording.listen([this](const bool&) { sync(); }));
  sync();
}

// A player that is already running is not blocked, so it can still be paused during a recording.
bool PlayButton::blocked() const { return !controller_.playing.value() && PlaybackGate::recording.value(); }

void PlayButton::sync() {
  const bool playing = controller_.playing.value();
  setToolTip(blocked() ? QStringLiteral("Stop the recording to play")
             : playing ? QStringLiteral("Pause")
                       : QStringLiteral("Play"));
  setAccessibleName(toolTip());
  if (playing != shownPlaying_) {
    shownPlaying_ = playing;
    // Restarts from 0, so the new glyph grows from its smallest size even when the last swap is
    // still running.
    swap_.forward(0);
  }
  // Runs even when the glyph stays, because a change in blocked() alters the colours alone.
  update();
}

// A blocked button still takes taps, so that it can explain why nothing plays.
void PlayButton::activate() {
  if (blocked()) {
    sketch_audio::showPlaybackBlocked(this);
  } else if (controller_.playing.value()) {
    controller_.pause();
  } else {
    controller_.play();
  }
}

std::optional<ui::ButtonStyle> PlayButton::ownStyle() const {
  const auto& c = ui::Theme::of(this).colors;
  const bool dim = blocked();
  ui::ButtonStyle s;
  s.background = dim ? ui::withOpacity(c.onSurface, 0.12) : c.primary;
  s.foreground = dim ? ui::withOpacity(c.onSurface, 0.38) : c.onPrimary;
  s.stateLayer = dim ? 0 : 0.12;
  s.height = size_;
  // The glyph grows from 60 to 100 percent of half the button: for size 42 from 12.6 to 21.
  s.iconSize = size_ * 0.5 * (0.6 + 0.4 * swap_.value());
  // Padding takes up what the glyph leaves, 14.7 on each side at 12.6, so the disc keeps its width
  // during the animation.
  s.horizontalPadding = (size_ - s.iconSize) / 2;
  return s;
}

// ---- speed pill ----

SpeedPill::SpeedPill(AudioPlayerController& controller, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), controller_(controller) {
  // The label in tabular figures, so that the pill keeps its width from speed to speed.
  setIconPainter([this](QPainter& p, const QRectF&, const QColor& ink) {
    QFont font = clockFont(this, 13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(ink);
    // Ignores the icon box and centres the label in a band 28 high across the whole button; at
    // height 40 the band starts at 6.
    sketch_audio::drawTabular(p, QRectF(0, (height() - 28) / 2.0, width(), 28), label(), Qt::AlignHCenter);
  });
  setToolTip(QStringLiteral("Playback speed"));
  setAccessibleName(toolTip());
  // Labels can differ in length, so a new speed has to renew the size hint as well as the picture.
  keep(controller.speed.listen([this](const double&) {
    updateGeometry();
    update();
  }));
}

QString SpeedPill::label() const { return PlaybackSpeed::label(controller_.speed.value()); }

// Allows 10 on each side of the label and rounds up, so that no fraction of its width is lost.
QSize SpeedPill::sizeHint() const {
  const QFont font = clockFont(this, 13);
  return {int(std::ceil(sketch_audio::tabularWidth(font, label()) + 20)), 28};
}

// Steps from the controller's current speed, not from the preferred one, which may differ.
void SpeedPill::activate() {
  PlaybackSpeed::set(controller_, PlaybackSpeed::next(controller_.speed.value()));
}

std::optional<ui::ButtonStyle> SpeedPill::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& c = theme.colors;
  const bool highlighted = controller_.speed.value() != 1.0;
  ui::ButtonStyle s = theme.looks.playerPill.style();
  s.background = highlighted ? ui::withOpacity(c.primary, 0.16) : ui::withOpacity(c.onSurface, 0.08);
  s.overlay = ui::withOpacity(c.onSurface, 0.08);
  s.foreground = highlighted ? c.primary : c.onSurfaceVariant;
  // The pill stays centred when the button is taller: height 40 with a style height of 28 gives an
  // inset of 6 above and below. A lower button gets none.
  const double rim = std::max(0.0, (height() - s.height) / 2.0);
  s.inset = QMarginsF(0, rim, 0, rim);
  return s;
}

// ---- tool button ----

AudioToolButton::AudioToolButton(QString tooltip, AudioIcon icon, std::function<void()> onTap, bool active,
                                 double width, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent),
      icon_(icon),
      onTap_(std::move(onTap)),
      active_(active),
      width_(width) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setFixedSize(int(width), 40);
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
    // A set icon view takes the glyph's place, so nothing is painted beneath it.
    if (!iconView_) sketch_audio::paintIcon(p, icon_, box, ink);
  });
}

void AudioToolButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

void AudioToolButton::setIcon(AudioIcon icon) {
  icon_ = icon;
  update();
}

void AudioToolButton::setFlat(bool flat) {
  flat_ = flat;
  update();
}

void AudioToolButton::setIconView(QWidget* view) {
  // The view must not be null. As a child it is deleted along with the button, and mouse events
  // pass through it so that the button gets the clicks.
  iconView_ = view;
  view->setParent(this);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Size and place are worked out once here; a view whose size hint changes later is not centred
  // again.
  const QSize size = view->sizeHint();
  view->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
  // Reparenting hides a widget, so it has to be shown again.
  view->show();
  update();
}

// Screen readers use the accessible name, so it changes together with the tooltip.
void AudioToolButton::setTip(const QString& tooltip) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
}

void AudioToolButton::activate() {
  if (onTap_) onTap_();
}

std::optional<ui::ButtonStyle> AudioToolButton::ownStyle() const {
  const auto& c = ui::Theme::of(this).colors;
  ui::ButtonStyle s;
  // Active takes precedence over flat, so a flat button still shows its tint; flat and inactive
  // leaves the background unset.
  if (active_)
    s.background = ui::withOpacity(c.primary, 0.16);
  else if (!flat_)
    s.background = ui::withOpacity(c.onSurface, 0.06);
  s.disabledBackground = s.background;
  // Without an action there is no hover or press tint to suggest one.
  s.overlay = onTap_ ? ui::withOpacity(c.onSurface, 0.08) : QColor(Qt::transparent);
  s.foreground = active_ ? c.primary : c.onSurfaceVariant;
  s.radius = 12;
  s.iconSize = 20;
  // Centres the glyph of 20 at the button's own width: 40 leaves 10 on each side.
  s.horizontalPadding = (width_ - 20) / 2;
  return s;
}

// ---- transport row ----

PlayerTransport::PlayerTransport(AudioPlayerController& controller, bool compact, QWidget* trailing,
                                 QWidget* parent)
    : View(parent),
      controller_(controller),
      compact_(compact),
      speed_(new SpeedPill(controller, this)),
      back_(new AudioToolButton(
          QStringLiteral("Back 10 seconds"), AudioIcon::replay10, [this] { _skip(-10); }, false, 40, this)),
      play_(new PlayButton(controller, compact ? 34 : 42, this)),
      forward_(new AudioToolButton(
          QStringLiteral("Forward 10 seconds"), AudioIcon::forward10, [this] { _skip(10); }, false, 40,
          this)),
      trailing_(trailing) {
  back_->setFlat(true);
  forward_->setFlat(true);
  // The row becomes the parent and thus the owner of the trailing view.
  if (trailing_) trailing_->setParent(this);
}

void PlayerTransport::_skip(double seconds) {
  double target = controller_.position.value() + seconds;
  const double duration = controller_.duration.value();
  // With a known length of 120, skipping 10 from 115 stops at 120. While the length is unknown
  // only the lower end is held, so 5 back by 10 gives 0 but forward skips have no limit.
  if (duration > 0)
    target = std::clamp(target, 0.0, duration);
  else if (target < 0)
    target = 0;
  controller_.seek(target);
}

// The compact row is as high as its skip buttons, 40; the other leaves 3 above and below the play
// button of 42.
QSize PlayerTransport::sizeHint() const { return {320, compact_ ? 40 : 48}; }

void PlayerTransport::layoutChildren() {
  const double h = height();
  const double gap = compact_ ? 4 : 8;
  // Must match the size given to the play button in the constructor, which fixes it.
  const double playSize = compact_ ? 34 : 42;
  const double centreWidth = 40 + gap + playSize + gap + 40;
  // The middle group is centred on the row whatever stands at its sides, so play stays in the
  // middle. At width 320 it takes 40 + 8 + 42 + 8 + 40 = 138 and starts at 91.
  const double left = (width() - centreWidth) / 2;
  const auto place = [h](QWidget* w, double x, QSizeF size) {
    w->setGeometry(QRectF(x, (h - size.height()) / 2, size.width(), size.height()).toRect());
  };
  place(back_, left, {40, 40});
  place(play_, left + 40 + gap, {playSize, playSize});
  place(forward_, left + 40 + gap + playSize + gap, {40, 40});
  const QSize pill = speed_->sizeHint();
  // The pill shrinks rather than touch the back button: with the group at 91 it gets at most 87,
  // and never a negative width.
  place(speed_, 0, QSizeF(std::min<double>(pill.width(), std::max(0.0, left - 4)), pill.height()));
  if (trailing_) {
    // A plain holder of buttons has no size hint of its own, only the size it was fixed to.
    const QSize t = trailing_->sizeHint().isValid() ? trailing_->sizeHint() : trailing_->minimumSize();
    // The same limit on the right: 320 less the group's end at 229 and a gap of 4 leaves 87. The
    // view is then set against the right edge.
    const double w = std::min<double>(t.width(), std::max(0.0, width() - (left + centreWidth) - 4));
    place(trailing_, width() - w, QSizeF(w, t.height()));
  }
}

// ---- edited badge ----

EditedBadge::EditedBadge(QWidget* parent) : QWidget(parent) {
  // Clicks on the badge go to whatever lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QStringLiteral("Edited"));
}

// Leaves 7 on each side of the word; the font must be the one paintEvent uses.
QSize EditedBadge::sizeHint() const {
  QFont font = ui::Theme::of(this).text.labelSmall.font();
  return {int(std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Edited")) + 14)), 18};
}

void EditedBadge::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pill keeps its height of 18 and is centred when a layout makes the badge taller; the
  // radius of 9 rounds its ends fully.
  const QRectF pill(0, (height() - 18) / 2.0, width(), 18);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(theme.colors.primary, 0.12));
  p.drawRoundedRect(pill, 9, 9);
  p.setFont(theme.text.labelSmall.font());
  p.setPen(theme.colors.primary);
  p.drawText(pill, Qt::AlignCenter, QStringLiteral("Edited"));
}
