// GCC 12 warns, wrongly, that copying an empty std::optional<QString> reads
// the unset string (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "main/update_banner.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>

#include "base/service_resets.h"
#include "base/uncaught.h"
#include "platform/app_env_io.h"
#include "platform/kv_io.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace update_banner {

// Names the update together with its stage, and a dismissal is stored under this name. If "42" is
// dismissed while it downloads, the key changes to "42#ready" once the download is ready and the
// banner returns. Failed and interrupted share "#paused", so moving between those two does not
// bring it back.
std::optional<QString> stageKey(const std::optional<UpdateInfo>& available,
                                const std::optional<UpdateDownload>& download) {
  if (!available) return std::nullopt;
  if (!download) return available->version;
  switch (download->stage) {
    case UpdateStage::ready:
      return available->version + QStringLiteral("#ready");
    case UpdateStage::failed:
    case UpdateStage::interrupted:
      return available->version + QStringLiteral("#paused");
    case UpdateStage::downloading:
      break;
  }
  return available->version;
}

}  // namespace update_banner

// ---- the banner ----

namespace {

ui::TextStyle titleStyle(const ui::Theme& theme) {
  ui::TextStyle style = theme.text.bodyMedium;
  style.pixelSize = 15;
  style.weight = 600;
  style.lineHeight = 1.3;
  return style;
}

ui::TextStyle bodyStyle(const ui::Theme& theme) {
  ui::TextStyle style = theme.text.bodyMedium;
  style.pixelSize = 13;
  style.lineHeight = 1.4;
  return style;
}

// Lays text out in lines of width, each style.lineHeight × size tall; the
// height of the paragraph.
double layOut(QTextLayout& layout, const ui::TextStyle& style, double width) {
  const double lineHeight = style.pixelSize * style.lineHeight;
  double y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    // Centres the natural line in its slot; the offset turns negative when the font is taller than
    // the slot.
    line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
    y += lineHeight;
  }
  layout.endLayout();
  return y;
}

// Runs the same layout as paintParagraph(), so a box measured here fits the text drawn later,
// provided style and width are the same.
double paragraphHeight(const QString& text, const ui::TextStyle& style, double width) {
  QTextLayout layout(text, style.font());
  return layOut(layout, style, width);
}

void paintParagraph(QPainter& p, const QString& text, const ui::TextStyle& style, QRectF box, QColor color) {
  QTextLayout layout(text, style.font());
  layOut(layout, style, box.width());
  p.setPen(color);
  layout.draw(&p, box.topLeft());
}

enum class Glyph { rocket, install, error };

// The banner's icons on a 20 px grid, stroked in color.
void paintGlyph(QPainter& p, Glyph glyph, QRectF box, QColor color) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 20, box.height() / 20);
  // The pen width is in grid units and scales with the box; it is 1.6 px when the box is 20 px
  // wide.
  p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  switch (glyph) {
    case Glyph::rocket:
      path.moveTo(10, 2);
      path.cubicTo(13.6, 5, 13.6, 10, 12.5, 13);
      path.lineTo(7.5, 13);
      path.cubicTo(6.4, 10, 6.4, 5, 10, 2);
      // Draws the two halves as mirror images: the fin starts at x = 7.3 for side -1 and at 12.7
      // for side 1.
      for (const double side : {-1.0, 1.0}) {
        path.moveTo(10 + side * 2.7, 9.5);  // a fin
        path.lineTo(10 + side * 5, 12.5);
        path.lineTo(10 + side * 5, 15);
        path.lineTo(10 + side * 2.4, 13.4);
        path.moveTo(10 + side, 15.5);  // a flame
        path.lineTo(10 + side, 17.5);
      }
      path.addEllipse(QPointF(10, 7.8), 1.3, 1.3);
      break;
    case Glyph::install:
      path.moveTo(10, 3);
      path.lineTo(10, 12.5);
      path.moveTo(6.2, 8.8);
      path.lineTo(10, 12.5);
      path.lineTo(13.8, 8.8);
      path.moveTo(3, 12);
      path.lineTo(3, 17);
      path.lineTo(17, 17);
      path.lineTo(17, 12);
      break;
    case Glyph::error:
      path.addEllipse(QPointF(10, 10), 8.2, 8.2);
      path.moveTo(10, 5.8);
      path.lineTo(10, 11);
      path.moveTo(10, 14);
      // A line of 0.1 units with round caps shows as the dot of the exclamation mark.
      path.lineTo(10, 14.1);
      break;
  }
  p.drawPath(path);
  p.restore();
}

