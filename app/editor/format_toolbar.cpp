/*
 * Shows a formatting toolbar as one row of buttons, holding either the tools, the text styles or a
 * colour palette. Changing panel_ and calling rebuild() replaces the whole row and slides the new
 * one in. Presses edit through the controller or the config's callbacks and then give the focus
 * back. The controller's notifications run refresh(), which marks the buttons that match the
 * selection. The trailing widgets outlive the rows: each rebuild takes them out of the old row and
 * puts them at the end of the new one if it shows the tools.
 */
#include "editor/format_toolbar.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include "text/controllers/styled_text_controller.h"
#include "text/styled_text.h"
#include "ui/curves.h"
#include "ui/theme.h"

namespace format_toolbar {

// A null value means that no size is set. The order counts: buildStyles() pairs the entries with
// its sizes and weights by index, and styleName() falls back on the first one.
const std::vector<Choice>& textStyles() {
  static const std::vector<Choice> kStyles{{std::nullopt, QStringLiteral("Normal")},
                                           {QStringLiteral("m"), QStringLiteral("Subheading")},
                                           {QStringLiteral("l"), QStringLiteral("Heading")}};
  return kStyles;
}

// The names serve as tooltips too, and control() finds a button by its tooltip, so they must
// differ within a list. The values are hex digits without a leading #.
const std::vector<Choice>& textColors() {
  static const std::vector<Choice> kColors{{std::nullopt, QStringLiteral("Default")},
                                           {QStringLiteral("E5484D"), QStringLiteral("Red")},
                                           {QStringLiteral("F76B15"), QStringLiteral("Orange")},
                                           {QStringLiteral("B58A00"), QStringLiteral("Gold")},
                                           {QStringLiteral("30A46C"), QStringLiteral("Green")},
                                           {QStringLiteral("0090FF"), QStringLiteral("Blue")},
                                           {QStringLiteral("8E4EC6"), QStringLiteral("Purple")},
                                           {QStringLiteral("D6409F"), QStringLiteral("Pink")},
                                           {QStringLiteral("8D8D8D"), QStringLiteral("Grey")}};
  return kColors;
}

// Some names also occur among the text colours. That causes no mix-up, because the two palettes
// are never in the row together.
const std::vector<Choice>& highlights() {
  static const std::vector<Choice> kHighlights{{std::nullopt, QStringLiteral("None")},
                                               {QStringLiteral("FFD60A"), QStringLiteral("Yellow")},
                                               {QStringLiteral("34C759"), QStringLiteral("Green")},
                                               {QStringLiteral("5AC8FA"), QStringLiteral("Blue")},
                                               {QStringLiteral("FF7AB6"), QStringLiteral("Pink")},
                                               {QStringLiteral("BF5AF2"), QStringLiteral("Purple")},
                                               {QStringLiteral("FF9F0A"), QStringLiteral("Orange")}};
  return kHighlights;
}

// A size that is not in the list gets the name of the first entry, "Normal", just as no size does.
QString styleName(const std::optional<QString>& size) {
  for (const Choice& c : textStyles()) {
    if (c.value == size) return c.name;
  }
  return textStyles().front().name;
}

}  // namespace format_toolbar

