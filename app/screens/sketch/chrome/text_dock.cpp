/*
 * Draws the text dock's controls from the attributes at the caret, and replaces the whole rail on
 * a change instead of updating buttons in place. Controller notifications, the edit state, the
 * orientation, the area, palettes and lists all lead to rebuild(), which calls buttons() for the
 * controls and showDrop() while a list is open. The list is a child of the window, not of the
 * dock, so it survives a rebuild and has to be deleted by hand. It is placed in a queued call,
 * because the chip it hangs from is new after each rebuild. palette_ and drop_ record what is
 * open, and toggling either one closes the other.
 */
#include "screens/sketch/chrome/text_dock.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "editor/format_toolbar.h"
#include "kit/escape_stack.h"
#include "screens/sketch/canvas/lined_text_controller.h"
#include "screens/sketch/chrome/dock_controls.h"
#include "screens/sketch/chrome/sketch_dock.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr int kDropPriority = 200;
constexpr double kRailInset = 3.5;

// A missing or unknown font key falls back to the first font, so the font table must not be empty.
// The result refers to a shared entry, and paint callbacks that outlive the call copy it.
const SketchFont& currentFont(const StyleSpan& attrs) {
  const SketchFont* font = attrs.ff ? sketch_text::fontOf(*attrs.ff) : nullptr;
  return font ? *font : sketch_text::sketchFonts().front();
}

// The fallback takes the entry at position 1, so the size table needs at least two entries and its
// order matters: putting a size in front of Normal would change what unsized text shows.
const SketchTextSize& currentSize(const StyleSpan& attrs) {
  for (const SketchTextSize& size : sketch_text::sketchTextSizes())
    if (attrs.sz && size.key == *attrs.sz) return size;
  return sketch_text::sketchTextSizes()[1];  // "s", Normal
}

// QFont takes only pixel sizes above zero, hence the floor of 1 after rounding. Halves round away
// from zero, so 10.5 becomes 11.
QFont textGlyphFont(double pixels) {
  QFont font(icons::family());
  font.setPixelSize(std::max(1, int(std::lround(pixels))));
  return font;
}

QFont faceFont(const QString& family, double pixels, int weight = QFont::Normal) {
  QFont font(family);
  font.setPixelSize(std::max(1, int(std::lround(pixels))));
  font.setWeight(QFont::Weight(weight));
  return font;
}

// The content of a chip and its chevron, in the chip's colour.
DockButton::Icon chipIcon(std::function<void(QPainter&, const QRectF&, const QColor&)> content, bool open,
                          bool vertical) {
  // The callback runs on later paints, long after chipIcon has returned, so it owns its content
  // function and holds the open state by value. A chip whose list opens or closes needs a new
  // icon, which rebuild() gives it.
  return [content = std::move(content), open, vertical](QPainter& p, const QRectF& box, const QColor& color,
                                                        const DockButton&) {
    const double chevron = vertical ? 11 : 14;
    p.setFont(textGlyphFont(chevron));
    p.setPen(color);
    const QString glyph(QChar(open ? icons::expandLess : icons::expandMore));
    // A vertical chip stacks the content over an 11 pixel chevron.
    if (vertical) {
      content(p, QRectF(box.left(), box.top(), box.width(), box.height() - chevron), color);
      p.setFont(textGlyphFont(chevron));
      p.drawText(QRectF(box.left(), box.bottom() - chevron - 2, box.width(), chevron), Qt::AlignCenter,
                 glyph);
    } else {
      // The content gives up room for the chevron and the gaps around it: in a box 100 wide it
      // starts at 8 and is 100 - 8 - 4 - 14 - 6 = 68 wide, ending at 76, and the chevron runs from
      // 80 to 94.
      content(p, QRectF(box.left() + 8, box.top(), box.width() - 8 - 4 - chevron - 6, box.height()), color);
      p.setFont(textGlyphFont(chevron));
      p.drawText(QRectF(box.right() - chevron - 6, box.top(), chevron, box.height()), Qt::AlignCenter, glyph);
    }
  };
}

