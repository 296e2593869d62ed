/*
 * Builds the small buttons shown on attachment entries and asks an installed picker for a document
 * to link to. The functions at the end turn an entry or a pin state into configured buttons
 * without a parent, so the caller has to place them in one. The buttons look up the theme whenever
 * their style is requested, but an entry's icon, mark colour and label are fixed when its pill is
 * made. The pill's size hint, style and child layout repeat the same paddings and gaps, so a
 * change in one has to be made in the others. The picker is shared by the whole process, and until
 * one is set, picking gives no link.
 */
#include "screens/panes/attachments/attachment_controls.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

#include "kit/glass_buttons.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"
#include "ui/view.h"

namespace {

const QColor kPdfRed(0xE5, 0x53, 0x4B);

// The close mark of a pill; its touch area reaches 4 px around it.
class PillRemove : public ui::Button {
 public:
  PillRemove(const QString& tooltip, std::function<void()> onTap, QWidget* parent)
      : Button(Variant::Text, {}, {}, parent) {
    setToolTip(tooltip);
    onPressed = std::move(onTap);
    setFocusPolicy(Qt::NoFocus);
    setIconPainter(
        [](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icons::close, box, ink); });
  }

 protected:
  // The mark at 60 % of its box, muted, with no press layer: the pill around it shows the press.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    // Sizes follow the geometry the pill has given this mark: at 20 px the icon is 12 px with 4 px
    // on either side, which fills the width exactly.
    ui::ButtonStyle s;
    s.foreground = ui::withOpacity(ui::Theme::of(this).colors.onSurface, 0.6);
    s.overlay = Qt::transparent;
    s.height = height();
    s.iconSize = 0.6 * width();
    s.horizontalPadding = 0.2 * width();
    return s;
  }
};

// Two views side by side, 6 px apart: the locate and the pin button.
class ButtonRow : public ui::View {
 public:
  explicit ButtonRow(std::vector<QWidget*> buttons) : buttons_(std::move(buttons)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Reparenting hands the buttons to Qt's child ownership, so the plain pointers in buttons_ are
    // for layout only and are not deleted here.
    for (QWidget* b : buttons_) b->setParent(this);
  }
  QSize sizeHint() const override {
    int w = 0;
    for (QWidget* b : buttons_) w += b->sizeHint().width();
    // There is one gap fewer than there are buttons: two hints of 40 px give 40 + 6 + 40 = 86.
    return {w + 6 * int(buttons_.size() - 1), 40};
  }

 protected:
  void layoutChildren() override {
    int x = 0;
    for (QWidget* b : buttons_) {
      const QSize hint = b->sizeHint();
      // Each button keeps its hinted size and is centred vertically, so a row taller than 40 px
      // does not stretch it.
      b->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
      x += hint.width() + 6;
    }
  }

 private:
  std::vector<QWidget*> buttons_;
};

// The flip button: a swap icon and the side the entry is on.
class FlipButton : public ui::Button {
 public:
  FlipButton(bool onBack, std::function<void()> onTap)
      : Button(Variant::Text, onBack ? QStringLiteral("Card Back") : QStringLiteral("Card Front")),
        onBack_(onBack) {
    // The tooltip names the destination while the label names the present side: with onBack true
    // they read "Move to the card front" and "Card Back".
    setToolTip(QStringLiteral("Move to the card ") +
               (onBack ? QStringLiteral("front") : QStringLiteral("back")));
    onPressed = std::move(onTap);
    setIconPainter([](QPainter& p, const QRectF& box, const QColor& ink) {
      icons::paint(p, icons::swapHorizontal, box, ink);
    });
  }
  // A fixed width, so the front and back labels take the same room and a flip does not shift the
  // neighbours.
  QSize sizeHint() const override { return {104, 40}; }
  QString label() const { return text(); }

 protected:
  std::optional<ui::ButtonStyle> ownStyle() const override {
    const ui::Theme& theme = ui::Theme::of(this);
    ui::ButtonStyle s;
    s.background = ui::withOpacity(theme.colors.onSurface, 0.06);
    s.overlay = ui::withOpacity(theme.colors.onSurface, 0.06);
    s.foreground = theme.colors.onSurface;
    s.label = glass_buttons::textOf(ui::fontOf(this, 12, 600));
    s.radius = 10;
    s.iconSize = 17;
    s.iconGap = 4;
    return s;
  }

 private:
  bool onBack_;
};

