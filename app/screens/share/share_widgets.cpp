/*
 * Measures and paints the small building blocks of the share views: buttons, avatars, texts,
 * notices, menu labels, and the containers that stack them. A parent asks a child for its height
 * at a given width, places it, and the child then paints itself with the same fonts and margins,
 * so the numbers in a widget's measuring and painting code have to change together. Column does
 * the stacking, and SectionCard frames one Column under a title row. Most colours are read from
 * the theme while painting, but IconTile keeps those it was given.
 */
#include "screens/share/share_widgets.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <cmath>

#include "base/uncaught.h"
#include "kit/avatar_pictures.h"
#include "kit/glass_buttons.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/route.h"
#include "ui/theme.h"

namespace share_ui {

namespace {

// Prepares the caller's document for both measuring and painting, so that the two wrap alike. The
// margin is set to 0 because a text document otherwise keeps a border of its own, which would
// shift the text and add to its height. The returned pointer is the caller's own document.
QTextDocument* layoutDoc(QTextDocument& doc, const QString& html, const QFont& font, double width) {
  doc.setDefaultFont(font);
  doc.setDocumentMargin(0);
  doc.setHtml(html);
  doc.setTextWidth(width);
  return &doc;
}

}  // namespace

QColor inkColour(const QWidget* w, Ink ink) {
  const ui::ColorRoles& c = ui::Theme::of(w).colors;
  switch (ink) {
    case Ink::normal:
      return c.onSurface;
    // Muted is the normal text colour at 62% opacity, so it follows the theme and lets the
    // background show through.
    case Ink::muted: {
      QColor muted = c.onSurface;
      muted.setAlphaF(0.62);
      return muted;
    }
    case Ink::error:
      return c.error;
    case Ink::primary:
      return c.primary;
    case Ink::onPrimary:
      return c.onPrimary;
  }
  return c.onSurface;
}

// ---- buttons ----

ActionButton::ActionButton(QString label, std::optional<char16_t> icon, Look look, Ink ink, QWidget* parent)
    : Button(look == Look::filled     ? Variant::Filled
             : look == Look::tonal    ? Variant::Tonal
             : look == Look::outlined ? Variant::Outlined
                                      : Variant::Text,
             std::move(label), {}, parent),
      icon_(icon),
      look_(look),
      ink_(ink) {
  // The label serves as accessible name until a caller sets a more specific one, as the invitation
  // rows do.
  setAccessibleName(text());
  // The painter is installed only when there is an icon, which is why it may dereference icon_
  // unchecked. Its ink argument is the colour passed at paint time and hides the constructor's
  // parameter of the same name.
  if (icon_)
    setIconPainter(
        [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, *icon_, box, ink); });
}

// Starts from the theme's sheet button style and replaces the label font and the colours. The ink
// given to the constructor counts only for the text and outlined looks: a text button with
// Ink::error is drawn in the error colour, while a tonal one with Ink::primary still gets
// onSecondaryContainer.
std::optional<ui::ButtonStyle> ActionButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const ui::ColorRoles& c = theme.colors;
  ui::ButtonStyle s =
      (look_ == Look::filled ? theme.looks.sheetAction : theme.looks.sheetActionCompact).style();
  s.label = glass_buttons::textOf(ui::fontOf(this, 13.5, 600));
  QColor ink = inkColour(this, ink_);
  if (look_ == Look::filled) {
    s.background = c.primary;
    s.disabledBackground = ui::atOpacity(c.primary, 0.3);
    ink = c.onPrimary;
  } else if (look_ == Look::tonal) {
    s.background = c.secondaryContainer;
    s.disabledBackground = ui::atOpacity(c.secondaryContainer, 0.4);
    ink = c.onSecondaryContainer;
  } else if (look_ == Look::outlined) {
    s.side = ui::BorderSide{c.outline, 1};
  }
  // Set after the branches, because two of them swap the ink for the one that suits their
  // background. The disabled label is the same colour at 38%.
  s.foreground = ink;
  s.disabledForeground = ui::atOpacity(ink, 0.38);
  return s;
}

