/*
 * Builds a dialog from a fixed header, a scrolling body and a footer whose buttons wrap. The shell
 * asks the header and footer for their heights, pins them to the top and bottom, and gives the
 * body's scroll view the rest. The footer uses one routine both to measure and to place, so the
 * height it reports matches the layout it makes. Painting relies on positions set during layout,
 * so layout has to come first.
 */
#include "screens/ai_ui/ai_dialog_shell.h"

#include <QtGui/QPainter>
#include <cmath>

#include "screens/ai_ui/ai_dialog_parts.h"
#include "screens/ai_ui/ai_ui.h"
#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

constexpr double kPad = 20;
constexpr double kBadge = 36;
constexpr double kGap = 8;

}  // namespace

AiDialogHeader::AiDialogHeader(QString title, std::optional<QString> subtitle, std::function<void()> onClose,
                               QString icon, QWidget* parent)
    : View(parent),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      badge_(new AiBadge(kBadge, std::move(icon), this)),
      close_(new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("✕"), this)) {
  close_->setToolTip(QStringLiteral("Close"));
  close_->setAccessibleName(QStringLiteral("Close"));
  close_->onPressed = std::move(onClose);
}

// Comes to 76 with a subtitle and 68 without.
QSize AiDialogHeader::sizeHint() const { return {400, int(kPad + (subtitle_ ? 44 : kBadge) + 12)}; }

void AiDialogHeader::layoutChildren() {
  // Centred on one line without a subtitle; at the top with one.
  const double content = subtitle_ ? 44 : kBadge;
  const double badgeTop = subtitle_ ? kPad : kPad + (content - kBadge) / 2;
  badge_->move(int(kPad), int(badgeTop));
  const QSize close = close_->sizeHint();
  const double closeTop = subtitle_ ? kPad - 4 : kPad + (content - close.height()) / 2;
  // The button's right edge stands 12 px from the dialog's, 8 px further out than the padding.
  close_->setGeometry(int(width() - kPad + 8 - close.width()), int(closeTop), close.width(), close.height());
}

void AiDialogHeader::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  const double left = kPad + kBadge + 12;
  // The text room ends 8 px before the close button, so it depends on where layoutChildren put it.
  // It is kept from going negative in a narrow dialog.
  const double room = std::max(0.0, close_->x() - 8 - left);
  p.setFont(theme.text.titleMedium.font());
  p.setPen(theme.colors.onSurface);
  const QRectF titleBox = subtitle_ ? QRectF(left, kPad - 2, room, 24) : QRectF(left, kPad, room, kBadge);
  p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(title_, Qt::ElideRight, int(room)));
  if (!subtitle_) return;
  p.setFont(theme.text.bodySmall.font());
  p.setPen(ai_ui::_muted(theme.colors));
  p.drawText(QRectF(left, kPad + 22, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(*subtitle_, Qt::ElideRight, int(room)));
}