// A palette's button: its glyph over a bar in the current colour.
DockButton::Icon paletteIcon(char16_t glyph, std::optional<QColor> current) {
  return [glyph, current](QPainter& p, const QRectF& box, const QColor& color, const DockButton& b) {
    p.setFont(textGlyphFont(17));
    p.setPen(color);
    const QRectF glyphBox(box.center().x() - 10, box.center().y() - 12, 20, 19);
    p.drawText(glyphBox, Qt::AlignCenter, QString(QChar(glyph)));
    // With no colour set at the caret the bar is a faint tint of the theme's text colour, so the
    // button keeps its shape. The theme is read while painting, so a repaint picks up its current
    // colours.
    const QColor bar = current ? *current : ui::atOpacity(ui::Theme::of(&b).colors.onSurface, 0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(box.center().x() - 8, glyphBox.bottom() + 1.5, 16, 3), 2, 2);
  };
}

DockButton::Icon swatchIcon(std::optional<QColor> fill) {
  return [fill](QPainter& p, const QRectF& box, const QColor&, const DockButton& b) {
    const ui::ColorRoles& colors = ui::Theme::of(&b).colors;
    const QRectF circle(box.center().x() - 10, box.center().y() - 10, 20, 20);
    p.setRenderHint(QPainter::Antialiasing);
    // An entry without a colour is an empty ring with a glyph in it. The outline is drawn in both
    // cases, which keeps a fill close to the dock's own colour visible.
    p.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.22), 0.8));
    p.drawEllipse(circle);
    if (!fill) {
      p.setFont(textGlyphFont(13));
      p.setPen(colors.onSurfaceVariant);
      p.drawText(circle, Qt::AlignCenter, QString(QChar(icons::noColour)));
    }
  };
}

// Absence is passed on rather than turned into a colour, since paletteIcon and swatchIcon both
// draw "no colour" in their own way. Highlights come in with an alpha of 0.55, so their swatches
// look as light as the alpha makes them.
std::optional<QColor> colourOf(const std::optional<QString>& hex, double alpha) {
  if (!hex) return std::nullopt;
  QColor c = styled_text::colorFromHex(*hex);
  c.setAlphaF(float(alpha));
  return c;
}

// A row of a drop-down list: its content, a check in the last 24 when selected.
class DropRow : public ui::Pressable {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&)>;
  DropRow(QString name, int height, bool selected, Paint paint, QWidget* parent = nullptr)
      : ui::Pressable(parent), height_(height), selected_(selected), paint_(std::move(paint)) {
    // Taking the focus would pull it from the text box being edited, and the caret with it.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(name);
    setToolTip(name);
  }
  bool selected() const { return selected_; }
  QSize sizeHint() const override { return {200, height_}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ColorRoles& colors = ui::Theme::of(this).colors;
    if (selected_) p.fillRect(rect(), ui::atOpacity(colors.primary, 0.12));
    // The hover or press tint goes over the selection tint, so a selected row still responds to
    // the pointer. Both are painted before the content, which would otherwise be tinted too.
    if (stateLayer() > 0) p.fillRect(rect(), ui::atOpacity(colors.onSurface, 0.06 * stateLayer()));
    paint_(p, QRectF(14, 0, width() - 14 - 24, height()));
    if (selected_) {
      p.setFont(textGlyphFont(18));
      p.setPen(colors.primary);
      p.drawText(QRectF(width() - 30, 0, 24, height()), Qt::AlignCenter, QString(QChar(icons::check)));
    }
  }

 private:
  int height_;
  bool selected_;
  Paint paint_;
};

// A category caption of a list, in capitals.
class DropHeader : public ui::View {
 public:
  // The list is laid out from sizeHint().height() alone; buildList() sets the width itself, so the
  // 200 here and in DropRow has no effect on it.
  explicit DropHeader(QString caption, QWidget* parent = nullptr) : ui::View(parent), caption_(caption) {}
  QSize sizeHint() const override { return {200, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(ui::fontOf(this, 10.5, QFont::DemiBold));
    p.setPen(ui::Theme::of(this).colors.onSurfaceVariant);
    p.drawText(QRectF(14, 8, width() - 28, height() - 8), Qt::AlignLeft | Qt::AlignVCenter,
               caption_.toUpper());
  }

 private:
  QString caption_;
};

// The raised card that holds a list, clipped to its height.
class DropCard : public ui::View {
 public:
  using ui::View::View;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ColorRoles& colors = ui::Theme::of(this).colors;
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.12), 1));
    p.setBrush(colors.surfaceContainer.lighter(104));
    // The half pixel inset puts the 1 pixel outline on whole pixels inside the widget, where it is
    // not cut off at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

}  // namespace