constexpr int kIcon = 40;
constexpr int kGlyph = 20;
constexpr int kIconGap = 14;
constexpr int kActionGap = 8;
constexpr int kTitleGap = 4;
constexpr int kProgressGap = 12;
constexpr int kProgressHeight = 6;
constexpr double kRadius = 24;

}  // namespace

// The banner's rectangles at one width, in its own coordinates. Measuring, placing and painting
// all take them from layoutFor(), which keeps them in step. Rectangles of hidden parts are filled
// in too, so visibility has to be decided from the state.
struct UpdateBanner::Geometry {
  QRectF icon;
  QRectF title;
  QRectF body;
  QRectF progress;
  QRect later;
  QRect updateNow;
  int height = 0;
};

UpdateBanner::UpdateBanner(State state, std::function<void()> onDismiss, QWidget* parent)
    : View(parent),
      state_(std::move(state)),
      onDismiss_(std::move(onDismiss)),
      later_(new ui::Button(ui::Button::Variant::Text, QStringLiteral("Later"), {}, this)),
      updateNow_(new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Update now"), {}, this)),
      progress_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this)) {
  later_->onPressed = [this] {
    if (onDismiss_) onDismiss_();
  };
  // Launched without waiting; the host follows progress and errors through the service's
  // observables.
  updateNow_->onPressed = [] { uncaught::launch(UpdateService::applyNow()); };
  progress_->setLinearStyle(kProgressHeight, ui::withOpacity(ui::Theme::of(this).colors.primary, 0.12));
  sync();
}

void UpdateBanner::setState(State state) {
  // The host calls this whenever one of its observables fires, often with nothing new for the
  // banner; an equal state costs no layout.
  if (state == state_) return;
  state_ = std::move(state);
  sync();
}

// The progress bar takes the place of the two buttons while installing. That changes the height as
// well as the picture, so both a layout and a repaint are requested.
void UpdateBanner::sync() {
  later_->setVisible(!state_.installing);
  updateNow_->setVisible(!state_.installing);
  progress_->setVisible(state_.installing);
  requestLayout();
  update();
}

QString UpdateBanner::title() const {
  return state_.installing ? QStringLiteral("Installing update\u2026") : QStringLiteral("Update available");
}

// Installing comes before an error, and an error before the release text. A version without a
// label just loses the "Released" sentence.
QString UpdateBanner::body() const {
  if (state_.installing)
    return QStringLiteral("Marrowleaf closes for a moment and comes back where you are.");
  // Relies on showsError() being true only when an error is set.
  if (showsError()) return *state_.error;
  const std::optional<QString> label = update_banner::releaseLabel(state_.update.version);
  const QString released = label ? QStringLiteral("Released ") + *label + QStringLiteral(". ") : QString();
  return released + QStringLiteral("Updating takes a moment and reopens right where you left off.");
}

