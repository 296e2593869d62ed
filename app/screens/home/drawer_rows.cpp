/*
 * Builds the parts of a drawer: rows, the panel that stacks them, buttons, labels, badges and an
 * update card, most of them painted by hand from the current theme. A parent places its child
 * controls in its layout or resize step, and the paint step then works out the text area from the
 * same sizes, so the two must agree. Size hints follow from the content, and the section adds up
 * the hints of its rows to get its own height. Actions are plain callbacks held in onPressed, and
 * whether one is set also decides the look: a button without an action is disabled and fainter.
 */
#include "screens/home/drawer_rows.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

#include "kit/glass_buttons.h"
#include "platform/update_service.h"
#include "screens/share/share_text.h"
#include "ui/theme.h"

namespace {

constexpr int kIconSize = 20;
constexpr int kIconGap = 14;

// Reads the theme through the widget at each call, so colours are never cached and a repaint picks
// up a changed theme.
QColor onSurfaceAt(const QWidget* w, double opacity) {
  return ui::atOpacity(ui::Theme::of(w).colors.onSurface, opacity);
}

}  // namespace

// The trailing control becomes a child of the row and is deleted with it. The hand cursor appears
// just for rows with an action of their own; a row that merely carries a trailing control keeps
// the normal cursor.
DrawerRow::DrawerRow(std::optional<char16_t> icon, QString title, QString subtitle, QWidget* trailing,
                     std::function<void()> onTap, QWidget* parent)
    : Pressable(parent),
      icon_(icon),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      trailing_(trailing) {
  if (trailing_) trailing_->setParent(this);
  onPressed = std::move(onTap);
  if (onPressed) setCursor(Qt::PointingHandCursor);
}

// The leading view is dereferenced at once, so it must not be null. The width reserves the text
// column and may differ from the view's own size hint, which layoutChildren() uses for its
// geometry.
void DrawerRow::setLeading(QWidget* leading, int width) {
  leading_ = leading;
  leadingWidth_ = width;
  leading_->setParent(this);
  requestLayout();
}

QSize DrawerRow::trailingSize() const {
  // A plain container gives its fixed size instead of a hint.
  const QSize hint = trailing_->sizeHint();
  return hint.isValid() ? hint : trailing_->minimumSize();
}

// The width is nominal. The height has two steps, 40 for a title alone and 52 with a subtitle, and
// DrawerSection relies on it when it stacks rows.
QSize DrawerRow::sizeHint() const { return {320, subtitle_.isEmpty() ? 40 : 52}; }