namespace text_dock {

// A factor of 0.62 counts as 100%, and the result is rounded to the nearest ten: 0.5 / 0.62 * 10
// is about 8.06, which rounds to 8 and gives "80%".
QString percent(double scale) { return QString::number(std::lround(scale / 0.62 * 10) * 10) + u'%'; }

// The list goes below when there are at least 280 pixels there, or no less than above. In an
// overlay 800 high with an anchor from 660 to 700, the room is 86 below and 646 above, so it goes
// above with a height of up to 420 and its bottom edge at 654.
DropPlace dropPlace(const QRectF& anchor, const QSizeF& overlay, double listWidth) {
  DropPlace place;
  const double roomBelow = overlay.height() - anchor.bottom() - 14;
  const double roomAbove = anchor.top() - 14;
  place.below = roomBelow >= 280 || roomBelow >= roomAbove;
  // The height never drops under 120, even where there is less room than that, so a few rows can
  // still be reached by scrolling.
  place.maxHeight = std::clamp(place.below ? roomBelow : roomAbove, 120.0, 420.0);
  // The inner max keeps the upper bound from falling under 8 in a narrow overlay, since std::clamp
  // is undefined when its bounds cross. The left margin wins there.
  place.left = std::clamp(anchor.left(), 8.0, std::max(8.0, overlay.width() - listWidth - 8));
  place.top = anchor.bottom() + 6;
  place.bottom = anchor.top() - 6;
  return place;
}

}  // namespace text_dock

TextDock::TextDock(LinedTextController& controller, std::function<void(const QString&)> onAction,
                   QWidget* parent)
    : ui::View(parent), controller_(controller), onAction_(std::move(onAction)) {
  // The layer has to exist before the first rebuild(), which sets whether it is active. Escape
  // then closes the list while one is open.
  escape_ = new EscapeLayer(this, kDropPriority, QStringLiteral("text dock list"), [this] { closeDrop(); });
  controllerSub_ = controller_.listen([this] { rebuild(); });
  // The filter sits on the application because a press that should close the list can land on a
  // widget anywhere, not just in the dock.
  qApp->installEventFilter(this);
  rebuild();
}

TextDock::~TextDock() {
  qApp->removeEventFilter(this);
  controllerSub_.cancel();
  // The list belongs to the window and would stay on screen after the dock. If the window has
  // already destroyed it, the QPointer is null and nothing is deleted twice.
  if (dropList_) delete dropList_.data();
}

// Only the drop-down list is closed here. palette_ keeps its key, and buttons() leaves the
// swatches out while editing_ is false, so a palette left open unfolds again at the next edit.
void TextDock::setEditing(bool editing) {
  if (editing == editing_) return;
  editing_ = editing;
  if (!editing_) closeDrop();
  rebuild();
}

void TextDock::setOrientation(bool vertical, bool leftEdge) {
  if (vertical == vertical_ && leftEdge == leftEdge_ && rail_) return;
  vertical_ = vertical;
  leftEdge_ = leftEdge;
  rebuild();
}

// An unchanged area returns early, so a parent may pass it on every layout without the rail being
// built anew each time.
void TextDock::setArea(const QRectF& area) {
  if (area == area_) return;
  area_ = area;
  rebuild();
}

// Tooltips double as lookup keys, so rewording one changes what callers must ask for. The pointer
// is good only until the next rebuild(), which replaces the buttons.
DockButton* TextDock::button(const QString& tooltip) const {
  for (DockButton* b : buttons_)
    if (b->toolTip() == tooltip) return b;
  return nullptr;
}

QSize TextDock::sizeHint() const {
  const QSize rail = rail_ ? rail_->sizeHint() : QSize();
  return rail + QSize(int(2 * kRailInset), int(2 * kRailInset));
}

void TextDock::layoutChildren() {
  if (rail_)
    rail_->setGeometry(
        QRectF(kRailInset, kRailInset, width() - 2 * kRailInset, height() - 2 * kRailInset).toRect());
}