IconButton::IconButton(char16_t icon, QString tooltip, QWidget* parent)
    : Button(Variant::Text, {}, {}, parent), icon_(icon) {
  // The button has no visible text, so the tooltip is also its accessible name.
  setAccessibleName(tooltip);
  setToolTip(tooltip);
  setIconPainter(
      [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon_, box, ink); });
}

std::optional<ui::ButtonStyle> IconButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  ui::ButtonStyle s = theme.looks.dialogIcon.style();
  s.foreground = theme.colors.onSurface;
  return s;
}

// ---- avatar ----

CollaboratorAvatar::CollaboratorAvatar(Collaborator collaborator, double radius, QWidget* parent)
    : View(parent), collaborator_(std::move(collaborator)), radius_(radius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const QString photo = collaborator_.photo;
  if (photo.isEmpty()) return;
  // A picture already in the cache is there from the first paint. One that is known to have failed
  // is not requested again, and the avatar keeps showing the initial.
  image_ = avatar_pictures::cached(photo);
  if (image_ || avatar_pictures::failed(photo)) return;
  // The avatar may be destroyed while the picture loads, so it is held by a guarded pointer and
  // checked after the wait. The cast holds because the pointer passed in comes from this very
  // object. Without an image nothing changes and the initial stays.
  auto show = [](QPointer<View> self, QString address) -> QCoro::Task<> {
    const std::optional<QImage> image = co_await avatar_pictures::load(address);
    auto* avatar = static_cast<CollaboratorAvatar*>(self.data());
    if (!avatar || !image) co_return;
    avatar->image_ = image;
    avatar->update();
  };
  uncaught::launch(show(guard(), photo));
}

// Takes the first character of the name, or of the e-mail when there is no name, and "?" when both
// are empty. A character stored as a surrogate pair, such as an emoji, takes two QChars; cutting
// after one would leave half a character.
QString CollaboratorAvatar::initial() const {
  const QString source = collaborator_.name.isEmpty() ? collaborator_.email : collaborator_.name;
  if (source.isEmpty()) return QStringLiteral("?");
  const int n = source.at(0).isHighSurrogate() && source.size() > 1 ? 2 : 1;
  return source.left(n).toUpper();
}

QSize CollaboratorAvatar::sizeHint() const {
  const int d = int(std::ceil(2 * radius_));
  return {d, d};
}

void CollaboratorAvatar::setDimmed(bool dimmed) {
  dimmed_ = dimmed;
  update();
}

void CollaboratorAvatar::setPresent(bool present) {
  present_ = present;
  update();
}

void CollaboratorAvatar::setBadge(std::optional<char16_t> badge) {
  badge_ = badge;
  update();
}

// Paints in layers: the coloured disc, the picture or initial on it, then the presence dot and the
// badge. The disc is drawn under a picture too, so it shows through transparent parts.
void CollaboratorAvatar::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (dimmed_) p.setOpacity(0.55);
  const QRectF disc(0, 0, 2 * radius_, 2 * radius_);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colors.primary);
  p.drawEllipse(disc);
  if (image_) {
    QPainterPath clip;
    clip.addEllipse(disc);
    // The round clip is undone straight after the picture. Left in place, it would also cut the
    // dot and the badge, which reach into the corner outside the disc.
    p.save();
    p.setClipPath(clip);
    p.drawImage(disc, *image_);
    p.restore();
  } else {
    p.setPen(theme.colors.onPrimary);
    p.setFont(ui::fontOf(this, 0.95 * radius_, 700));
    p.drawText(disc, Qt::AlignCenter, initial());
  }
  // Dimming applies to the disc and its content only; the dot and the badge are drawn at full
  // strength.
  p.setOpacity(1);
  if (present_) {
    // The dot grows with the avatar but never drops below 6 px: radius 16 gives 9.6, while radius
    // 9 would give 5.4 and is raised to 6.
    const double d = std::max(6.0, radius_ * 0.6);
    const QRectF dot(disc.right() - d, disc.bottom() - d, d, d);
    p.setPen(QPen(theme.colors.surface, 1.5));
    p.setBrush(kPresenceGreen);
    p.drawEllipse(dot);
  }
  if (badge_) {
    // At least 10 px across; radius 16 gives 13.6. It sits in the same corner as the presence dot
    // and is drawn later, so it covers the dot when both are set.
    const double d = std::max(10.0, radius_ * 0.85);
    const QRectF box(disc.right() - d + 2, disc.bottom() - d + 2, d, d);
    p.setPen(QPen(theme.colors.surface, 1.2));
    p.setBrush(theme.colors.secondaryContainer);
    p.drawEllipse(box);
    icons::paint(p, *badge_, box.adjusted(2, 2, -2, -2), theme.colors.onSecondaryContainer);
  }
}