namespace {

constexpr int kHeight = 44;

QFont glyphFont(const QWidget* w, double px, int weight, bool italic = false, bool underline = false) {
  QFont font = ui::fontOf(w, px, weight);
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

QColor ink(const QWidget* w, bool active) {
  const auto& c = ui::Theme::of(w).colors;
  return active ? c.primary : c.onSurface;
}

FormatToolButton::Painter letter(QString text, bool bold, bool italic, bool underline) {
  // Everything is captured by value, since the painter runs long after this call. The active state
  // is read at each paint, so setActive() needs only to ask for an update.
  return [=](QPainter& p, const QRectF& r, const FormatToolButton& b) {
    p.setFont(glyphFont(&b, 17, bold ? 700 : 500, italic, underline));
    p.setPen(ink(&b, b.isActive()));
    p.drawText(r, Qt::AlignCenter, text);
  };
}

// A colour-bar button: its icon above a bar of the current colour.
FormatToolButton::Painter paletteGlyph(bool highlight, std::optional<QString> value) {
  return [=](QPainter& p, const QRectF& r, const FormatToolButton& b) {
    const QColor fg = ui::Theme::of(&b).colors.onSurface;
    p.setPen(value ? ui::Theme::of(&b).colors.primary : fg);
    p.setFont(glyphFont(&b, 15, 600));
    const QRectF icon(r.center().x() - 10, r.top() + 8, 20, 18);
    if (highlight) {
      QPainterPath marker;
      marker.addRoundedRect(QRectF(icon.center().x() - 4, icon.top() + 2, 8, 12), 2, 2);
      p.setBrush(Qt::NoBrush);
      p.drawPath(marker);
    } else {
      p.drawText(icon, Qt::AlignCenter, QStringLiteral("A"));
    }
    // With no colour set the bar stays visible as a faint tint of the text colour.
    const QColor bar = value ? styled_text::colorFromHex(*value) : ui::atOpacity(fg, 0.25);
    p.fillRect(QRectF(r.center().x() - 9, r.top() + 29, 18, 4), bar);
  };
}

}  // namespace

FormatToolButton::FormatToolButton(QString tooltip, Painter painter, QSize size, QWidget* parent)
    : ui::Button(Variant::Text, {}, {}, parent), size_(size) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  // A click must not take the focus from the editor whose selection the button acts on.
  setFocusPolicy(Qt::NoFocus);
  // The glyph painters draw over the whole button, not into an icon's box.
  setIconPainter([this, painter = std::move(painter)](QPainter& p, const QRectF&, const QColor&) {
    painter(p, QRectF(rect()), *this);
  });
}

void FormatToolButton::setActive(bool active) {
  // refresh() calls this at each notification of the controller, so an unchanged state must not
  // cost a repaint.
  if (active_ == active) return;
  active_ = active;
  update();
}

std::optional<ui::ButtonStyle> FormatToolButton::ownStyle() const {
  const auto& c = ui::Theme::of(this).colors;
  ui::ButtonStyle s;
  if (active_) s.background = ui::atOpacity(c.primary, 0.14);
  s.overlay = ui::atOpacity(c.onSurface, 0.08);
  s.radius = 8;
  s.inset = QMarginsF(2, 4, 2, 4);
  // The 8 pixels are the top and bottom insets of 4 each: a button 44 high gets a body of 36.
  s.height = size_.height() - 8;
  s.horizontalPadding = 0;
  return s;
}

// The controller is required and used unchecked; the focus and the callbacks may be empty. The
// trailing widgets become children of the toolbar and stay hidden until rebuild() places them.
FormatToolbar::FormatToolbar(FormatToolbarConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)), trailing_(config_.trailing) {
  setFocusPolicy(Qt::NoFocus);
  for (QWidget* w : trailing_) {
    w->setFocusPolicy(Qt::NoFocus);
    w->setParent(this);
    w->hide();
  }
  controllerSub_ = config_.controller->listen([this] { refresh(); });
  slideSub_ = slide_.listen([this] { layoutChildren(); });
  slide_.setValue(1);
  rebuild();
}

QSize FormatToolbar::sizeHint() const { return {row_ ? row_->width() : 300, kHeight}; }

// Looks in the current row only, and gives null for a tooltip it does not hold; refresh() relies
// on that.
FormatToolButton* FormatToolbar::control(const QString& tooltip) const {
  for (FormatToolButton* b : buttons_) {
    if (b->toolTip() == tooltip) return b;
  }
  // The trailing widgets are in the row only while it shows the tools.
  if (panel_) return nullptr;
  for (QWidget* w : trailing_) {
    if (w->toolTip() == tooltip) return dynamic_cast<FormatToolButton*>(w);
  }
  return nullptr;
}

void FormatToolbar::keepFocus() {
  if (config_.focus) config_.focus->focus();
}