// Computes one of two arrangements: from kRowWidth upwards the buttons stand to the right of the
// text, below that they go underneath. Nothing is cached, so the result always matches the current
// state, theme and button sizes.
UpdateBanner::Geometry UpdateBanner::layoutFor(int width) const {
  const ui::Theme& theme = ui::Theme::of(this);
  const bool actions = !state_.installing;
  const QSize laterSize = later_->sizeHint();
  const QSize updateSize = updateNow_->sizeHint();
  const int actionsWidth = actions ? laterSize.width() + kActionGap + updateSize.width() : 0;
  const int actionsHeight = actions ? std::max(laterSize.height(), updateSize.height()) : 0;
  const bool row = width >= kRowWidth;

  // Padding: left, top, right, bottom.
  const QMargins pad = row ? QMargins(16, 14, 14, 14) : QMargins(16, 16, 12, 8);
  // In a row 600 wide with buttons taking 200, the text gets 600 - 16 - 14 - 40 - 14 = 516, less
  // 20 + 200, which is 296. Stacked at 360 it gets 360 - 16 - 12 - 40 - 14 = 278, less 4, which is
  // 274.
  double textWidth = width - pad.left() - pad.right() - kIcon - kIconGap;
  if (row && actions) textWidth -= 20 + actionsWidth;
  // Together with the right padding of 12 this keeps the text 16 px from the edge, as on the left.
  if (!row) textWidth -= 4;
  textWidth = std::max(1.0, textWidth);

  const double titleHeight = paragraphHeight(title(), titleStyle(theme), textWidth);
  const double bodyHeight = paragraphHeight(body(), bodyStyle(theme), textWidth);
  double textHeight = titleHeight + kTitleGap + bodyHeight;
  if (state_.installing) textHeight += kProgressGap + kProgressHeight;
  // The tallest part sets the height of the line and the others are centred in it. Stacked buttons
  // do not count, as they get space of their own below.
  const double lineHeight = std::max({double(kIcon), textHeight, row ? double(actionsHeight) : 0.0});

  Geometry g;
  const double top = pad.top();
  g.icon = QRectF(pad.left(), top + (lineHeight - kIcon) / 2, kIcon, kIcon);
  const double textLeft = pad.left() + kIcon + kIconGap;
  const double textTop = top + (lineHeight - textHeight) / 2;
  g.title = QRectF(textLeft, textTop, textWidth, titleHeight);
  g.body = QRectF(textLeft, g.title.bottom() + kTitleGap, textWidth, bodyHeight);
  g.progress = QRectF(textLeft, g.body.bottom() + kProgressGap, textWidth, kProgressHeight);

  double bottom = top + lineHeight;
  int actionsTop = int(std::round(top + (lineHeight - actionsHeight) / 2));
  if (!row && actions) {
    // Stacked buttons start below the text line and push the bottom edge down.
    actionsTop = int(std::round(bottom + kActionGap));
    bottom = actionsTop + actionsHeight;
  }
  const int actionsLeft = width - pad.right() - actionsWidth;
  g.later = QRect(actionsLeft, actionsTop, laterSize.width(), actionsHeight);
  // QRect::right() is the last pixel inside, hence the + 1: a button at 100 that is 60 wide has
  // right() 159, and the next one starts at 168.
  g.updateNow = QRect(g.later.right() + 1 + kActionGap, actionsTop, updateSize.width(), actionsHeight);
  // Rounded up, because fractional line heights would otherwise lose part of the last pixel row.
  g.height = int(std::ceil(bottom + pad.bottom()));
  return g;
}

int UpdateBanner::heightForWidth(int width) const { return layoutFor(width).height; }

void UpdateBanner::layoutChildren() {
  const Geometry g = layoutFor(width());
  later_->setGeometry(g.later);
  updateNow_->setGeometry(g.updateNow);
  // Widgets need whole pixels, while the text above the bar has fractional heights.
  progress_->setGeometry(int(std::round(g.progress.x())), int(std::round(g.progress.y())),
                         int(std::round(g.progress.width())), kProgressHeight);
}

void UpdateBanner::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& c = theme.colors;
  const Geometry g = layoutFor(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  // The roles have no high surface container; the panel falls back to surface.
  QPainterPath panel;
  // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget.
  panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(panel, c.surface);
  p.setPen(QPen(ui::withOpacity(c.primary, 0.22), 1));
  p.drawPath(panel);
  p.setClipPath(panel);

  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(c.primary, 0.12));
  p.drawEllipse(g.icon);
  // Same precedence as body(), so the icon and the text agree.
  const Glyph glyph = state_.installing ? Glyph::install : showsError() ? Glyph::error : Glyph::rocket;
  const QRectF glyphBox(g.icon.center() - QPointF(kGlyph / 2.0, kGlyph / 2.0), QSizeF(kGlyph, kGlyph));
  paintGlyph(p, glyph, glyphBox, c.primary);

  paintParagraph(p, title(), titleStyle(theme), g.title, c.onSurface);
  const QColor bodyColor = ui::variantInk(c);
  paintParagraph(p, body(), bodyStyle(theme), g.body, bodyColor);
}

// ---- the host ----

bool UpdateBannerHost::_started = false;

// One banner in the switch: its slide-and-fade animation.
struct UpdateBannerHost::Slot {
  // Owned by the slot. When the host goes, its slots are destroyed before Qt deletes the remaining
  // children, so the banner is deleted once.
  UpdateBanner* banner;
  QGraphicsOpacityEffect* fade;
  std::unique_ptr<ui::AnimationController> controller;
  std::unique_ptr<ui::CurvedAnimation> curve;
  // Declared last and so destroyed first among the members: the listeners end before the
  // controller that they listen to.
  std::vector<Subscription> subscriptions;

  ~Slot() { delete banner; }
};

namespace {

// The restore waits for the check to finish, whereas the constructor launches the two side by
// side.
QCoro::Task<> checkOnForeground() {
  co_await UpdateService::checkThrottled();
  co_await UpdateService::restoreDownload();
}

}  // namespace