AiDialogFooter::AiDialogFooter(std::optional<QString> note, std::vector<QWidget*> actions, QWidget* parent)
    : View(parent), note_(std::move(note)), actions_(std::move(actions)) {
  // The footer becomes the parent of the buttons and so deletes them with itself; entries must not
  // be null.
  for (QWidget* action : actions_) action->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// width is the x of the right edge, not an extent, and left is the limit the rows may reach.
// Returns the bottom of the last row. With the edge at 380 and left at 20, three buttons of 150
// need 466 of 360, so the third wraps; in the first row the second button stands at x 230 and the
// first at 72.
double AiDialogFooter::placeActions(double width, double left, double top, bool place) const {
  // Rows filled from the right; a button that does not fit starts the next row.
  std::vector<std::vector<QWidget*>> rows(1);
  double used = 0;
  for (QWidget* action : actions_) {
    const double w = action->sizeHint().width();
    // A row takes its first button whatever its width, so one too wide for the room gets a row of
    // its own rather than leaving an empty one.
    if (!rows.back().empty() && used + kGap + w > width - left) {
      rows.emplace_back();
      used = 0;
    }
    used += (rows.back().empty() ? 0 : kGap) + w;
    rows.back().push_back(action);
  }
  double y = top;
  for (const auto& row : rows) {
    double x = width;
    double tallest = 0;
    // Going backwards puts the last action of the row at the right edge while the row still reads
    // in the given order.
    for (auto it = row.rbegin(); it != row.rend(); ++it) {
      const QSize hint = (*it)->sizeHint().expandedTo(QSize(0, ai_ui::kButtonHeight));
      x -= hint.width();
      if (place) (*it)->setGeometry(int(x), int(y), hint.width(), hint.height());
      x -= kGap;
      tallest = std::max<double>(tallest, hint.height());
    }
    y += tallest + (row.empty() ? 0 : kGap);
  }
  // Each filled row added a gap below itself; the last one is taken off again.
  return y - kGap;
}

double AiDialogFooter::flow(double width, bool place) {
  // Measuring leaves the drawn note where it is.
  QRectF unused;
  QRectF& note = place ? noteBox_ : unused;
  note = {};
  const double inner = width - 2 * kPad;
  if (!note_) return placeActions(kPad + inner, kPad, 12, place) + 16;
  const QFontMetricsF metrics(ui::Theme::of(this).text.bodySmall.font());
  const double noteLeft = kPad + 20;
  if (width >= kOneRowWidth) {
    double buttons = 0;
    for (QWidget* action : actions_) buttons += action->sizeHint().width() + kGap;
    // The buttons get their widths and the note what is left: with an inner width of 500 and two
    // buttons of 100, buttons is 216 and room 256. The buttons then have 216 px and need 208, so
    // they stay in one row. Once room is held at 40 they may wrap.
    const double room = std::max(40.0, inner - 20 - buttons - 8);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, room, 1000), Qt::TextWordWrap, *note_);
    const double bottom = placeActions(kPad + inner, noteLeft + room + 8, 12, place);
    // A note shorter than the buttons is centred beside them; a taller one starts at 12 and sets
    // the footer's height.
    note = QRectF(noteLeft, 12 + std::max(0.0, (bottom - 12 - bounds.height()) / 2), room, bounds.height());
    return std::max(bottom, note.bottom()) + 16;
  }
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, inner - 20, 1000), Qt::TextWordWrap, *note_);
  note = QRectF(noteLeft, 12, inner - 20, bounds.height());
  return placeActions(kPad + inner, kPad, note.bottom() + 10, place) + 16;
}

int AiDialogFooter::heightForWidth(int width) const {
  // The cast is sound because with place false flow writes to a local rectangle and moves no
  // button.
  return int(std::ceil(const_cast<AiDialogFooter*>(this)->flow(width, false)));
}

void AiDialogFooter::layoutChildren() { flow(width(), true); }

void AiDialogFooter::paintEvent(QPaintEvent*) {
  if (!note_) return;
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setPen(ai_ui::_muted(theme.colors));
  p.setFont(theme.text.bodySmall.font());
  p.drawText(QRectF(kPad, noteBox_.top(), 16, 18), Qt::AlignCenter, ai_ui::kBolt);
  p.drawText(noteBox_, Qt::TextWordWrap, *note_);
}

AiDialogShell::AiDialogShell(AiDialogHeader* header, QWidget* body, AiDialogFooter* footer, int maxWidth,
                             QWidget* parent)
    : PopupCard(parent),
      header_(header),
      body_(body),
      footer_(footer),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      maxWidth_(maxWidth) {
  header_->setParent(this);
  footer_->setParent(this);
  scroll_->setContent(body_);
}

int AiDialogShell::bodyHeight(int width) const {
  // A body that wraps is asked for its height at this width; for others a minimum height can
  // exceed the hint and then wins.
  if (body_->hasHeightForWidth()) return body_->heightForWidth(width);
  return std::max(body_->sizeHint().height(), body_->minimumHeight());
}

QSize AiDialogShell::sizeHint() const {
  const int width = maxWidth_;
  return {width, header_->sizeHint().height() + bodyHeight(width) + footer_->heightForWidth(width)};
}

void AiDialogShell::layoutChildren() {
  // The body takes what the header and the footer leave.
  const int header = header_->sizeHint().height();
  const int footer = footer_->heightForWidth(width());
  header_->setGeometry(0, 0, width(), header);
  footer_->setGeometry(0, height() - footer, width(), footer);
  scroll_->setGeometry(0, header, width(), std::max(0, height() - header - footer));
  // The body keeps its full height whatever the viewport has: with 500 px in all, a header of 76
  // and a footer of 68, a body of 600 scrolls within 356.
  body_->resize(width(), bodyHeight(width()));
}