// Replaces the rail and its buttons with new ones for the present state. The scroll offset is
// carried over, so a change of formatting does not throw a scrolled dock back to its start. An
// open list is kept and only placed again, since showDrop() builds one only when there is none.
void TextDock::rebuild() {
  const double offset = rail_ ? rail_->offset() : 0;
  if (rail_) {
    rail_->hide();
    // A rebuild often starts in the press handler of one of these very buttons. Deleting the rail
    // at once would destroy the button and its callback while they run, so it is hidden now and
    // deleted from the event loop.
    rail_->deleteLater();
  }
  buttons_.clear();
  auto* strip = new AxisStrip(vertical_, DockGroup::kMargin);
  strip->setItems(buttons());
  rail_ = new DockScroll(vertical_, strip, this);
  // Until setArea() has given an area, the dock's own size bounds the rail. An area 800 wide
  // leaves a horizontal rail 756, and neither direction goes under 120.
  const QSizeF area = area_.isEmpty() ? QSizeF(size()) : area_.size();
  rail_->setMaxLength(vertical_ ? std::max(area.height() - 24, 120.0) : std::max(area.width() - 44, 120.0));
  rail_->setOffset(offset);
  rail_->show();
  escape_->setActive(drop_.has_value());
  if (drop_) showDrop();
  updateGeometry();
  requestLayout();
  if (parentWidget()) parentWidget()->updateGeometry();
}

