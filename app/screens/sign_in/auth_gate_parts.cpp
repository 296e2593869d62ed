/*
 * Lays out, measures and paints three widgets of a sign-in form, each of which keeps a small state
 * and derives its look from it. The state is pushed in through showLock, showAlert, setAgreed or
 * setState. Those of the notice and the button ask for a new layout and a repaint, while the terms
 * card animates its change. User input leaves through callbacks or opens a legal page. Measuring,
 * placing and painting repeat the same paddings and icon sizes as plain numbers, so a change to
 * one must be made in the others.
 */
#include "screens/sign_in/auth_gate_parts.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "kit/backdrop.h"
#include "kit/glass_buttons.h"
#include "kit/span_text.h"
#include "platform/open_external.h"
#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace auth_gate {

// The base must be a string literal, since it is joined to the slash at compile time; name is a
// file name such as terms.html.
QUrl legalPage(const QString& name) { return QUrl(QStringLiteral(QEN_PRODUCT_PAGES_BASE "/") + name); }

}  // namespace auth_gate

namespace {

const QColor kAlert(0xFFE5534B);

}  // namespace

// ---- notice ----

NoticeBox::NoticeBox(QWidget* parent)
    : View(parent), title_(new SpanText({}, {}, this)), body_(new SpanText({}, {}, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
}

// The title is only hidden and keeps its old text, which is why text() and the measuring code look
// at alert_ before they use it.
void NoticeBox::showLock(const QString& text) {
  alert_ = false;
  title_->hide();
  body_->setRuns({{text}});
  // The theme's ink where the box is shown, read when the text is laid out.
  body_->setStyle({12.5, 1.45, 400, QColor(), Qt::AlignLeft, 0.75});
  requestLayout();
  update();
}

void NoticeBox::showAlert(const QString& title, const QString& text) {
  alert_ = true;
  title_->setRuns({{title}});
  title_->setStyle({13.5, 1.2, 700, kAlert, Qt::AlignLeft});
  title_->show();
  body_->setRuns({{text}});
  body_->setStyle({12.5, 1.45, 400, ui::atOpacity(kAlert, 0.95), Qt::AlignLeft});
  requestLayout();
  update();
}

QString NoticeBox::text() const { return alert_ ? title_->text() + u'\n' + body_->text() : body_->text(); }

// What is left for text after 16 px at each side, the icon and a 10 px gap: a width of 300 gives
// 238 with the warning and 240 with the lock. The floor of 1 keeps the width handed to the text
// positive in a very narrow box.
int NoticeBox::textWidth(int width) const { return std::max(1, width - 32 - (alert_ ? 20 : 18) - 10); }

// The icon sets the least height, so a 17 px line beside the 18 px lock gives 14 + 18 + 14 = 46.
// The 4 px between title and body is the same as in layoutChildren.
int NoticeBox::heightForWidth(int width) const {
  const int w = textWidth(width);
  const int text =
      alert_ ? title_->heightForWidth(w) + 4 + body_->heightForWidth(w) : body_->heightForWidth(w);
  return 14 + std::max(text, alert_ ? 20 : 18) + 14;
}

void NoticeBox::layoutChildren() {
  // The text starts past the icon, which paintEvent draws at x = 16 and y = 14 with these same
  // sizes.
  const int left = 16 + (alert_ ? 20 : 18) + 10;
  const int w = textWidth(width());
  int y = 14;
  if (alert_) {
    const int h = title_->heightForWidth(w);
    title_->setGeometry(left, y, w, h);
    y += h + 4;
  }
  body_->setGeometry(left, y, w, body_->heightForWidth(w));
}

void NoticeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor onSurface = ui::Theme::of(this).colors.onSurface;
  const QColor fill = alert_ ? ui::atOpacity(kAlert, 0.12) : ui::atOpacity(onSurface, 0.06);
  const QColor edge = alert_ ? ui::atOpacity(kAlert, 0.50) : ui::atOpacity(onSurface, 0.12);
  // Half a pixel in, so the 1 px outline lies wholly inside the widget instead of being cut at its
  // edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box, 24, 24);
  if (alert_) {
    icons::paint(p, icons::warning, QRectF(16, 14, 20, 20), kAlert);
    return;
  }
  const QRectF lock(16, 14, 18, 18);
  QColor ink = ui::atOpacity(onSurface, 0.70);
  // The faint lock where it reads on the glass as an icon must (3:1), else the lock made opaque or shaded.
  if (const std::optional<QColor> behind = AppBackdrop::colourBehind(this, lock))
    ink = AppTheme::readableInk(ink, ui::alphaBlend(fill, *behind), 3);
  icons::paint(p, icons::lock, lock, ink);
}