void DrawerRow::layoutChildren() {
  if (leading_) {
    const QSize s = leading_->sizeHint();
    leading_->setGeometry(inset, (height() - s.height()) / 2, s.width(), s.height());
  }
  if (trailing_) {
    const QSize s = trailingSize();
    // The margin of 20 on the right is repeated in paintEvent(), where the text must end 8 px
    // before this control. Change both together.
    trailing_->setGeometry(width() - 20 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
  }
}

void DrawerRow::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The press and hover tint scales with stateLayer(), up to 6 % at a value of 1, and is left out
  // for rows that have no action.
  if (onPressed && stateLayer() > 0) p.fillRect(rect(), onSurfaceAt(this, 0.06 * stateLayer()));
  const double dim = enabledRow() ? 1 : 0.45;
  // The leading column is at least 28 wide, so titles line up whether or not a row has an icon.
  // With the default inset of 20 the text starts at 20 + 28 + 14 = 62, and the 20 px icon is
  // centred in its column, 4 px in.
  const int lead = std::max(28, leading_ ? leadingWidth_ : kIconSize);
  if (icon_ && !leading_)
    icons::paint(p, *icon_,
                 QRectF(inset + (lead - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                 onSurfaceAt(this, 0.75 * dim));
  const double left = inset + lead + kIconGap;
  const double right = width() - 20 - (trailing_ ? trailingSize().width() + 8 : 0);
  // A very narrow row would give a negative width here, so it is held at zero.
  const double textWidth = std::max(0.0, right - left);
  const QFont title = theme.text.bodyLarge.fontAt(14, theme.text.bodyLarge.weight);
  const QFont sub = theme.text.bodySmall.fontAt(11.5, theme.text.bodySmall.weight);
  const double titleH = 14 * 1.35, subH = subtitle_.isEmpty() ? 0 : 11.5 * 1.3;
  // Title and subtitle are centred as one block. At height 52 they take 18.9 and 14.95, so the
  // title starts near 9.1; without a subtitle its share is zero and the title alone is centred.
  const double top = (height() - titleH - subH) / 2;
  p.setFont(title);
  p.setPen(onSurfaceAt(this, dim));
  p.drawText(QRectF(left, top, textWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(title_, Qt::ElideRight, textWidth));
  if (!subtitle_.isEmpty()) {
    p.setFont(sub);
    p.setPen(onSurfaceAt(this, 0.6 * dim));
    p.drawText(QRectF(left, top + titleH, textWidth, subH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(subtitle_, Qt::ElideRight, textWidth));
  }
}

DrawerSection::DrawerSection(std::vector<QWidget*> rows, QWidget* parent)
    : View(parent), rows_(std::move(rows)) {
  for (QWidget* row : rows_) {
    row->setParent(this);
    // The section already places its rows 8 px in, so that much is taken off again: an inset of 24
    // puts the icon column 32 px from the section's edge. Rows of other types keep their own
    // layout.
    if (auto* r = dynamic_cast<DrawerRow*>(row)) r->inset = 20 + 12 - 8;
  }
}

// Adds 4 px of padding above and below the rows and the 8 px gap under the panel. Rows of 40 and
// 52 give 8 + 92 + 8 = 108, of which the panel covers 100. Rows are measured at the width less 16,
// exactly as layoutChildren() does; if the two differed, rows would run over the panel or leave a
// hole.
int DrawerSection::heightForWidth(int width) const {
  int h = 4 + 4;
  for (QWidget* row : rows_)
    h += row->hasHeightForWidth() ? row->heightForWidth(width - 16) : row->sizeHint().height();
  return h + 8;
}

void DrawerSection::layoutChildren() {
  int y = 4;
  for (QWidget* row : rows_) {
    const int h = row->hasHeightForWidth() ? row->heightForWidth(width() - 16) : row->sizeHint().height();
    row->setGeometry(8, y, width() - 16, h);
    y += h;
  }
}

void DrawerSection::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(theme.colors.onSurface, theme.dark ? 0.06 : 0.04));
  // The panel stops 8 px short of the widget's bottom, which leaves the gap to the next section.
  p.drawRoundedRect(QRectF(8, 0, width() - 16, height() - 8), 24, 24);
}

DrawerButton::DrawerButton(QString text, std::function<void()> action, QString tooltip, QWidget* parent)
    : Button(Variant::Text, std::move(text), {}, parent) {
  onPressed = std::move(action);
  // The enabled state is fixed here from the action, while ownStyle() reads onPressed anew.
  // Setting onPressed later therefore needs a matching setEnabled().
  setEnabled(bool(onPressed));
  if (!tooltip.isEmpty()) setToolTip(tooltip);
  setCursor(Qt::PointingHandCursor);
}

DrawerButton::DrawerButton(char16_t icon, std::function<void()> action, QString tooltip, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon) {
  onPressed = std::move(action);
  setEnabled(bool(onPressed));
  if (!tooltip.isEmpty()) setToolTip(tooltip);
  setCursor(Qt::PointingHandCursor);
  // The painter captures this and reads icon_, which this constructor has always filled. The text
  // constructor leaves icon_ empty and installs no painter.
  setIconPainter(
      [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, *icon_, box, ink); });
}

// Starts from the theme's look for an icon or a text button and overrides the colours. The fill is
// 10 % of the surface ink on dark themes and 7 % on light ones, or 4 % without an action. The
// disabled colours copy the normal ones, because the opacity has already been chosen from the
// action.
std::optional<ui::ButtonStyle> DrawerButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const bool enabled = bool(onPressed);
  QFont font = theme.text.labelLarge.fontAt(13, QFont::DemiBold);
  ui::ButtonStyle s = (icon_ ? theme.looks.drawerAction : theme.looks.drawerText).style();
  s.background = ui::atOpacity(theme.colors.onSurface, enabled ? (theme.dark ? 0.10 : 0.07) : 0.04);
  s.disabledBackground = s.background;
  s.overlay = ui::atOpacity(theme.colors.onSurface, 0.05);
  s.foreground = ui::atOpacity(theme.colors.onSurface, enabled ? 0.9 : 0.3);
  s.disabledForeground = s.foreground;
  s.label = glass_buttons::textOf(font);
  return s;
}

DrawerSectionLabel::DrawerSectionLabel(QString text, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DrawerSectionLabel::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  QFont font = theme.text.labelSmall.fontAt(11, QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  p.setFont(font);
  p.setPen(ui::atOpacity(theme.colors.onSurface, 0.6));
  p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignBottom, text_.toUpper());
}