// The static is built on first use, so installing a picker does not depend on the order in which
// globals are initialised. It holds an empty function until then.
attachments_window::DocLinkPicker& linkPicker() {
  static attachments_window::DocLinkPicker picker;
  return picker;
}

}  // namespace

// ---- the tool button ----

AttachmentToolButton::AttachmentToolButton(char16_t icon, QString tooltip, std::function<void()> onTap,
                                           bool active, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon), active_(active) {
  setToolTip(tooltip);
  onPressed = std::move(onTap);
  // Tests the member, not the parameter: onTap was moved from on the line above and its state can
  // no longer be relied on.
  setEnabled(bool(onPressed));
  setIconPainter(
      [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon_, box, ink); });
}

std::optional<ui::ButtonStyle> AttachmentToolButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const QColor ink = active_ ? theme.colors.primary : theme.colors.onSurface;
  // Starts from the theme's toolbar look and replaces only the inks, plus the background while
  // active, so the remaining metrics stay those of other toolbar icons.
  ui::ButtonStyle s = theme.looks.toolbarIcon.style();
  if (active_) s.background = ui::withOpacity(ink, 0.12);
  s.foreground = ink;
  s.disabledForeground = ui::withOpacity(ink, 0.38);
  return s;
}

// ---- the pill ----

AttachmentPill::AttachmentPill(Config config, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), config_(std::move(config)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Needs config_ filled first, which the initialiser list has done. The text is set once here, so
  // a new label needs a new pill.
  setText(shownLabel());
  // The ink handed in is ignored because the mark keeps its entry's colour. A 20 px mark gets a
  // full disc at 16 % opacity and a centred icon of 0.58 * 20 = 11.6 px; an audio icon wins over
  // the plain one.
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor&) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(config_.colour, 0.16));
    p.drawEllipse(box);
    const double icon = 0.58 * box.width();
    const QRectF iconBox(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
    if (config_.audioIcon)
      sketch_audio::paintIcon(p, *config_.audioIcon, iconBox, config_.colour);
    else
      icons::paint(p, config_.icon, iconBox, config_.colour);
  });
  // Copied, not moved, so that config() still returns the complete configuration.
  onPressed = config_.onTap;
  if (config_.onLongPress) {
    // The detector is a child of the pill and is deleted with it, so the handler's captured this
    // stays valid for as long as the handler can run. Without a long-press action no recognizer is
    // added.
    auto* press = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
    press->onLongPressStart = [this](const ui::PointerEvent&) {
      if (config_.onLongPress) config_.onLongPress();
    };
  }
  if (config_.onRemove) {
    // Whether remove_ is null decides the width, the end padding and the layout below, and it is
    // settled here for the pill's lifetime.
    remove_ = new PillRemove(config_.removeTooltip, config_.onRemove, this);
    // The slop turns the 20 px mark of a small pill into a 28 px target, the pill's full height.
    ui::PointerRouter::setHitSlop(remove_, QMarginsF(4, 4, 4, 4));
  }
}

QString AttachmentPill::shownLabel() const { return attachments_window::shownLabel(config_.label); }

double AttachmentPill::labelWidth() const {
  const QFont font = ui::fontOf(this, config_.large ? 13.5 : 12, 500);
  // Rounded up so that a fraction of a pixel does not cut the text, then capped: 73.2 gives 74,
  // and 200.4 gives 160 with the default limit. The font must equal the label font in ownStyle(),
  // or the measured room will not fit the drawn text.
  return std::min(config_.maxLabelWidth, std::ceil(QFontMetricsF(font).horizontalAdvance(shownLabel())));
}

// Adds up the parts from left to right. A small pill with a 50 px label is 4 + 20 + 6 + 50 + 11 =
// 91 wide, or 4 + 20 + 6 + 50 + 4 + 20 + 4 = 108 with a close mark.
QSize AttachmentPill::sizeHint() const {
  const double pad = (height_() - mark()) / 2;
  const double gap = config_.large ? 8 : 6;
  double w = pad + mark() + gap + labelWidth();
  if (remove_) {
    w += (config_.large ? 6 : 4) + mark() + pad;
  } else {
    w += config_.large ? 14 : 11;
  }
  return {int(std::ceil(w)), int(height_())};
}

void AttachmentPill::layoutChildren() {
  if (!remove_) return;
  const double pad = (height_() - mark()) / 2;
  // Measured from the right edge, so the mark stays at the end when the pill is wider than its
  // hint. In a small pill 108 px wide it starts at 108 - 4 - 20 = 84.
  remove_->setGeometry(QRectF(width() - pad - mark(), pad, mark(), mark()).toRect());
}