// ---- terms ----

TermsAgreement::TermsAgreement(QWidget* parent)
    : View(parent), check_(new ui::Toggle(ui::Toggle::Kind::CheckBox, {}, this)), label_(nullptr) {
  setAttribute(Qt::WA_TranslucentBackground);
  watch(look_);
  label_ = new SpanText({{QStringLiteral("I agree to the ")},
                         {QStringLiteral("Terms of Service"), QColor(), 600, true, kTerms},
                         {QStringLiteral(" and ")},
                         {QStringLiteral("Privacy Policy"), QColor(), 600, true, kPrivacy},
                         {QStringLiteral(".")}},
                        {12.5, 1.4, 400, QColor(), Qt::AlignLeft, 0.72}, this);
  // Only the two link tags open a page; a tap reported with another tag counts as a tap on the
  // card.
  label_->onTap = [this](int tag) {
    if (tag == kTerms)
      open_external::open(auth_gate::legalPage(QStringLiteral("terms.html")));
    else if (tag == kPrivacy)
      open_external::open(auth_gate::legalPage(QStringLiteral("privacy.html")));
    else
      toggle();
  };
  // The box may report a state that agreed_ already has; the comparison keeps such a report from
  // toggling the agreement back.
  check_->onChanged = [this](bool checked) {
    if (checked != agreed_) toggle();
  };
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTap = [this] { toggle(); };
}

void TermsAgreement::toggle() {
  setAgreed(!agreed_);
  if (onChanged) onChanged(agreed_);
}

// The check box is brought in line before the early return, so it is corrected even when agreed_
// already holds the value. The animation starts only on a real change.
void TermsAgreement::setAgreed(bool agreed) {
  if (check_->isChecked() != agreed) check_->setChecked(agreed);
  if (agreed_ == agreed) return;
  agreed_ = agreed;
  look_.animateTo(agreed ? 1 : 0);
}

// The row is 14 px padding, a 28 px slot for the box, a 10 px gap, the text and 16 px padding. At
// width 300 the text gets 232; text 35 px high makes the card 55, and a single 17 px line still
// gives 48.
int TermsAgreement::heightForWidth(int width) const {
  const int text = label_->heightForWidth(std::max(1, width - 14 - 28 - 10 - 16));
  return 10 + std::max(28, text) + 10;
}

void TermsAgreement::layoutChildren() {
  const int textWidth = std::max(1, width() - 14 - 28 - 10 - 16);
  const int textHeight = label_->heightForWidth(textWidth);
  const int inner = std::max(28, textHeight);
  // The box at its own size around the 28 px slot's centre, so that its focus ring is drawn whole.
  const QSize box = check_->sizeHint();
  // Centred on x = 28, the middle of the slot: a box 40 px wide starts at 8, outside the slot but
  // still on the card.
  check_->setGeometry(14 + 14 - box.width() / 2, 10 + inner / 2 - box.height() / 2, box.width(),
                      box.height());
  label_->setGeometry(14 + 28 + 10, 10 + (inner - textHeight) / 2, textWidth, textHeight);
}

void TermsAgreement::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  // Runs from 0 to 1 while the agreement changes, so fill and outline pass through the colours in
  // between.
  const double t = look_.value();
  const QColor fill = ui::mix(ui::atOpacity(colors.onSurface, 0.06), ui::atOpacity(colors.primary, 0.12), t);
  const QColor edge = ui::mix(ui::atOpacity(colors.onSurface, 0.45), colors.primary, t);
  p.setPen(QPen(edge, 1.5));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 24, 24);
}

// ---- Google button ----

