/*
 * Builds the AI tools menu and opens it docked to a widget. showAiMenu passes on a builder that
 * makes an AiMenuView, which turns each entry into one line widget: a hairline, a section label or
 * a pressable row. The heading stays fixed while the lines sit in a list inside a scroll view. One
 * sum of the lines' size hints gives both the menu's preferred height and the list's height.
 * Pressing an enabled row closes the menu with the entry's value.
 */
#include "screens/ai_ui/ai_menu.h"

#include <QtGui/QPainter>
#include <cmath>

#include "screens/ai_ui/ai_dialog_parts.h"
#include "screens/ai_ui/ai_ui.h"
#include "screens/panes/doc_menus.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

constexpr int kHeadingHeight = 52;
constexpr int kHairlineHeight = 9;  // 4 above, the line, 4 below
constexpr int kSectionHeight = 28;
constexpr double kInset = 14;

// A 1 px line at 10% of the on-surface colour, inset on both sides.
class Hairline : public ui::View {
 public:
  QSize sizeHint() const override { return {340, kHairlineHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(kInset, 4, width() - 2 * kInset, 1), ai_ui::_muted(ui::Theme::of(this).colors, 0.10));
  }
};

// Keeps the text as given and upper-cases it when drawing. The accessible name holds the same
// text, and AiMenuView::headings() reads the label back from there, so the name must stay equal to
// the label.
class SectionLabel : public ui::View {
 public:
  explicit SectionLabel(QString text) : text_(std::move(text)) { setAccessibleName(text_); }
  QSize sizeHint() const override { return {340, kSectionHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont font = ui::Theme::of(this).text.labelSmall.font();
    font.setPixelSize(11);  // 10.5 px drawn at the nearest whole pixel size
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    p.setFont(font);
    p.setPen(ai_ui::_muted(ui::Theme::of(this).colors, 0.5));
    p.drawText(QRectF(kInset + 4, 8, width() - 2 * kInset, kSectionHeight - 10),
               Qt::AlignLeft | Qt::AlignVCenter, text_.toUpper());
  }

 private:
  QString text_;
};

class MenuHeading : public ui::View {
 public:
  explicit MenuHeading(QString subtitle) : subtitle_(std::move(subtitle)) {
    badge_ = new AiBadge(32, ai_ui::kSparkle, this);
  }
  QSize sizeHint() const override { return {340, kHeadingHeight}; }