void FormatToolbar::showPanel(std::optional<QString> panel) {
  // Going back to the tools slides in from the left, opening a panel from the right.
  slideFromLeft_ = !panel.has_value();
  panel_ = std::move(panel);
  rebuild();
  keepFocus();
  if (config_.onPanel) config_.onPanel();
}

void FormatToolbar::toggle(const QString& key) {
  config_.controller->toggleAttr(config_.controller->value().selection, key);
  keepFocus();
  if (config_.onChanged) config_.onChanged();
}

FormatToolButton* FormatToolbar::add(QString tooltip, FormatToolButton::Painter painter, int width,
                                     std::function<void()> onPressed) {
  auto* b = new FormatToolButton(std::move(tooltip), std::move(painter), QSize(width, kHeight), row_);
  b->onPressed = std::move(onPressed);
  buttons_.push_back(b);
  return b;
}

void FormatToolbar::rebuild() {
  // This has to come before the old row is let go, as the row would delete them along with its
  // other children. Changing the parent also hides them, which is what a panel needs.
  for (QWidget* w : trailing_) w->setParent(this);
  // A button of the old row may be running its own press.
  if (row_) {
    // Hidden at once, because the deletion waits for the event loop and the two rows would
    // otherwise show together.
    row_->hide();
    row_->deleteLater();
  }
  // The old buttons are soon deleted, so no pointer to them may remain. Forgetting the shown
  // attributes makes the refresh() at the end update every new button.
  buttons_.clear();
  shownAttrs_.reset();
  row_ = new QWidget(this);
  row_->setFocusPolicy(Qt::NoFocus);
  if (!panel_)
    buildTools();
  else if (*panel_ == u"size")
    buildStyles();
  else
    buildColors(*panel_ == u"hl");
  int x = 0;
  for (FormatToolButton* b : buttons_) {
    b->setGeometry(x, 0, b->sizeHint().width(), kHeight);
    x += b->sizeHint().width();
  }
  if (!panel_) {
    for (QWidget* w : trailing_) {
      w->setParent(row_);
      const QSize hint = w->sizeHint();
      // Centred by height: a widget 28 high stands at y = 8 in the row of 44.
      w->setGeometry(x, (kHeight - hint.height()) / 2, hint.width(), hint.height());
      w->show();
      x += hint.width();
    }
  }
  row_->resize(x, kHeight);
  // A scrolling strip that holds the toolbar keeps the whole row reachable.
  setMinimumWidth(x);
  auto* fade = new QGraphicsOpacityEffect(row_);
  // The row owns the effect, which goes when the row does. layoutChildren() finds it there to set
  // the opacity.
  row_->setGraphicsEffect(fade);
  slide_.setValue(0);
  slide_.animateTo(1, kPanelMs, ui::curves::easeOutCubic);
  row_->show();
  // Places the new row at the start of its slide before it is first painted.
  layoutChildren();
  refresh();
}

void FormatToolbar::layoutChildren() {
  if (!row_) return;
  const double t = slide_.value();
  // The slide covers 4% of the row's width. A row 400 wide coming from the right starts at x = 16,
  // is at 8 when the value is 0.5 and ends at 0, while its opacity goes from 0 to 1.
  const double from = (slideFromLeft_ ? -0.04 : 0.04) * row_->width();
  row_->move(int(std::lround(from * (1 - t))), 0);
  if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row_->graphicsEffect())) fade->setOpacity(t);
}