DrawerCountBlob::DrawerCountBlob(int count, QWidget* parent) : QWidget(parent), count_(count) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString DrawerCountBlob::text() const { return share_ui::countBadgeText(count_); }

// The blob is 20 high and at least 20 wide, so one digit stays round. A text 7 px wide gives 19
// and is raised to 20; one of 22 px gives 34. The bold font must match the one in paintEvent(), or
// the text would not fit its blob.
QSize DrawerCountBlob::sizeHint() const {
  if (count_ < 1) return {0, 0};
  QFont font = ui::Theme::of(this).text.labelSmall.font();
  font.setBold(true);
  return {std::max(20, int(std::ceil(QFontMetricsF(font).horizontalAdvance(text()))) + 12), 20};
}

void DrawerCountBlob::paintEvent(QPaintEvent*) {
  // A count below 1 paints nothing, even if a layout gives the widget some size despite its empty
  // hint.
  if (count_ < 1) return;
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colors.error);
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  QFont font = theme.text.labelSmall.font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(theme.colors.onError);
  p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

DrawerDot::DrawerDot(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void DrawerDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::Theme::of(this).colors.error);
  p.drawEllipse(QRectF(rect()));
}

namespace {

const QColor kUpdateAmber(0xDA, 0xA2, 0x27);

// The amber stadium "Update" button.
class UpdateButton : public ui::Button {
 public:
  explicit UpdateButton(QWidget* parent) : Button(Variant::Filled, QStringLiteral("Update"), {}, parent) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // A small amber stadium with a dark bold label.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    QFont font = ui::Theme::of(this).text.labelLarge.fontAt(13, QFont::Bold);
    // Built from an empty style instead of a theme look, so the card's button stays amber in light
    // and dark themes alike.
    ui::ButtonStyle s;
    s.background = kUpdateAmber;
    s.foreground = QColor(0, 0, 0, 222);
    s.overlay = QColor(255, 255, 255, 31);
    s.label = glass_buttons::textOf(font);
    s.height = 32;
    s.horizontalPadding = 16;
    return s;
  }
};

}  // namespace

DrawerUpdateCard::DrawerUpdateCard(QString versionTag, std::function<void()> onUpdate, QWidget* parent)
    : QWidget(parent), tag_(std::move(versionTag)), update_(new UpdateButton(this)) {
  update_->onPressed = std::move(onUpdate);
}

QString DrawerUpdateCard::subtitle() const {
  // The label comes from the version tag; when none can be derived from it, the fixed text takes
  // its place.
  const std::optional<QString> released = update_banner::releaseLabel(tag_);
  return released ? QStringLiteral("Released ") + *released : QStringLiteral("Keeps your place");
}

void DrawerUpdateCard::resizeEvent(QResizeEvent*) {
  const QSize s = update_->sizeHint();
  // In the hinted card of 300 by 56 a button 32 high sits at y = 12, with 12 px free on its right.
  update_->setGeometry(width() - 12 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
}

void DrawerUpdateCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x17, 0x14, 0x0C));
  p.drawRoundedRect(QRectF(rect()), 20, 20);
  const QRectF circle(12, (height() - 32) / 2.0, 32, 32);
  p.setBrush(kUpdateAmber);
  p.drawEllipse(circle);
  icons::paint(p, icons::rocket, QRectF(circle.center() - QPointF(8, 8), QSizeF(16, 16)), Qt::black);
  const double textLeft = circle.right() + 12;
  // The text runs from the rocket's circle to the button, with 12 px free on both sides. It reads
  // the button's position, so resizeEvent() must have placed the button before this paint.
  const double textWidth = update_->x() - 12 - textLeft;
  const QFont title = ui::Theme::of(this).text.bodyMedium.fontAt(13, QFont::Bold);
  const QFont sub = ui::Theme::of(this).text.bodyMedium.fontAt(11.5, QFont::Normal);
  const double titleHeight = QFontMetricsF(title).height();
  const double subHeight = QFontMetricsF(sub).height();
  const double top = (height() - titleHeight - subHeight) / 2.0;
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(QStringLiteral("Update available"), Qt::ElideRight, textWidth));
  p.setFont(sub);
  p.setPen(QColor(255, 255, 255, int(0.65 * 255)));
  p.drawText(QRectF(textLeft, top + titleHeight, textWidth, subHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(sub).elidedText(subtitle(), Qt::ElideRight, textWidth));
}