 protected:
  void layoutChildren() override { badge_->setGeometry(int(kInset), 10, 32, 32); }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    const double left = kInset + 32 + 12;
    const double room = width() - left - kInset;
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.titleMedium.font());
    p.drawText(QRectF(left, 8, room, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AI tools"));
    p.setPen(ai_ui::_muted(theme.colors));
    p.setFont(theme.text.bodySmall.font());
    p.drawText(QRectF(left, 28, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(subtitle_, Qt::ElideRight, int(room)));
  }

 private:
  QString subtitle_;
  AiBadge* badge_;
};

}  // namespace

// The header field is what makes AiMenuView build a section label; the other fields are not read
// for such an entry, apart from divider.
AiMenuEntry AiMenuEntry::heading(const QString& text) {
  return AiMenuEntry{.value = {},
                     .icon = {},
                     .label = {},
                     .subtitle = std::nullopt,
                     .enabled = false,
                     .header = text,
                     .divider = false};
}

AiMenuEntry AiMenuEntry::hairline() {
  return AiMenuEntry{.value = {},
                     .icon = {},
                     .label = {},
                     .subtitle = std::nullopt,
                     .enabled = false,
                     .header = std::nullopt,
                     .divider = true};
}

// A disabled entry gets no press handler, so pressing its row does not close the menu.
AiMenuRow::AiMenuRow(AiMenuEntry entry, QWidget* parent) : Pressable(parent), entry_(std::move(entry)) {
  setAccessibleName(entry_.label);
  setEnabled(entry_.enabled);
  if (entry_.enabled) {
    onPressed = [this] { doc_header::closeMenu(this, entry_.value); };
  }
}

void AiMenuRow::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double dim = entry_.enabled ? 1.0 : kDisabledOpacity;
  if (entry_.enabled && stateLayer() > 0)
    p.fillRect(rect(), ai_ui::_muted(theme.colors, 0.06 * stateLayer()));
  // A disabled tile is fainter than its label: 0.38 * 0.8 = 0.304 against 0.38. The state layer is
  // filled before any opacity is set.
  p.setOpacity(dim * (entry_.enabled ? 1.0 : 0.8));
  const QRectF tile(kInset, (kHeight - kTile) / 2, kTile, kTile);
  p.setPen(Qt::NoPen);
  p.setBrush(ai_ui::_muted(theme.colors, 0.07));
  p.drawRoundedRect(tile, 10, 10);
  p.setPen(theme.colors.primary);
  p.setFont(ai_ui::glyphFont(entry_.icon, theme.text.titleMedium.font()));
  p.drawText(tile, Qt::AlignCenter, entry_.icon);
  p.setOpacity(dim);
  const double left = tile.right() + 12;
  const double room = width() - left - kInset;
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.bodyLarge.font());
  // With a subtitle the label takes 8 to 28 and the subtitle follows at 28; without one the label
  // is centred, at (52 - 20) / 2 = 16.
  const double labelTop = entry_.subtitle ? 8 : (kHeight - 20) / 2.0;
  p.drawText(QRectF(left, labelTop, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(entry_.label, Qt::ElideRight, int(room)));
  if (entry_.subtitle) {
    p.setOpacity(dim * (entry_.enabled ? 1.0 : 0.8));
    p.setPen(ai_ui::_muted(theme.colors));
    p.setFont(theme.text.bodySmall.font());
    p.drawText(QRectF(left, 28, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(*entry_.subtitle, Qt::ElideRight, int(room)));
  }
}

// The lines below the heading, in a column of their own heights.
class AiMenuView::List : public ui::View {
 public:
  explicit List(AiMenuView& menu) : menu_(menu) {}

 protected:
  // Stacks the lines without gaps. The total has to match listHeight(), which sizes this widget;
  // spacing added here alone would push the last line past the bottom.
  void layoutChildren() override {
    int y = 0;
    for (QWidget* line : menu_.lines_) {
      const int h = line->sizeHint().height();
      line->setGeometry(0, y, width(), h);
      y += h;
    }
  }

 private:
  AiMenuView& menu_;
};

AiMenuView::AiMenuView(std::vector<AiMenuEntry> entries, QString subtitle, QWidget* parent)
    : View(parent), subtitle_(std::move(subtitle)) {
  heading_ = new MenuHeading(subtitle_);
  heading_->setParent(this);
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  list_ = new List(*this);
  scroll_->setContent(list_);
  // The hairline under the heading belongs to the list, so it scrolls away with the entries.
  lines_.push_back(new Hairline);
  for (AiMenuEntry& entry : entries) {
    // A divider wins over a header, and an entry with neither becomes a row. The vector is the
    // constructor's own, so an entry can be moved into its row.
    if (entry.divider) {
      lines_.push_back(new Hairline);
    } else if (entry.header) {
      lines_.push_back(new SectionLabel(*entry.header));
    } else {
      auto* row = new AiMenuRow(std::move(entry));
      rows_.push_back(row);
      lines_.push_back(row);
    }
  }
  for (QWidget* line : lines_) line->setParent(list_);
}

QStringList AiMenuView::headings() const {
  QStringList out;
  for (QWidget* line : lines_)
    if (dynamic_cast<SectionLabel*>(line)) out.append(line->accessibleName().toUpper());
  return out;
}

// Counts the leading hairline too: one section label and two rows give 9 + 28 + 2 * 52 = 141, and
// sizeHint() adds the heading for 193.
int AiMenuView::listHeight() const {
  int h = 0;
  for (QWidget* line : lines_) h += line->sizeHint().height();
  return h;
}

QSize AiMenuView::sizeHint() const { return {kMaxWidth, kHeadingHeight + listHeight()}; }

void AiMenuView::layoutChildren() {
  heading_->setGeometry(0, 0, width(), kHeadingHeight);
  scroll_->setGeometry(0, kHeadingHeight, width(), std::max(0, height() - kHeadingHeight));
  // The list keeps its full height however little room the menu got; the scroll view shows the
  // part that fits.
  list_->resize(width(), listHeight());
}

namespace ai_ui {

ui::RouteFuture showAiMenu(QWidget* context, std::vector<AiMenuEntry> entries, const QString& subtitle) {
  // Captures copies, so the builder does not depend on this function's arguments still being alive
  // when it runs. Each call copies the entries into a new view.
  doc_header::MenuContent content = [entries, subtitle](QWidget*) -> QWidget* {
    return new AiMenuView(entries, subtitle);
  };
  return doc_header::showDockedMenu(context, content, std::nullopt, AiMenuView::kMaxWidth);
}

}  // namespace ai_ui