// ---- text ----

TextLine::TextLine(QString text, double px, int weight, Ink ink, QWidget* parent)
    : View(parent), text_(std::move(text)), px_(px), weight_(weight), ink_(ink) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Only repaints. No new layout is requested, so a text that wraps to more lines keeps the old
// height until the parent next lays out.
void TextLine::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void TextLine::setInk(Ink ink) {
  ink_ = ink;
  update();
}

// With maxLines_ at 1 the width does not matter. A larger value caps the wrapped height, so 2
// lines at a spacing of 16 turn a text 48 px high into 32; 0 or less means no cap. The very tall
// box lets the text wrap freely, and the width is kept at 1 or more.
int TextLine::heightForWidth(int width) const {
  const QFontMetricsF m(ui::fontOf(this, px_, weight_));
  if (maxLines_ == 1) return int(std::ceil(m.height()));
  const double h = m.boundingRect(QRectF(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text_).height();
  const double cap = maxLines_ > 0 ? maxLines_ * m.lineSpacing() : h;
  return int(std::ceil(std::min(h, cap)));
}

// The size of the text on a single unwrapped line, whatever maxLines_ says.
QSize TextLine::sizeHint() const {
  const QFontMetricsF m(ui::fontOf(this, px_, weight_));
  return {int(std::ceil(m.horizontalAdvance(text_))), int(std::ceil(m.height()))};
}

void TextLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(ui::fontOf(this, px_, weight_));
  p.setPen(inkColour(this, ink_));
  // A single line is centred vertically and ends in an ellipsis when it is too long. Wrapped text
  // starts at the top instead, and lines beyond the widget's height are cut off without an
  // ellipsis.
  if (maxLines_ == 1) {
    const QFontMetricsF m(p.font());
    p.drawText(QRectF(rect()), int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine,
               m.elidedText(text_, Qt::ElideRight, width()));
    return;
  }
  p.setClipRect(rect());
  p.drawText(QRectF(rect()), int(alignment_ | Qt::AlignTop) | Qt::TextWordWrap, text_);
}

RunsLine::RunsLine(std::vector<Run> runs, double px, int maxLines, QWidget* parent)
    : View(parent), runs_(std::move(runs)), px_(px), maxLines_(maxLines) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The plain text of all runs, without markup, for callers that need to read the line rather than
// draw it.
QString RunsLine::text() const {
  QString all;
  for (const Run& run : runs_) all += run.text;
  return all;
}

// Names and titles are typed by people and end up inside rich text, so each run is escaped first.
// A title such as R&D, or one with angle brackets, then appears as typed and cannot alter the
// formatting.
QString RunsLine::html() const {
  QString html;
  for (const Run& run : runs_) {
    const QString text = run.text.toHtmlEscaped();
    html += run.bold ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text;
  }
  return html;
}