GoogleButton::GoogleButton(QWidget* parent)
    : Button(Variant::Filled, {}, {}, parent),
      spinner_(new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // While signing in the icon's place is left empty, because the spinner is laid over the same 20
  // px square.
  setIconPainter([this](QPainter& p, const QRectF& box, const QColor&) {
    if (!signingIn_) google_mark::paint(p, box);
  });
  // The spinner gets its own copy of the theme, so the grey primary colour reaches neither the
  // button nor its surroundings.
  auto theme = std::make_shared<ui::Theme>(ui::Theme::of(this));
  theme->colors.primary = QColor(0xFF5F6368);
  ui::Theme::provide(spinner_, theme);
  spinner_->hide();
}

void GoogleButton::setState(const QString& label, bool signingIn, bool enabled) {
  setText(label);
  signingIn_ = signingIn;
  enabled_ = enabled;
  setEnabled(enabled);
  spinner_->setVisible(signingIn);
  requestLayout();
  update();
}

void GoogleButton::activate() {
  if (enabled_) Pressable::activate();
}

namespace {
QFont googleLabelFont(const QWidget* widget) {
  QFont font = ui::fontOf(widget, 15, QFont::DemiBold);
  return font;
}
}  // namespace

// Works out where the button's centred row of icon, gap and label begins and puts the spinner on
// the icon. With width 300 and a 150 px label the row is 182 wide and starts at 59. Font, icon
// size and gap must match ownStyle, or the spinner would sit beside the icon's place.
void GoogleButton::layoutChildren() {
  const QFontMetricsF metrics(googleLabelFont(this));
  const double labelWidth = std::min(metrics.horizontalAdvance(text()), double(width() - 64));
  const double rowWidth = 20 + 12 + labelWidth;
  spinner_->setGeometry(int((width() - rowWidth) / 2), (height() - 20) / 2, 20, 20);
}

std::optional<ui::ButtonStyle> GoogleButton::ownStyle() const {
  const QColor ink(0xFF1F1F1F);
  ui::ButtonStyle s;
  s.background = enabled_ ? QColor(Qt::white) : QColor(0xFFE6E6E6);
  // The background was already chosen by enabled_, so both slots take the same colour.
  s.disabledBackground = s.background;
  s.foreground = ink;
  s.disabledForeground = ui::atOpacity(ink, 0.38);
  s.overlay = enabled_ ? ui::atOpacity(ink, 0.12) : QColor(Qt::transparent);
  s.shadow = QColor(0, 0, 0, enabled_ ? 40 : 16);
  s.shadowOffset = QPointF(0, 1.5);
  s.label = glass_buttons::textOf(googleLabelFont(this));
  s.radius = 28;
  // The vertical insets add up to 2 px, which with the height of kHeight - 2 makes 52; the larger
  // one at the bottom leaves room for the shadow.
  s.inset = QMarginsF(0.5, 0.5, 0.5, 1.5);
  s.height = kHeight - 2;
  s.iconSize = 20;
  s.iconGap = 12;
  s.horizontalPadding = 15;
  return s;
}

namespace google_mark {

void paint(QPainter& p, const QRectF& box) {
  struct Arc {
    QRgb color;
    double start, sweep;  // degrees clockwise from +x
  };
  static constexpr Arc kArcs[] = {
      {0xFFEA4335, -18, -110}, {0xFFFBBC05, -128, -90}, {0xFF34A853, 142, -88}, {0xFF4285F4, 52, -38}};
  // The pen is centred on its path, so the ring is drawn in by half its width and its outer edge
  // touches the box. A 20 px box gives a 4.4 px pen and a ring 15.6 px across.
  const double s = box.width();
  const double w = 0.22 * s;
  const QRectF ring(box.left() + w / 2, box.top() + w / 2, s - w, s - w);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  for (const Arc& arc : kArcs) {
    p.setPen(QPen(QColor::fromRgba(arc.color), w, Qt::SolidLine, Qt::FlatCap));
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    p.drawArc(ring, int(std::lround(-arc.start * 16)), int(std::lround(-arc.sweep * 16)));
  }
  p.setPen(QPen(QColor(0xFF4285F4), w, Qt::SolidLine, Qt::FlatCap));
  // The bar of the G runs from the centre to the middle of the ring's stroke at the right, from 10
  // to 17.8 in a 20 px box.
  p.drawLine(QPointF(box.left() + s / 2, box.top() + s / 2),
             QPointF(box.left() + s - w / 2, box.top() + s / 2));
  p.restore();
}

}  // namespace google_mark