UpdateBannerHost::UpdateBannerHost(QWidget* parent) : View(parent) {
  // exchange() returns the previous value, so the first host in the process starts the service and
  // later ones only listen.
  if (!std::exchange(_started, true)) {
    uncaught::launch(UpdateService::checkNow());
    uncaught::launch(UpdateService::restoreDownload());
    UpdateService::startWatching();
    // Captures nothing of the host, so the callback may outlive it.
    AppEnv::onForeground([] { uncaught::launch(checkOnForeground()); });
  }
  keep(UpdateService::available.listen([this](const auto&) { rebuild(); }));
  keep(UpdateService::download.listen([this](const auto&) { rebuild(); }));
  keep(UpdateService::installing.listen([this](const auto&) { rebuild(); }));
  keep(UpdateService::lastError.listen([this](const auto&) { rebuild(); }));
  // Each step of the height animation needs a layout, because the mask is set there.
  keep(resize_.listen([this] { requestLayout(); }));
  // Picks up an update that was known before the listeners were attached.
  rebuild();
}

// Defined here because Slot is a complete type only in this file, and destroying the slots needs
// it.
UpdateBannerHost::~UpdateBannerHost() = default;

std::optional<UpdateBanner::State> UpdateBannerHost::shownState() {
  const auto& available = UpdateService::available.value();
  if (!available) return std::nullopt;
  const auto download = UpdateService::currentDownload();
  const bool installing = UpdateService::installing.value();
  const auto& error = UpdateService::lastError.value();
  const bool dismissed =
      update_banner::stageKey(available, download) == KV::get(update_banner::kDismissedKey);
  // A running installation or an error shows the banner even if this stage was dismissed.
  if (!installing && !error && dismissed) return std::nullopt;
  return UpdateBanner::State{*available, download, installing, error};
}

UpdateBanner* UpdateBannerHost::banner() const { return arriving_ ? arriving_->banner : nullptr; }

int UpdateBannerHost::leavingCount() const { return int(leaving_.size()); }

void UpdateBannerHost::dismiss() {
  // Cleared first: while an error is set, shownState() ignores the dismissal and the banner would
  // stay.
  UpdateService::lastError.set(std::nullopt);
  const auto key =
      update_banner::stageKey(UpdateService::available.value(), UpdateService::currentDownload());
  if (key)
    KV::set(update_banner::kDismissedKey, *key);
  else
    KV::remove(update_banner::kDismissedKey);
  // No listener here watches the stored key, so the change has to be applied by hand.
  rebuild();
}

// Compares what should show with what does: a banner in place is updated, a missing one is created
// and slides in, and one no longer wanted slides out. Banners on their way out are left alone, so
// a new one can arrive while an old one is still leaving.
void UpdateBannerHost::rebuild() {
  const std::optional<UpdateBanner::State> state = shownState();
  if (state && arriving_) {
    arriving_->banner->setState(*state);
  } else if (state) {
    auto slot = std::make_unique<Slot>();
    slot->banner = new UpdateBanner(
        *state, [this] { dismiss(); }, this);
    slot->fade = new QGraphicsOpacityEffect(slot->banner);
    // The banner takes ownership of the effect, so the slot's pointer is for use only.
    slot->banner->setGraphicsEffect(slot->fade);
    slot->controller = std::make_unique<ui::AnimationController>(kSwitchMs);
    slot->curve = std::make_unique<ui::CurvedAnimation>(*slot->controller, ui::curves::easeOutCubic,
                                                        ui::curves::easeInCubic);
    // layoutChildren() turns the curve's value into position and opacity, so each step asks for a
    // layout.
    slot->subscriptions.push_back(slot->controller->listen([this] { requestLayout(); }));
    slot->subscriptions.push_back(slot->controller->listenStatus([this](ui::AnimationStatus status) {
      if (status == ui::AnimationStatus::Dismissed) dropLeft();
    }));
    slot->controller->forward();
    slot->banner->show();
    arriving_ = std::move(slot);
  } else if (arriving_) {
    // The slot is kept until the way back is finished. It cannot be deleted here, since this call
    // may come from the banner's own "Later" button.
    arriving_->controller->reverse();
    leaving_.push_back(std::move(arriving_));
  }
  // A leaving banner keeps the host visible, or its exit would be cut off.
  setVisible(arriving_ || !leaving_.empty());
  requestLayout();
}