// Lays the text out as paintEvent() does and caps the result: 2 lines at a spacing of 18 allow 38,
// with 2 px of slack. Unlike in TextLine, 0 does not mean unlimited here; it would leave just
// those 2 px.
int RunsLine::heightForWidth(int width) const {
  QTextDocument doc;
  layoutDoc(doc, html(), ui::fontOf(this, px_), std::max(1, width));
  const QFontMetricsF m(ui::fontOf(this, px_));
  return int(std::ceil(std::min(doc.size().height(), maxLines_ * m.lineSpacing() + 2)));
}

void RunsLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setClipRect(rect());
  QTextDocument doc;
  const QColor ink = inkColour(this, Ink::normal);
  // The document does not use the painter's pen, so the colour has to be part of the markup.
  // QColor::name() leaves out the alpha, so a translucent ink would come out opaque.
  layoutDoc(doc,
            QStringLiteral("<span style=\"color:%1\">").arg(ink.name()) + html() + QStringLiteral("</span>"),
            ui::fontOf(this, px_), width());
  doc.drawContents(&p, QRectF(rect()));
}

// ---- notice ----

NoticeBox::NoticeBox(char16_t icon, QString text, bool error, QWidget* parent)
    : View(parent), icon_(icon), text_(std::move(text)), error_(error) {}

// The text loses 46 px of width, 36 on the left for the icon and 10 on the right, and gets 10 px
// above and below. A text 15 px high is raised to the icon's 16 and gives 36; one of 45 gives 65.
int NoticeBox::heightForWidth(int width) const {
  const QFontMetricsF m(ui::fontOf(this, 12.5));
  const double h =
      m.boundingRect(QRectF(0, 0, std::max(1, width - 46), 100000), Qt::TextWordWrap, text_).height();
  return int(std::ceil(std::max(16.0, h) + 20));
}

void NoticeBox::paintEvent(QPaintEvent*) {
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // An error notice uses the error colour for its text and, at 14%, for its fill. An ordinary one
  // has muted text on a 6% tint.
  QColor fill = error_ ? c.error : c.onSurface;
  fill.setAlphaF(error_ ? 0.14 : 0.06);
  const QColor ink = error_ ? c.error : inkColour(this, Ink::muted);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  icons::paint(p, icon_, QRectF(12, 11, 16, 16), ink);
  p.setPen(ink);
  p.setFont(ui::fontOf(this, 12.5));
  p.drawText(QRectF(36, 10, width() - 46, height() - 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             text_);
}

// ---- column ----

void Column::add(QWidget* child, double gapBefore) {
  // The column becomes the owner of the child. Changing a widget's parent hides it, so it has to
  // be shown again.
  child->setParent(this);
  child->show();
  items_.push_back(child);
  // gaps_ runs parallel to items_: entry i is the space above child i. The two lists must always
  // grow and shrink together, since measuring, layout and the dividers index both.
  gaps_.push_back(gapBefore);
  requestLayout();
}

// The children vanish from the column at once but are deleted only when control returns to the
// event loop. A rebuild may be triggered from a button inside one of these rows, and deleting that
// button during its own click handler would crash.
void Column::clear() {
  for (QWidget* child : items_) {
    child->hide();
    child->setParent(nullptr);
    child->deleteLater();
  }
  items_.clear();
  gaps_.clear();
  requestLayout();
}

void Column::setInsets(double left, double top, double right, double bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  requestLayout();
}

// Has to add up exactly what layoutChildren() places. Children 20 and 30 px high with gaps 0 and 8
// and no insets give 58. A child whose height does not depend on its width contributes its size
// hint.
int Column::heightForWidth(int width) const {
  const int inner = std::max(1, int(width - left_ - right_));
  double h = top_ + bottom_;
  for (size_t i = 0; i < items_.size(); ++i) {
    QWidget* w = items_[i];
    h += gaps_[i] + (w->hasHeightForWidth() ? w->heightForWidth(inner) : w->sizeHint().height());
  }
  return int(std::ceil(h));
}

void Column::layoutChildren() {
  const int inner = std::max(1, int(width() - left_ - right_));
  // The position is summed unrounded and rounded only for each child, so fractions do not pile up.
  // Three children of 20 px with gaps of 4.5 before the second and third land at 0, 25 and 49;
  // rounding the running sum would push the last one to 50.
  double y = top_;
  for (size_t i = 0; i < items_.size(); ++i) {
    QWidget* w = items_[i];
    y += gaps_[i];
    const int h = w->hasHeightForWidth() ? w->heightForWidth(inner) : w->sizeHint().height();
    w->setGeometry(int(left_), int(std::lround(y)), inner, h);
    y += h;
  }
  // The fill and the dividers are painted by the column itself and depend on where the children
  // are, so moving them calls for a repaint.
  update();
}

void Column::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (fill_.isValid()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }
  // A negative dividerX_ switches the dividers off, and lines are drawn only between children, so
  // fewer than two need none.
  if (dividerX_ < 0 || items_.size() < 2) return;
  QColor line = ui::Theme::of(this).colors.outlineVariant;
  // Scales the opacity the theme colour already has instead of replacing it.
  line.setAlphaF(line.alphaF() * 0.6);
  p.setPen(QPen(line, 1));
  for (size_t i = 1; i < items_.size(); ++i) {
    // The middle of the gap above the child, moved by half a pixel so that the 1 px line fills one
    // pixel row. A child at 60 with a gap of 8 gets its line at 55.5.
    const double y = items_[i]->geometry().top() - gaps_[i] / 2 - 0.5;
    p.drawLine(QPointF(left_ + dividerX_, y), QPointF(width() - right_, y));
  }
}

