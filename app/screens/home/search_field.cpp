/*
 * Draws a rounded search field with its clear button, and a bottom row that sets such a field on a
 * glass pane beside an optional action button. Text typed in the editor goes to the shared
 * controller and then to the caller, while a change made on the controller comes back into the
 * editor and asks for a layout. The layout sets colours as well as places: it works out an ink
 * that reads on what lies behind the field and hands it to the editor, the hint and the clear
 * button. Painting works the ink out again and asks for another layout when the two differ.
 */
#include "screens/home/search_field.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <cmath>

#include "kit/backdrop.h"
#include "kit/glass.h"
#include "theme/app_theme.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace doc_tile {

SearchClearButton::SearchClearButton(QWidget* parent) : Button(Variant::Text, {}, {}, parent) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Clear"));
  setIconPainter([](QPainter& p, const QRectF& box, const QColor& ink) {
    QPen pen(ink, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QPointF c = box.center();
    p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
    p.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
  });
}
// The numbers fit the 28 px square the field gives the button: 28 less 4.5 on both sides leaves a
// 19 px disc, and the 7 px icon with 6 px padding on both sides is 19 px wide too. The disc takes
// the ink set in the field's layout, so a change of ink needs a new layout.
std::optional<ui::ButtonStyle> SearchClearButton::ownStyle() const {
  ui::ButtonStyle s;
  s.background = color;
  s.foreground = ui::Theme::of(this).colors.surface;
  s.stateLayer = 0;
  s.inset = QMarginsF(4.5, 4.5, 4.5, 4.5);
  s.height = 19;
  s.iconSize = 7;
  s.horizontalPadding = 6;
  return s;
}
SearchField::SearchField(ui::TextEditingController& controller, QString hint,
                         std::function<void(const QString&)> onChanged, std::function<void()> onClear,
                         SearchFieldOptions options, QWidget* parent)
    : View(parent), controller_(controller), onChanged_(std::move(onChanged)), options_(std::move(options)) {
  editor_ = new QLineEdit(this);
  editor_->setFrame(false);
  editor_->setPlaceholderText(hint);
  editor_->setText(controller.text());
  editor_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
  editor_->setInputMethodHints(Qt::ImhNoPredictiveText);
  setFocusProxy(editor_);
  clear_ = new SearchClearButton(this);
  clear_->onPressed = std::move(onClear);
  // textEdited comes from the user's edits and not from setText, so text copied in from the
  // controller is not sent back. The controller is set before the callback runs, which therefore
  // finds the new text in it.
  QObject::connect(editor_, &QLineEdit::textEdited, editor_, [this](const QString& text) {
    controller_.setText(text);
    if (onChanged_) onChanged_(text);
  });
  QObject::connect(editor_, &QLineEdit::returnPressed, editor_, [this] {
    if (options_.onSubmitted) options_.onSubmitted(editor_->text());
  });
  keep(controller.listen([this] {
    // Setting equal text again would move the cursor to the end, so an edit that began in this
    // editor is left alone.
    if (editor_->text() != controller_.text()) editor_->setText(controller_.text());
    requestLayout();
  }));
  setCursor(Qt::IBeamCursor);
}

QColor SearchField::accent() const {
  const QColor primary = ui::Theme::of(this).colors.primary;
  if (!options_.backdrop) return primary;
  // The glass over what lies behind the field where there is a backdrop, else over the page's surface, read
  // here: the colour given may come from the fallback theme of a field made before it was placed.
  return AppTheme::readableInk(primary, textUnder(primary));
}

QColor SearchField::textUnder(const QColor& ink) const {
  const std::optional<QColor> behind = AppBackdrop::colourBehind(this);
  const QColor under =
      behind ? ui::alphaBlend(GlassStyle::of(this).fill, *behind) : glass::glassBackdropOf(this);
  // The same 15% wash that paintEvent lays down; the two must change together, or contrast is
  // measured against a colour that is not on screen.
  return options_.filled ? ui::alphaBlend(ui::atOpacity(ink, 0.15), under) : under;
}

// accent() asks only whether a colour is present; its value does not enter the ink.
void SearchField::setBackdrop(std::optional<QColor> backdrop) {
  options_.backdrop = backdrop;
  requestLayout();
}

void SearchField::layoutChildren() {
  const QColor ink = accent();
  layoutInk_ = ink;
  const bool hasText = !controller_.text().isEmpty();
  clear_->color = ink;
  clear_->setVisible(hasText);
  // At a width of 300 the editor gets 300 - 38 - 10 = 252 px, or 224 px once there is text and the
  // clear button takes its 28.
  const int clearW = hasText ? 28 : 0;
  // Padding 10 by 6; the search icon is 20 px, then an 8 px gap.
  const int left = 10 + 20 + 8;
  editor_->setGeometry(left, 6, std::max(0, width() - left - 10 - clearW), std::max(0, height() - 12));
  clear_->setGeometry(width() - 10 - clearW, (height() - 28) / 2, 28, 28);
  ui::styleEditor(editor_, this);
  QFont font = ui::Theme::of(this).text.bodyLarge.font();
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  editor_->setFont(font);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Text, ink);
  // The hint fainter than the text while it still reads.
  const QColor faint = ui::atOpacity(ink, 0.6 * ink.alphaF());
  const QColor under = textUnder(ink);
  // The faint ink is translucent, so it is blended over the ground before measuring. Below 4.5:1
  // the hint takes the full ink.
  const bool faintReads = app_theme::contrastRatio(ui::alphaBlend(faint, under), under) >= 4.5;
  palette.setColor(QPalette::PlaceholderText, faintReads ? faint : ink);
  editor_->setPalette(palette);
  update();
}

void SearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = accent();
  // What lies behind may have changed since the layout (a backdrop sized later): lay out again.
  if (ink != layoutInk_) requestLayout();
  if (options_.filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(ink, 0.15));
    // Fully round ends up to a height of 44, then corners of 22: a height of 40 gives 20.
    const double r = std::min(22.0, height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
  }
  icons::paint(p, icons::search, QRectF(10, (height() - 20) / 2.0, 20, 20), ink);
}

// A press on the icon or the padding misses the editor, so the focus is passed on to it here.
void SearchField::mousePressEvent(QMouseEvent* event) {
  focusSearchField(editor_);
  event->accept();
}

void SearchField::showEvent(QShowEvent* event) {
  View::showEvent(event);
  // The look is made in the layout, from the theme of the place the field is shown in.
  requestLayout();
  // Focus is taken at the first showing only; a field hidden and shown again leaves it where it
  // is.
  if (options_.autofocus && !focusedOnce_) {
    focusedOnce_ = true;
    focusSearchField(editor_);
  }
}

SearchField* searchField(ui::TextEditingController& controller, const QString& hint,
                         std::function<void(const QString&)> onChanged, std::function<void()> onClear,
                         SearchFieldOptions options) {
  return new SearchField(controller, hint, std::move(onChanged), std::move(onClear), std::move(options));
}

void focusSearchField(QWidget* handle) {
  if (handle) handle->setFocus(Qt::OtherFocusReason);
}

// Distance in RGB with channels from 0 to 1, alpha ignored. A difference of 0.1 in all three gives
// 0.17 and needs the ring; 0.15 gives 0.26 and does not.
bool actionNeedsRing(const QColor& tint, const QColor& primaryContainer) {
  const double dr = tint.redF() - primaryContainer.redF();
  const double dg = tint.greenF() - primaryContainer.greenF();
  const double db = tint.blueF() - primaryContainer.blueF();
  return std::sqrt(dr * dr + dg * dg + db * db) < 0.22;
}

// The field must not be null, while the action may be empty or return null. The pane becomes a
// child first, so the field and the action stack above it.
BottomSearchRow::BottomSearchRow(std::function<QWidget*()> action, QWidget* field, std::optional<QColor> tint,
                                 QWidget* parent)
    : View(parent), tint_(tint), pane_(new LiquidGlass(tint, this)), field_(field) {
  field_->setParent(this);
  if (action) {
    action_ = action();
    if (action_) action_->setParent(this);
  }
}

bool BottomSearchRow::ringed() const {
  return action_ && tint_ && actionNeedsRing(*tint_, ui::Theme::of(this).colors.primaryContainer);
}

void BottomSearchRow::restyle() {
  pane_->restyle();
  update();
}

void BottomSearchRow::layoutChildren() {
  const int right = action_ ? kActionGap + kHeight : 0;
  const int paneWidth = std::max(0, width() - kLeftInset - right);
  const QRect pane(kLeftInset, (kHeight - kPaneHeight) / 2, paneWidth, kPaneHeight);
  pane_->setGeometry(pane);
  const QSize fieldSize(std::max(0, paneWidth - 8), std::min(40, kPaneHeight));
  field_->setGeometry(pane.left() + (pane.width() - fieldSize.width()) / 2,
                      pane.top() + (pane.height() - fieldSize.height()) / 2, fieldSize.width(),
                      fieldSize.height());
  if (action_) {
    const QRect box(width() - kHeight, 0, kHeight, kHeight);
    // The action keeps its hinted size, raised to its minimum but never beyond the kHeight square,
    // and is centred there.
    const QSize s = action_->sizeHint().expandedTo(action_->minimumSize()).boundedTo(box.size());
    action_->setGeometry(box.left() + (box.width() - s.width()) / 2,
                         box.top() + (box.height() - s.height()) / 2, s.width(), s.height());
  }
  update();
}

void BottomSearchRow::paintEvent(QPaintEvent*) {
  if (!ringed()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::Theme::of(this).colors.onPrimaryContainer, 2));
  p.setBrush(Qt::NoBrush);
  const QRectF shape = QRectF(action_->geometry()).adjusted(-1, -1, 1, 1);
  const double r = ui::Theme::of(this).circularFab ? shape.height() / 2 : 16;
  p.drawRoundedRect(shape, r, r);
}

BottomSearchRow* bottomSearchRow(std::function<QWidget*()> action, QWidget* field,
                                 std::optional<QColor> tint) {
  return new BottomSearchRow(std::move(action), field, tint);
}

}  // namespace doc_tile