void UpdateBannerHost::dropLeft() {
  // Later, not inside the animation's own notification.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Destroying a slot destroys its controller, which must not happen while that controller
        // is notifying. The queued call is tied to the host, so Qt drops it if the host is gone.
        // Several finished slots may go at once, and a later call then finds nothing to remove.
        std::erase_if(leaving_,
                      [](const std::unique_ptr<Slot>& slot) { return slot->controller->isDismissed(); });
        setVisible(arriving_ || !leaving_.empty());
        requestLayout();
      },
      Qt::QueuedConnection);
}

// The tallest banner counts, leaving ones included, so neither is clipped during a change. A
// banner 96 px high gives 10 + 96 + 4 = 110, and no banner gives 0.
int UpdateBannerHost::contentHeight() const {
  // Leaves 12 px free on both sides: a host 360 wide gives 336, unless kMaxWidth is smaller.
  const int panelWidth = std::min(kMaxWidth, width() - 24);
  int height = 0;
  const auto measure = [&](const Slot& slot) {
    height = std::max(height, slot.banner->heightForWidth(panelWidth));
  };
  if (arriving_) measure(*arriving_);
  for (const auto& slot : leaving_) measure(*slot);
  // The frame's padding: 10 px above, 4 px below.
  return height > 0 ? 10 + height + 4 : 0;
}

double UpdateBannerHost::shownHeight() const {
  // Halfway from 0 to 110 this is 55.
  return heightFrom_ + (heightTo_ - heightFrom_) * resize_.value();
}

void UpdateBannerHost::layoutChildren() {
  const double target = contentHeight();
  if (target != heightTo_) {
    // Has to come before the next two lines, as shownHeight() reads the old target and the old
    // progress. A change in mid-animation then goes on from the height on screen: at 55 on the way
    // to 110, a new target of 0 starts from 55.
    heightFrom_ = shownHeight();
    heightTo_ = target;
    resize_.forward(0);
  }
  const int panelWidth = std::min(kMaxWidth, width() - 24);
  const int left = (width() - panelWidth) / 2;
  const auto place = [&](Slot& slot) {
    const int height = slot.banner->heightForWidth(panelWidth);
    // For a height of 100, the top edge is at -110 when t is 0, at -50 when t is 0.5 and at 10
    // when t is 1. At the start the bottom edge is at -10, so the banner is fully out of sight.
    const double t = slot.curve->value();
    // Slides from 1.2 of its own height above its place while fading in.
    slot.banner->setGeometry(left, int(std::round(10 - 1.2 * height * (1 - t))), panelWidth, height);
    slot.fade->setOpacity(t);
  };
  for (auto& slot : leaving_) place(*slot);
  if (arriving_) place(*arriving_);
  // Resizing clips what lies beyond the animated height; the rest of the
  // window stays free for input.
  setMask(QRegion(0, 0, width(), std::max(1, int(std::ceil(shownHeight())))));
  // The host paints the shadows, and they have to follow the banners that just moved.
  update();
}

void UpdateBannerHost::paintEvent(QPaintEvent*) {
  // The panel's elevation: a soft shadow a few pixels below each banner.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A theme without a valid shadow colour falls back to black.
  const QColor shadow =
      ui::Theme::of(this).colors.shadow.isValid() ? ui::Theme::of(this).colors.shadow : Qt::black;
  const auto paintShadow = [&](const Slot& slot) {
    const QRectF r = QRectF(slot.banner->geometry()).translated(0, 3);
    // The opacity effect covers only the banner itself, so the shadow painted here has to fade by
    // the same value.
    const double opacity = slot.curve->value();
    // Six nested shapes overlap. The outermost ring gets one layer of 0.035 and the innermost six,
    // about 0.19 together, which gives a soft edge.
    for (int i = 6; i >= 1; --i) {
      p.setBrush(ui::withOpacity(shadow, 0.035 * opacity));
      p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i), kRadius + i, kRadius + i);
    }
  };
  for (const auto& slot : leaving_) paintShadow(*slot);
  if (arriving_) paintShadow(*arriving_);
}

// Makes the next host run the service's start-up calls again.
void UpdateBannerHost::resetForTests() { _started = false; }

namespace {
// Exists for its initialiser, which registers the reset when the program loads; the value itself
// is not read.
[[maybe_unused]] const bool joinedUpdateBannerHostResets =
    ServiceResets::join("UpdateBannerHost", &UpdateBannerHost::resetForTests);
}  // namespace