// Makes the controls in their groups from left to right or top to bottom, and as a side effect
// fills buttons_ and sets fontChip_ and sizeChip_. rebuild() empties buttons_ first, or it would
// keep pointers to the old rail's buttons.
QList<QWidget*> TextDock::buttons() {
  const StyleSpan attrs = controller_.currentAttrs();
  const bool v = vertical_;
  auto make = [this](QString tip, DockButton::Icon icon, bool enabled, bool active = false) {
    auto* b = new DockButton(tip, std::move(icon));
    b->setFocusPolicy(Qt::NoFocus);  // the caret stays in the box
    b->setButtonEnabled(enabled);
    b->setActive(active);
    buttons_.append(b);
    return b;
  };
  auto action = [this](DockButton* b, QString name) {
    b->onPressed = [this, name] {
      if (onAction_) onAction_(name);
    };
  };

  auto* insert = make(QStringLiteral("Insert text box"), DockButton::glyph(icons::textBox), true);
  action(insert, QStringLiteral("insert"));
  auto* group1 = new DockGroup(v);
  group1->setItems({insert});

  const SketchFont& font = currentFont(attrs);
  const SketchTextSize& size = currentSize(attrs);
  fontChip_ = make(QStringLiteral("Font: ") + font.label,
                   chipIcon(
                       [font, v](QPainter& p, const QRectF& box, const QColor& color) {
                         // The face is shown in its own family, with the font's scale evening out
                         // its size. Vertical chips are too narrow for a name and show "Aa";
                         // horizontal ones shorten a long name with an ellipsis.
                         p.setPen(color);
                         p.setFont(faceFont(font.family, (v ? 14 : 14.5) * font.scale));
                         const QString text = v ? QStringLiteral("Aa") : font.label;
                         p.drawText(box, Qt::AlignVCenter | (v ? Qt::AlignHCenter : Qt::AlignLeft),
                                    p.fontMetrics().elidedText(text, Qt::ElideRight, int(box.width())));
                       },
                       drop_ == u"font", v),
                   editing_, drop_ == u"font");
  // The width is estimated at 8 pixels a letter, not measured: a name of 5 letters gives 34 + 40 =
  // 74, and one of 15 gives 154, held to 150.
  fontChip_->setCellSize(v ? QSize(34, 44) : QSize(std::clamp(int(34 + font.label.size() * 8), 34, 150), 34));
  fontChip_->onPressed = [this] { toggleDrop(QStringLiteral("font")); };
  sizeChip_ = make(QStringLiteral("Text size: ") + size.label,
                   chipIcon(
                       [size, v](QPainter& p, const QRectF& box, const QColor& color) {
                         p.setPen(color);
                         if (v) {
                           p.setFont(faceFont(QStringLiteral("Inter"), 10.5, QFont::DemiBold));
                           p.drawText(box, Qt::AlignCenter, text_dock::percent(size.factor));
                           return;
                         }
                         p.setFont(textGlyphFont(16));
                         p.drawText(QRectF(box.left(), box.top(), 16, box.height()), Qt::AlignCenter,
                                    QString(QChar(icons::textSize)));
                         p.setFont(faceFont(QStringLiteral("Inter"), 13, QFont::DemiBold));
                         p.drawText(QRectF(box.left() + 21, box.top(), box.width() - 21, box.height()),
                                    Qt::AlignVCenter | Qt::AlignLeft, size.label);
                       },
                       drop_ == u"size", v),
                   editing_, drop_ == u"size");
  sizeChip_->setCellSize(v ? QSize(34, 44) : QSize(std::clamp(int(60 + size.label.size() * 7), 34, 150), 34));
  sizeChip_->onPressed = [this] { toggleDrop(QStringLiteral("size")); };
  auto* group2 = new DockGroup(v);
  group2->setItems({fontChip_, sizeChip_});

  auto* bold = make(QStringLiteral("Bold"), DockButton::glyph(icons::bold), editing_, attrs.b);
  action(bold, QStringLiteral("bold"));
  auto* italic = make(QStringLiteral("Italic"), DockButton::glyph(icons::italic), editing_, attrs.i);
  action(italic, QStringLiteral("italic"));
  auto* underline = make(QStringLiteral("Underline"), DockButton::glyph(icons::underline), editing_, attrs.u);
  action(underline, QStringLiteral("underline"));
  auto* group3 = new DockGroup(v);
  group3->setItems({bold, italic, underline});

  QList<QWidget*> colours;
  // Adds a palette's button and, when it is the open one during an edit, its swatches right after
  // it in the same group. palette_ holds one key, so at most one palette is unfolded.
  const auto palette = [&](const QString& key, const QString& tip, char16_t glyph,
                           const std::vector<format_toolbar::Choice>& entries,
                           const std::optional<QString>& current, double alpha) {
    auto* b = make(tip, paletteIcon(glyph, colourOf(current, alpha)), editing_, palette_ == key);
    b->onPressed = [this, key] { toggleOpen(key); };
    colours << b;
    if (palette_ != key || !editing_) return;
    // The note editor's palettes: text written in either reads the same everywhere.
    for (const format_toolbar::Choice& entry : entries) {
      auto* s = make(entry.name, swatchIcon(colourOf(entry.value, alpha)), true);
      s->setPlain(true);
      s->setSelected(entry.value == current);
      // The action text is the key, a dash and the colour's value. The entry without a colour
      // leaves nothing after the dash, as in "col-", and it is also the selected one when the
      // caret has no colour, because two empty optionals compare equal.
      const QString sent = key + u'-' + entry.value.value_or(QString());
      s->onPressed = [this, sent] {
        if (onAction_) onAction_(sent);
        palette_.reset();
        rebuild();
      };
      colours << s;
    }
  };
  palette(QStringLiteral("col"), QStringLiteral("Text colour"), icons::textColour,
          format_toolbar::textColors(), attrs.col, 1.0);
  palette(QStringLiteral("hl"), QStringLiteral("Highlight"), icons::highlight, format_toolbar::highlights(),
          attrs.hl, 0.55);
  auto* group4 = new DockGroup(v);
  group4->setItems(colours);

  // A heading is not an attribute of its own here: the button lights up when the caret's text is
  // both bold and of size "l", and the subheading does so for "m".
  auto* heading = make(QStringLiteral("Heading"), DockButton::glyph(icons::heading), editing_,
                       attrs.sz == u"l" && attrs.b);
  action(heading, QStringLiteral("heading-l"));
  auto* sub = make(QStringLiteral("Subheading"), DockButton::glyph(icons::subheading), editing_,
                   attrs.sz == u"m" && attrs.b);
  action(sub, QStringLiteral("heading-m"));
  auto* bullets = make(QStringLiteral("Bulleted list"), DockButton::glyph(icons::bullets), editing_);
  action(bullets, QStringLiteral("bullets"));
  auto* numbers = make(QStringLiteral("Numbered list"), DockButton::glyph(icons::numbers), editing_);
  action(numbers, QStringLiteral("numbers"));
  auto* clear = make(QStringLiteral("Clear formatting"), DockButton::glyph(icons::clearFormat), editing_);
  action(clear, QStringLiteral("clear"));
  auto* group5 = new DockGroup(v);
  group5->setItems({heading, sub, bullets, numbers, clear});
  return {group1, group2, group3, group4, group5};
}