// ---- section ----

SectionCard::SectionCard(QString title, std::optional<QString> blurb, std::optional<int> count, double inset,
                         QWidget* parent)
    : View(parent),
      title_(std::move(title)),
      blurb_(std::move(blurb)),
      count_(count),
      inset_(inset),
      rows_(new Column(this)) {}

// Top margin 12, title row 20 and a gap of 8 make the 40 at which layoutChildren() puts the rows;
// 12 more follow below them. Rows 100 px high give a card of 152.
int SectionCard::heightForWidth(int width) const {
  return int(12 + 20 + 8 + rows_->heightForWidth(int(width - 2 * inset_)) + 12);
}

void SectionCard::layoutChildren() {
  const int inner = int(width() - 2 * inset_);
  rows_->setGeometry(int(inset_), 40, inner, rows_->heightForWidth(inner));
}

void SectionCard::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = theme.colors.onSurface;
  fill.setAlphaF(theme.dark ? 0.06 : 0.04);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 16, 16);
  // The label row keeps 14 px from the card's sides whatever the inset.
  double x = 14;
  const QFont titleFont = ui::fontOf(this, 14, 600);
  const QFontMetricsF tm(titleFont);
  p.setFont(titleFont);
  p.setPen(theme.colors.onSurface);
  const QRectF row(14, 12, width() - 28, 20);
  p.drawText(QRectF(x, row.top(), row.width(), row.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
  // x moves along the row as a cursor: each part is drawn where the one before it ended, so a
  // missing count simply lets the blurb start further left.
  x += tm.horizontalAdvance(title_) + 6;
  if (count_) {
    const QFont pillFont = ui::fontOf(this, 11, 700);
    const QString n = QString::number(*count_);
    // The pill is as wide as its number plus 6 px on either side, so it grows with the digits.
    const double w = QFontMetricsF(pillFont).horizontalAdvance(n) + 12;
    QColor pill = theme.colors.onSurface;
    pill.setAlphaF(0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(pill);
    p.drawRoundedRect(QRectF(x, row.top() + 2, w, 16), 8, 8);
    p.setPen(theme.colors.onSurface);
    p.setFont(pillFont);
    p.drawText(QRectF(x, row.top() + 2, w, 16), Qt::AlignCenter, n);
    x += w + 4;
  }
  if (blurb_) {
    const QFont blurbFont = ui::fontOf(this, 12.5);
    p.setFont(blurbFont);
    p.setPen(inkColour(this, Ink::muted));
    // The blurb gets what the title and the pill leave over and is shortened to fit. A long title
    // can use up the whole row, hence the lower bound of 0.
    const double room = std::max(0.0, row.right() - x);
    p.drawText(QRectF(x, row.top(), room, row.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(blurbFont).elidedText(QStringLiteral("   ") + *blurb_, Qt::ElideRight, room));
  }
}

// ---- drop label ----

DropLabel::DropLabel(QString text, std::optional<QString> description, std::optional<char16_t> icon,
                     QWidget* parent)
    : Pressable(parent), text_(std::move(text)), description_(std::move(description)), icon_(icon) {
  setAccessibleName(text_);
}

// The wider of the two texts decides the width. A boxed label with an icon and a text of 60 asks
// for 60 + 10 + 20 + 24 + 8 = 122. A description sets the height to 40 even when boxed, enough for
// the two 18 px lines in paintEvent().
QSize DropLabel::sizeHint() const {
  const QFontMetricsF m(ui::fontOf(this, 13, 500));
  double w = m.horizontalAdvance(text_);
  if (description_) w = std::max(w, QFontMetricsF(ui::fontOf(this, 12)).horizontalAdvance(*description_));
  // The text runs from 4 px in (10 boxed) to 20 px before the right edge, where the arrow sits.
  w += (boxed_ ? 10 : 4) + 20 + (icon_ ? 24 : 0) + (boxed_ ? 8 : 0);
  return {int(std::ceil(w)), description_ ? 40 : (boxed_ ? 48 : 32)};
}

void DropLabel::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  if (boxed_) {
    QColor border = theme.colors.outline;
    border.setAlphaF(0.6);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  // The hover and press tint fades with the state layer's value and reaches 8% at a value of 1.
  if (stateLayer() > 0) {
    QColor layer = theme.colors.onSurface;
    layer.setAlphaF(0.08 * stateLayer());
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  QColor ink = theme.colors.onSurface;
  if (!enabled) ink.setAlphaF(0.38);
  double x = boxed_ ? 10 : 4;
  if (icon_) {
    icons::paint(p, *icon_, QRectF(x, (height() - 18) / 2.0, 18, 18), ink);
    x += 24;
  }
  // Both texts are shortened to end here, 2 px before the arrow's box begins.
  const double right = width() - 20;
  p.setPen(ink);
  p.setFont(ui::fontOf(this, 13, 500));
  const QFontMetricsF m(p.font());
  if (description_) {
    p.drawText(QRectF(x, 2, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(text_, Qt::ElideRight, right - x));
    QColor muted = inkColour(this, Ink::muted);
    // Replaces the muted opacity rather than multiplying it, so a disabled description is exactly
    // as faint as the disabled text above it.
    if (!enabled) muted.setAlphaF(0.38);
    p.setPen(muted);
    p.setFont(ui::fontOf(this, 12));
    p.drawText(QRectF(x, 20, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(*description_, Qt::ElideRight, right - x));
  } else {
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(text_, Qt::ElideRight, right - x));
  }
  icons::paint(p, icons::expandMore, QRectF(width() - 18, (height() - 14) / 2.0, 14, 14), ink);
}

// ---- icon tile ----

IconTile::IconTile(char16_t icon, double size, QColor fill, QColor ink, double radius, QWidget* parent)
    : View(parent), icon_(icon), size_(size), fill_(fill), ink_(ink), radius_(radius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  // The icon takes 55% of the nominal size, so 16 gives 8.8 px. It is centred in the widget's
  // actual rectangle, which the parent sets and which need not equal size_.
  const double s = size_ * 0.55;
  icons::paint(p, icon_, QRectF((width() - s) / 2, (height() - s) / 2, s, s), ink_);
}

}  // namespace share_ui