std::optional<ui::ButtonStyle> AttachmentPill::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const double pad = (height_() - mark()) / 2;
  ui::ButtonStyle s;
  s.background = ui::withOpacity(theme.colors.onSurface, 0.08);
  s.overlay = ui::withOpacity(theme.colors.onSurface, 0.04);
  s.foreground = ui::withOpacity(theme.colors.onSurface, 0.9);
  s.label = glass_buttons::textOf(ui::fontOf(this, config_.large ? 13.5 : 12, 500));
  s.height = height_();
  s.iconSize = mark();
  s.iconGap = config_.large ? 8 : 6;
  s.horizontalPadding = pad;
  // With a close mark the end padding reserves its whole place, 4 + 20 + 4 = 28 in a small pill,
  // so the label does not run beneath it. These are the same terms that sizeHint() adds.
  s.endPadding = remove_ ? (config_.large ? 6 : 4) + mark() + pad : (config_.large ? 14 : 11);
  s.alignStart = true;
  return s;
}

namespace attachments_window {

// The context is used only to look up colours and does not become the parent. The type of the
// entry is tested first, then a file's MIME type, with a neutral ink for whatever is neither PDF
// nor image.
AttachmentPill* attachmentEntryPill(const QWidget* context, const MediaEntry& entry,
                                    std::function<void()> onTap, bool large, double maxLabelWidth,
                                    std::function<void()> onLongPress) {
  const ui::Theme& theme = ui::Theme::of(context);
  AttachmentPill::Config config;
  config.onTap = std::move(onTap);
  config.onLongPress = std::move(onLongPress);
  config.large = large;
  config.maxLabelWidth = maxLabelWidth;
  if (const auto* link = std::get_if<DocLink>(&entry)) {
    // Kind and title are looked up now, so a document renamed later shows its new title only in a
    // newly made pill.
    config.icon = icons::ofKind(linkKind(*link));
    config.colour = theme.colors.primary;
    config.label = linkTitle(*link);
  } else if (const auto* att = std::get_if<TaskAtt>(&entry)) {
    if (task_media::isPdfMime(att->mime)) {
      config.icon = icons::pdf;
      config.colour = kPdfRed;
    } else if (task_media::isImageMime(att->mime)) {
      config.icon = icons::image;
      config.colour = theme.colors.primary;
    } else {
      config.icon = icons::file;
      config.colour = detailInk(context);
    }
    config.label = att->name;
  } else {
    // For any other entry the label stays empty, and shownLabel() supplies the text.
    config.icon = icons::attach;
    config.colour = detailInk(context);
  }
  return new AttachmentPill(std::move(config));
}

QColor detailInk(const QWidget* widget) { return ui::variantInk(ui::Theme::of(widget).colors); }

QWidget* attachmentPinButton(std::function<void()> onToggle, bool pinned, const QString& tooltip,
                             const QString& locateTooltip, std::function<void()> onLocate) {
  auto* pin = new AttachmentToolButton(icons::pin, tooltip, std::move(onToggle), pinned);
  // Replaces the painter set by the constructor, so the filled pin is drawn although icon() still
  // returns the plain one.
  if (pinned) pin->setIconPainter(icons::paintPinFilled);
  // An unpinned entry has no place to show, so onLocate is dropped and the bare button is
  // returned. The result is therefore either a button or a row, hence the QWidget return type.
  if (!pinned || !onLocate) return pin;
  auto* locate = new AttachmentToolButton(icons::locate, locateTooltip, std::move(onLocate));
  return new ButtonRow({locate, pin});
}

QWidget* attachmentFlipButton(bool onBack, std::function<void()> onTap) {
  return new FlipButton(onBack, std::move(onTap));
}

void setDocLinkPicker(DocLinkPicker picker) { linkPicker() = std::move(picker); }

QCoro::Task<std::optional<DocLink>> pickTileLink(QWidget* context, QString currentId) {
  // A copy, so the callable and its captures outlive the wait even if another picker is installed
  // meanwhile.
  const DocLinkPicker picker = linkPicker();
  if (!picker) co_return std::nullopt;
  const std::optional<DocSummary> picked = co_await picker(context, currentId);
  // Choosing the asking document itself counts as no choice, which keeps a document from linking
  // to itself.
  if (!picked || picked->id == currentId) co_return std::nullopt;
  // Kind and title are a snapshot for later fallback; linkTitle() and linkKind() prefer the
  // current values.
  co_return DocLink{picked->id, picked->kind, picked->title};
}

}  // namespace attachments_window