// ---- the drop-down lists ----

void TextDock::toggleDrop(const QString& name) {
  if (!editing_) return;
  // The chip of the open list closes it, while the other chip switches lists. Any old list must go
  // first, since showDrop() would otherwise reuse it with the wrong rows. It can be deleted at
  // once, because the press came from a chip in the rail and not from a row.
  const bool opening = drop_ != name;
  palette_.reset();
  if (dropList_) delete dropList_.data();
  rows_.clear();
  drop_ = opening ? std::optional<QString>(name) : std::nullopt;
  if (opening && name == u"font") {
    QPointer<TextDock> self(this);
    // The dock is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while the captures die with the temporary lambda at the first suspension.
    // The QPointer covers a dock destroyed before the fonts have loaded.
    uncaught::launch([](QPointer<TextDock> dock) -> QCoro::Task<> {
      co_await sketch_text::ensureAllSketchFonts();
      if (dock) dock->rebuild();
    }(self));
  }
  rebuild();
}

// drop_ is cleared before rebuild(), which would otherwise show the list again. The list is
// deleted later and not at once, because pick() gets here from the handler of one of its rows.
// With no list open this does nothing, so repeated calls are harmless.
void TextDock::closeDrop() {
  if (!drop_) return;
  drop_.reset();
  if (dropList_) {
    dropList_->hide();
    dropList_->deleteLater();
  }
  rows_.clear();
  escape_->setActive(false);
  rebuild();
}

void TextDock::pick(const QString& action) {
  if (onAction_) onAction_(action);
  closeDrop();
}

// Closing an open list already rebuilds the dock with the new palette_, so a second rebuild is
// skipped.
void TextDock::toggleOpen(const QString& key) {
  palette_ = palette_ == key ? std::nullopt : std::optional<QString>(key);
  if (drop_) {
    closeDrop();  // rebuilds
    return;
  }
  rebuild();
}

QWidget* TextDock::buildList(QWidget* parent) {
  const StyleSpan attrs = controller_.currentAttrs();
  auto* column = new ui::View;
  QList<QWidget*> items;
  rows_.clear();
  const bool fonts = drop_ == u"font";
  const SketchFont& current = currentFont(attrs);
  if (fonts) {
    QString category;
    for (const SketchFont& font : sketch_text::sketchFonts()) {
      // A caption is added whenever the category differs from the previous font's, so fonts of one
      // category have to stand together in the table or their caption would repeat.
      if (font.category != category) {
        category = font.category;
        items << new DropHeader(category, column);
      }
      auto* row = new DropRow(
          font.label, 42, attrs.ff.value_or(QStringLiteral("sans")) == font.key,
          [font](QPainter& p, const QRectF& box) {
            p.setFont(faceFont(font.family, 17 * font.scale));
            p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(font.label, Qt::ElideRight, int(box.width())));
          },
          column);
      const QString sent = QStringLiteral("font-") + font.key;
      row->onPressed = [this, sent] { pick(sent); };
      rows_ << row;
      items << row;
    }
  } else {
    items << new DropHeader(QStringLiteral("Text size"), column);
    for (const SketchTextSize& size : sketch_text::sketchTextSizes()) {
      auto* row = new DropRow(
          size.label, 48, attrs.sz.value_or(QStringLiteral("s")) == size.key,
          [size, family = current.family](QPainter& p, const QRectF& box) {
            // Each size is previewed in the caret's font and in proportion: a factor of 0.62 is
            // drawn at 15 pixels. The family is captured by value, because the row paints after
            // this call has ended.
            p.setFont(faceFont(family, 15 * size.factor / 0.62));
            p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, size.label);
            p.setFont(faceFont(QStringLiteral("Inter"), 12));
            p.setPen(ui::atOpacity(p.pen().color(), 0.7));
            p.drawText(box, Qt::AlignVCenter | Qt::AlignRight, text_dock::percent(size.factor));
          },
          column);
      const QString sent = QStringLiteral("size-") + size.key;
      row->onPressed = [this, sent] { pick(sent); };
      rows_ << row;
      items << row;
    }
  }
  const int width = int(fonts ? text_dock::kFontListWidth : text_dock::kSizeListWidth);
  // The rows are stacked by hand with 6 pixels above and below. Four sizes would come to 6 + 28 +
  // 4 * 48 + 6 = 232.
  int y = 6;
  for (QWidget* item : items) {
    item->setGeometry(0, y, width, item->sizeHint().height());
    y += item->sizeHint().height();
  }
  column->resize(width, y + 6);
  auto* card = new DropCard(parent);
  auto* scroll = new QScrollArea(card);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  scroll->setWidget(column);
  // showDrop() reads the full height back from this property to decide whether the card can be
  // shorter than the room it has.
  card->setProperty("contentHeight", y + 6);
  return card;
}

