/*
 * Paints the shared pieces of the column dialogs: text lines, title rows and plate buttons. The
 * widgets look up their colours in the theme at each paint and store none. DialogText's setters
 * ask for a repaint themselves, whereas PlateButton's look is held in plain public fields that
 * trigger nothing when set. Those fields are read in three places that have to agree: sizeHint for
 * the size, ownStyle for the plate and paintContent for what lies on it.
 */
#include "screens/tasklist/column_dialog_parts.h"

#include <QPainter>

#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// Falls back to onSurface when the theme leaves onSurfaceVariant unset. Inside PlateButton the
// same name means its bool field.
QColor muted(const QWidget* w) {
  const auto& colors = ui::Theme::of(w).colors;
  return colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
}

}  // namespace

DialogText::DialogText(QString text, double size, int weight, Role role, QWidget* parent)
    : ui::View(parent), text_(std::move(text)), size_(size), weight_(weight), role_(role) {
  // Lets clicks through to the widget underneath, so text laid over something clickable does not
  // block it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DialogText::setText(QString text) {
  if (text == text_) return;
  text_ = std::move(text);
  update();
}

void DialogText::setRole(Role role) {
  role_ = role;
  update();
}

void DialogText::setAlignment(Qt::Alignment align) {
  align_ = align;
  update();
}

void DialogText::setWrap(bool wrap) {
  wrap_ = wrap;
  update();
}

// Depends on the font size and wrapping but not on the text, so setText needs no new layout.
// Wrapped text gets room for two lines, whatever its length.
QSize DialogText::sizeHint() const {
  const QFont f = ui::fontOf(this, int(size_));
  return {200, int(QFontMetrics(f).height() * (wrap_ ? 2 : 1)) + 4};
}

void DialogText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The size is truncated here as in sizeHint: 11.5 is drawn at 11.
  QFont f = ui::fontOf(this, int(size_), QFont::Weight(weight_));
  p.setFont(f);
  const auto& colors = ui::Theme::of(this).colors;
  switch (role_) {
    case Role::Muted:
      p.setPen(muted(this));
      break;
    case Role::Error:
      p.setPen(colors.error);
      break;
    case Role::Plain:
      p.setPen(colors.onSurface);
      break;
    case Role::Primary:
      p.setPen(colors.primary);
      break;
  }
  if (wrap_) {
    // The flags are joined as an int because alignment and text flags are separate Qt types.
    // Wrapped text is not cut with an ellipsis.
    p.drawText(rect(), int(align_) | Qt::TextWordWrap, text_);
  } else {
    p.drawText(rect(), int(align_), p.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
  }
}

namespace column_dialogs {

QFont glyphFont(const QString& glyph, const QFont& text, double iconPixels) {
  return icons::isGlyph(glyph) ? icons::font(iconPixels) : text;
}

}  // namespace column_dialogs

ColumnDialogTitle::ColumnDialogTitle(QString glyph, QString title, QWidget* parent)
    : ui::View(parent), glyph_(std::move(glyph)), title_(std::move(title)) {}

void ColumnDialogTitle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  // Centred vertically: in a row 36 px high the square starts at y = 2. The title starts at 44, 12
  // px after it.
  const QRectF box(0, (height() - 32) / 2.0, 32, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(colors.primary, 0.14));
  p.drawRoundedRect(box, 9, 9);
  QFont f = ui::fontOf(this, 15, QFont::Bold);
  // The glyph may use the icon font, but f itself is untouched and is resized below for the title.
  p.setFont(column_dialogs::glyphFont(glyph_, f, 17));
  p.setPen(colors.primary);
  p.drawText(box, Qt::AlignCenter, glyph_);
  f.setPixelSize(19);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(colors.onSurface);
  const QRectF text(44, 0, width() - 44, height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(title_, Qt::ElideRight, int(text.width())));
}

// The base button gets an empty text, as the label is drawn by paintContent.
PlateButton::PlateButton(QString text, QWidget* parent)
    : ui::Button(Variant::Text, {}, {}, parent), label(std::move(text)) {
  // The icon's own rectangle is ignored: the painter covers the whole plate.
  setIconPainter([this](QPainter& p, const QRectF&, const QColor& ink) { paintContent(p, ink); });
}

// The heights are repeated in ownStyle and must change with it.
QSize PlateButton::sizeHint() const { return tile ? QSize(110, 72) : QSize(300, 36); }

std::optional<ui::ButtonStyle> PlateButton::ownStyle() const {
  const auto& colors = ui::Theme::of(this).colors;
  const double shown = muted ? 0.42 : 1;
  ui::ButtonStyle s;
  // A plain unselected row gets no background. Muting scales each opacity, so a selected muted
  // plate is tinted 0.14 × 0.42 ≈ 0.059.
  if (selected || tile) s.background = ui::atOpacity(colors.primary, (selected ? 0.14 : 0.05) * shown);
  if (tile) s.side = ui::BorderSide{ui::atOpacity(colors.onSurface, 0.1 * shown), 1};
  s.overlay = ui::atOpacity(colors.primary, 0.08 * shown);
  s.foreground = danger ? colors.error : colors.onSurface;
  s.radius = 10;
  s.height = tile ? 72 : 36;
  return s;
}

void PlateButton::paintContent(QPainter& p, const QColor& ink) const {
  // The painter belongs to the caller, so its state must be put back on both ways out, the early
  // return for tiles included.
  p.save();
  if (muted) p.setOpacity(0.42);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QFont f = ui::fontOf(this, 14, QFont::Bold);
  if (tile) {
    // The square ends at y = 36 and the label starts at 40, which leaves it 72 - 44 = 28 px.
    const QRectF square(r.center().x() - 14, 8, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(colors.primary, 0.12));
    p.drawRoundedRect(square, 8, 8);
    p.setFont(column_dialogs::glyphFont(glyph, f, 16));
    p.setPen(colors.primary);
    p.drawText(square, Qt::AlignCenter, glyph);
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(ink);
    const QRectF box(4, 40, width() - 8, height() - 44);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(label, Qt::ElideRight, int(box.width())));
    if (!badge.isEmpty()) {
      f.setPixelSize(12);
      f.setWeight(QFont::Bold);
      p.setFont(f);
      p.setPen(colors.primary);
      p.drawText(QRectF(width() - 20, 2, 18, 18), Qt::AlignCenter, badge);
    }
    p.restore();
    return;
  }
  double x = 10;
  if (!glyph.isEmpty()) {
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    p.setFont(column_dialogs::glyphFont(glyph, f, 18));
    p.setPen(selected ? colors.primary : ink);
    p.drawText(QRectF(x, 0, 46, height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    // The glyph takes a fixed 46 px, so labels of rows with a glyph line up at 56; without one the
    // label starts at 10.
    x += 46;
  }
  f.setPixelSize(14);
  f.setWeight(QFont::Normal);
  p.setFont(f);
  p.setPen(ink);
  // Keeps 34 px free when a mark will be drawn at the end. A selected row 300 px wide with a glyph
  // has 300 - 56 - 34 = 210 px for its label.
  const double right = trailing.isEmpty() && !selected ? 10 : 34;
  const QRectF text(x, 0, width() - x - right, height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(label, Qt::ElideRight, int(text.width())));
  // Trailing text takes the place of the tick; a selected row then shows its state by the tint and
  // the glyph's colour.
  const QString end = selected && trailing.isEmpty() ? QStringLiteral("✓") : trailing;
  if (!end.isEmpty()) {
    p.setPen(colors.primary);
    p.drawText(QRectF(width() - 30, 0, 24, height()), Qt::AlignCenter, end);
  }
  p.restore();
}