void FormatToolbar::refresh() {
  const StyleSpan at = config_.controller->attrsAt(config_.controller->value().selection);
  if (!panel_) {
    if (auto* b = control(QStringLiteral("Bold"))) b->setActive(at.b);
    if (auto* b = control(QStringLiteral("Italic"))) b->setActive(at.i);
    if (auto* b = control(QStringLiteral("Underline"))) b->setActive(at.u);
  } else if (*panel_ == u"size") {
    const QString current = format_toolbar::styleName(at.sz);
    for (FormatToolButton* b : buttons_) {
      // The back button is no style, so it is never marked.
      if (b->toolTip() != QStringLiteral("Back to text tools")) b->setActive(b->accessibleName() == current);
    }
  } else {
    const std::optional<QString> current = *panel_ == u"hl" ? at.hl : at.col;
    const auto& choices = *panel_ == u"hl" ? format_toolbar::highlights() : format_toolbar::textColors();
    for (const auto& choice : choices) {
      // Both null marks the "Default" or "None" entry, and one null marks nothing. Two colours are
      // compared without regard to case, so "e5484d" marks "Red". A colour that is not in the
      // palette leaves all of them unmarked.
      if (auto* b = control(choice.name))
        b->setActive(choice.value.has_value() == current.has_value() &&
                     (!current || choice.value->compare(*current, Qt::CaseInsensitive) == 0));
    }
  }
  // The style chip and the colour bars show the attributes themselves: they
  // are painted again only when those change, not on every keystroke.
  const auto same = [](const StyleSpan& x, const StyleSpan& y) {
    return x.b == y.b && x.i == y.i && x.u == y.u && x.col == y.col && x.hl == y.hl && x.sz == y.sz &&
           x.ff == y.ff;
  };
  // The marks are already set at this point, and setActive() has asked for the repaints they need.
  if (shownAttrs_ && same(*shownAttrs_, at)) return;
  shownAttrs_ = at;
  for (FormatToolButton* b : buttons_) b->update();
}