void TextDock::showDrop() {
  QWidget* overlay = window();
  QWidget* anchor = drop_ == u"font" ? fontChip_ : sizeChip_;
  if (!overlay || !anchor || !editing_) return;
  if (!dropList_) dropList_ = buildList(overlay);
  const double width = drop_ == u"font" ? text_dock::kFontListWidth : text_dock::kSizeListWidth;
  // The chip is laid out once the rail is: place the list after this frame's layout.
  QPointer<TextDock> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, width] {
        // By the time this runs the list may have been closed or the dock destroyed, so everything
        // is looked up again instead of being captured.
        if (!self || !self->dropList_ || !self->drop_) return;
        QWidget* overlay = self->window();
        QWidget* chip = self->drop_ == u"font" ? self->fontChip_ : self->sizeChip_;
        if (!chip || !chip->isVisible()) {
          self->closeDrop();  // no anchor: never a list at a guessed place
          return;
        }
        const QRectF anchor(chip->mapTo(overlay, QPoint(0, 0)), chip->size());
        const text_dock::DropPlace place = text_dock::dropPlace(anchor, overlay->size(), width);
        const double content = self->dropList_->property("contentHeight").toDouble();
        // A short list shrinks to its content, a long one scrolls. Above the chip, the top follows
        // from the height: a bottom edge at 654 and a height of 232 put it at 422.
        const double h = std::min(content, place.maxHeight);
        const double top = place.below ? place.top : place.bottom - h;
        self->dropList_->setGeometry(QRectF(place.left, top, width, h).toRect());
        // The cast holds because buildList() puts only DropRow objects into rows_. With a row 42
        // high at y 500 in a list 400 high, the bar is set to 500 - 0.4 * 358, about 356; the
        // scroll bar itself limits values past either end.
        if (auto* scroll = self->dropList_->findChild<QScrollArea*>()) {
          scroll->setGeometry(0, 0, int(width), int(h));
          // The current row in view, a little above the middle.
          for (ui::Pressable* row : std::as_const(self->rows_))
            if (static_cast<DropRow*>(row)->selected())
              scroll->verticalScrollBar()->setValue(int(row->y() - 0.4 * (h - row->height())));
        }
        self->dropList_->show();
        self->dropList_->raise();
      },
      Qt::QueuedConnection);
}

// A press outside the open list and both chips closes the list.
bool TextDock::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && drop_ && dropList_) {
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    const auto inside = [&](QWidget* w) {
      return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(global));
    };
    // The chips are left out because they toggle the list themselves: closing it here first would
    // make the chip's handler find none open and open it again.
    if (!inside(dropList_) && !inside(fontChip_) && !inside(sizeChip_)) {
      QPointer<TextDock> self(this);
      // Closing rebuilds the rail, so it waits until the press has been delivered to its target.
      // One press can pass this filter for several objects and queue several calls, of which the
      // later ones find nothing to close.
      QMetaObject::invokeMethod(
          this,
          [self] {
            if (self) self->closeDrop();
          },
          Qt::QueuedConnection);
    }
  }
  // The press is not swallowed, so a click outside both closes the list and acts on what it hit.
  return ui::View::eventFilter(watched, event);
}