void FormatToolbar::buildTools() {
  // The painters below ask the controller for the attributes each time they paint and keep no
  // copy, so a button shows a change only once refresh() updates it.
  StyledTextController* c = config_.controller;
  add(
      QStringLiteral("Text style"),
      [c](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        const std::optional<QString> size = c->attrsAt(c->value().selection).sz;
        p.setFont(glyphFont(&b, 14, size ? 700 : 500));
        p.setPen(ui::Theme::of(&b).colors.onSurface);
        p.drawText(r.adjusted(10, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   format_toolbar::styleName(size) + QStringLiteral(" \u25BE"));
      },
      116, [this] { showPanel(QStringLiteral("size")); });
  add(QStringLiteral("Bold"), letter(QStringLiteral("B"), true, false, false), 40,
      [this] { toggle(QStringLiteral("b")); });
  add(QStringLiteral("Italic"), letter(QStringLiteral("I"), false, true, false), 40,
      [this] { toggle(QStringLiteral("i")); });
  add(QStringLiteral("Underline"), letter(QStringLiteral("U"), false, false, true), 40,
      [this] { toggle(QStringLiteral("u")); });
  add(
      QStringLiteral("Text color"),
      [c](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        // The glyph's painter is made anew at each paint, because it holds the colour it was made
        // with.
        paletteGlyph(false, c->attrsAt(c->value().selection).col)(p, r, b);
      },
      40, [this] { showPanel(QStringLiteral("col")); });
  add(
      QStringLiteral("Highlight"),
      [c](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        paletteGlyph(true, c->attrsAt(c->value().selection).hl)(p, r, b);
      },
      40, [this] { showPanel(QStringLiteral("hl")); });
  // U+0338 is a combining stroke that is drawn across the T before it.
  add(QStringLiteral("Clear formatting"), letter(QStringLiteral("T\u0338"), false, false, false), 40, [this] {
    config_.controller->clearStyle(config_.controller->value().selection);
    keepFocus();
    if (config_.onChanged) config_.onChanged();
  });
}

void FormatToolbar::buildStyles() {
  add(QStringLiteral("Back to text tools"), letter(QStringLiteral("\u2039"), false, false, false), 40,
      [this] { showPanel(std::nullopt); });
  // Both tables run parallel to textStyles(), so a style added there needs an entry in each of
  // them.
  static const double kSizes[] = {13.5, 15, 17.5};
  static const int kWeights[] = {400, 600, 700};
  int k = 0;
  for (const auto& choice : format_toolbar::textStyles()) {
    const double px = kSizes[k];
    const int weight = kWeights[k++];
    const QString name = choice.name;
    // The width is estimated from the length of the name, at 0.62 of the font size per character
    // plus 24 for the sides. "Heading" at 17.5 gives 7 * 17.5 * 0.62 = 75.95, cut to 75, so 99 in
    // all.
    auto* b = add(
        name,
        [name, px, weight](QPainter& p, const QRectF& r, const FormatToolButton& b) {
          if (b.isActive()) {
            p.setPen(QPen(ui::Theme::of(&b).colors.primary, 1));
            p.drawRoundedRect(r.adjusted(3, 5, -3, -5), 8, 8);
          }
          p.setFont(glyphFont(&b, px, weight));
          p.setPen(ink(&b, b.isActive()));
          p.drawText(r, Qt::AlignCenter, name);
        },
        int(name.size() * px * 0.62) + 24,
        [this, value = choice.value] {
          // Read before the callback can change it. The names are compared further down, so
          // picking the style already in force reports nothing.
          const std::optional<QString> current =
              config_.controller->attrsAt(config_.controller->value().selection).sz;
          panel_.reset();
          slideFromLeft_ = true;
          // This replaces the row that holds the pressed button. The old row is deleted later, not
          // here, so the captured value can still be read below.
          rebuild();
          if (format_toolbar::styleName(value) != format_toolbar::styleName(current) && config_.onHeading)
            config_.onHeading(value);
          keepFocus();
        });
    b->setAccessibleName(name);
  }
}

void FormatToolbar::buildColors(bool highlight) {
  add(QStringLiteral("Back to text tools"), letter(QStringLiteral("\u2039"), false, false, false), 40,
      [this] { showPanel(std::nullopt); });
  // Not a choice but a label for the palette: it is disabled and has no action.
  add(highlight ? QStringLiteral("Highlight colors") : QStringLiteral("Text colors"),
      paletteGlyph(highlight, {}), 36, {})
      ->setEnabled(false);
  const auto& choices = highlight ? format_toolbar::highlights() : format_toolbar::textColors();
  for (const auto& choice : choices) {
    const std::optional<QString> value = choice.value;
    add(
        choice.name,
        [value, highlight](QPainter& p, const QRectF& r, const FormatToolButton& b) {
          const auto& colors = ui::Theme::of(&b).colors;
          const QRectF dot(r.center().x() - 11, r.center().y() - 11, 22, 22);
          if (value) {
            QColor fill = styled_text::colorFromHex(*value);
            if (highlight) fill.setAlphaF(0.55f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(dot);
          } else {
            // No colour: an empty circle struck through.
            p.setPen(QPen(colors.onSurface, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot.adjusted(2, 2, -2, -2));
            p.drawLine(QPointF(dot.left() + 5, dot.bottom() - 5), QPointF(dot.right() - 5, dot.top() + 5));
          }
          if (!b.isActive()) return;
          // The ring is 28 across at the middle of its 3 pixel line, so 31 in all, and fits the
          // button's width of 34.
          p.setPen(QPen(colors.primary, 3));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(dot.adjusted(-3, -3, 3, 3));
          // The struck-through circle gets the ring alone; a tick would run into its stroke.
          if (!value) return;
          p.setPen(QPen(highlight ? colors.onSurface : QColor(Qt::white), 2));
          const QPointF c = dot.center();
          p.drawPolyline(QPolygonF{c + QPointF(-5, 0), c + QPointF(-1.5, 4), c + QPointF(5.5, -4)});
        },
        34,
        [this, value, highlight] {
          // Read at the press, since the selection may have moved since the palette was built.
          const ui::TextSelection selection = config_.controller->value().selection;
          // "Default" and "None" pass null for both colours, so the last argument alone tells
          // which of the two kinds was picked.
          config_.controller->setColor(selection, highlight ? std::nullopt : value,
                                       highlight ? value : std::nullopt, highlight);
          // Closed only after the colour is set, so that a refresh() run by that change still
          // finds panel_ matching the buttons in the row.
          panel_.reset();
          slideFromLeft_ = true;
          rebuild();
          keepFocus();
          if (config_.onChanged) config_.onChanged();
        });
  }
}
