/*
 * Builds the page setup panel from child controls plus texts it paints itself. A choice made in a
 * control does not touch the stored settings: it goes out through the Actions callbacks, and the
 * panel follows when setSettings() is called with the result. That call copies the settings,
 * refreshes the controls and asks for a new layout. Measuring and placing share one function,
 * arrange(), so the height reported for a width matches what is laid out at it. The placing pass
 * also collects the texts that paintEvent() draws, so painting relies on a layout having run
 * first.
 */
#include "screens/sketch/chrome/sketch_page_setup_panel.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/chrome/sketch_paper.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr double kSetupSide = 16;
constexpr double kSetupCaption = 22;
constexpr double kSwatchRow = 40;
constexpr double kTile = 46;
// 46 for the sheet, a gap of 4 and 16 for the name give 66. PaperTile::paintEvent() draws the name
// at kTile + 4 with a height of 16, so these numbers must change together.
constexpr double kTileRow = kTile + 4 + 16;
constexpr double kSwitchRow = 52;
// The title is painted from 6 to 26, so the subtitle starts directly beneath it.
constexpr double kSwitchSubtitleTop = 26;

// The height of a text wrapped at a width, as the panel paints it.
double wrappedHeight(const QWidget* w, const QString& text, int pixels, double width) {
  // The box is practically endless in height, so the width alone decides where lines break.
  // Rounding up keeps a fractional last line from being cut off. The pixel size passed here must
  // be the one the text is painted with, or the reserved space will not fit it.
  return std::ceil(QFontMetricsF(ui::fontOf(w, pixels))
                       .boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::TextWordWrap, text)
                       .height());
}

// One paper colour: a circle with its name as tooltip; the selected one ringed and checked.
class PaperSwatch : public ui::Pressable {
 public:
  PaperSwatch(QString name, QColor color, QWidget* parent) : ui::Pressable(parent), color_(std::move(color)) {
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
  }
  // A plain field: setting it repaints nothing, so setSettings() calls update() after writing it.
  bool selected = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    // The circle stays 32 across and centred however wide the cell is; the rest of the cell still
    // takes the press.
    const QRectF circle(QPointF(width() / 2.0 - 16, height() / 2.0 - 16), QSizeF(32, 32));
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.24), 1));
    p.setBrush(color_);
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!selected) return;
    // Inset by 3, the 2 wide ring leaves a thin band of the paper colour between itself and the
    // circle's edge.
    p.setPen(QPen(colors.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(3, 3, -3, -3));
    QFont check(icons::family());
    check.setPixelSize(13);
    p.setFont(check);
    // The check sits directly on the paper colour, so its ink follows the luminance: nearly black
    // above 0.5, white at 0.5 or below.
    p.setPen(sketch_model::luminance(color_) > 0.5 ? QColor(0, 0, 0, 222) : QColor(Qt::white));
    p.drawText(circle, Qt::AlignCenter, QString(QChar(icons::check)));
  }

 private:
  QColor color_;
};

// One paper kind: a small sheet with its pattern, and the kind's name under it.
class PaperTile : public ui::Pressable {
 public:
  // The kind is both the index of the name and the pattern number given to paintPaperThumb(). A
  // kind without a name gets an empty one, because value() falls back to a default.
  PaperTile(int kind, QWidget* parent) : ui::Pressable(parent), kind_(kind) {
    setAccessibleName(sketch_paper::kindNames().value(kind));
    setToolTip(sketch_paper::kindNames().value(kind));
    setCursor(Qt::PointingHandCursor);
  }
  bool selected = false;
  // Both start as invalid colours; the panel's constructor fills them through setSettings() before
  // the tile can be painted.
  QColor paper, lines;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    // The half pixel inset centres the 1 wide outline on pixels, so it stays sharp. The sheet
    // inside is therefore 45 tall, not 46.
    const QRectF tile(0.5, 0.5, width() - 1, kTile - 1);
    QPainterPath shape;
    shape.addRoundedRect(tile, 10, 10);
    p.fillPath(shape, paper);
    // The clip to the rounded corners and the shift of origin apply to the pattern alone. Without
    // the restore, the outline would lose its outer half to the clip and the name below the sheet
    // would vanish.
    p.save();
    p.setClipPath(shape);
    p.translate(tile.topLeft());
    sketch_panels::paintPaperThumb(p, tile.size(), kind_, lines);
    p.restore();
    p.setPen(selected ? QPen(colors.primary, 2) : QPen(ui::atOpacity(colors.onSurface, 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.setFont(ui::fontOf(this, 12, selected ? QFont::DemiBold : QFont::Medium));
    p.setPen(selected ? colors.primary : ui::atOpacity(colors.onSurface, 0.6));
    const QRectF name(0, kTile + 4, width(), 16);
    p.drawText(name, Qt::AlignCenter,
               QFontMetricsF(p.font()).elidedText(sketch_paper::kindNames().value(kind_), Qt::ElideRight,
                                                  name.width()));
  }

 private:
  int kind_;
};

// A row that reads as one switch: a click anywhere toggles it.
class SwitchRow : public ui::Pressable {
 public:
  SwitchRow(QString title, QString subtitle, ui::Toggle* toggle, QWidget* parent)
      : ui::Pressable(parent), title_(std::move(title)), subtitle_(std::move(subtitle)), toggle_(toggle) {
    setAccessibleName(title_);
    setCursor(Qt::PointingHandCursor);
    // The row does not flip the switch. It calls the switch's own handler with the opposite of the
    // current state, and the switch changes when setSettings() calls setChecked(). The handler is
    // looked up at press time; without one, a press does nothing.
    onPressed = [this] { toggle_->onChanged ? toggle_->onChanged(!toggle_->isChecked()) : void(); };
  }
  // Tall enough for the subtitle wrapped beside the switch.
  double heightFor(double width) const {
    // This must equal the subtitle width in paintEvent(), or the text wraps differently from what
    // was measured. For a row 360 wide both give 360 - 32 - 52 = 276. The lower bound keeps the
    // width positive in a very narrow row.
    const double room = std::max(1.0, width - 2 * kSetupSide - 52);
    // A subtitle 15 high needs 26 + 15 + 6 = 47 and gets the minimum of 52; one 30 high gets 62.
    return std::max(kSwitchRow, kSwitchSubtitleTop + wrappedHeight(this, subtitle_, 12, room) + 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& colors = ui::Theme::of(this).colors;
    const double right = width() - kSetupSide - 52;
    p.setFont(ui::fontOf(this, 15));
    p.setPen(colors.onSurface);
    p.drawText(QRectF(kSetupSide, 6, right - kSetupSide, 20), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(ui::fontOf(this, 12));
    p.setPen(ui::atOpacity(colors.onSurface, 0.6));
    p.drawText(QRectF(kSetupSide, kSwitchSubtitleTop, right - kSetupSide, height() - kSwitchSubtitleTop),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
  }
  void layoutChildren() override {
    // The position is in the row's own coordinates, which is why the panel makes the switch a
    // child of the row.
    const QSize s = toggle_->sizeHint();
    toggle_->setGeometry(width() - int(kSetupSide) - s.width(), (height() - s.height()) / 2, s.width(),
                         s.height());
  }

 private:
  QString title_;
  QString subtitle_;
  ui::Toggle* toggle_;
};

}  // namespace

SketchPageSetupPanel::SketchPageSetupPanel(const PageSettings& settings, bool isDefault, Actions actions,
                                           QWidget* parent)
    : ui::View(parent), settings_(settings), isDefault_(isDefault), actions_(std::move(actions)) {
  back_ =
      new SketchPanelHeaderRow(QStringLiteral("Page setup"), QStringLiteral("Back to the settings"), this);
  back_->onPressed = [this] {
    if (actions_.onBack) actions_.onBack();
  };
  close_ = new SketchPanelCloseButton(this);
  close_->onPressed = [this] {
    if (actions_.onClose) actions_.onClose();
  };
  // The swatches keep the order of namedColors(), which setSettings() relies on to pair them again
  // by index. arrange() reads two rows of seven, so the list must hold at least fourteen colours.
  for (const sketch_paper::NamedColor& c : sketch_paper::namedColors()) {
    auto* swatch = new PaperSwatch(c.name, sketch_paper::paperColor(c.bg), this);
    // The colour is copied into the handler, so a later press does not depend on the loop's
    // reference.
    swatch->onPressed = [this, bg = c.bg] { edit([bg](PageSettings& s) { s.bg = bg; }); };
    swatches_ << swatch;
  }
  // A tile's place in tiles_ is its kind; setSettings() compares the two directly, and arrange()
  // expects exactly these six.
  for (int kind = 0; kind < 6; ++kind) {
    auto* tile = new PaperTile(kind, this);
    tile->onPressed = [this, kind] {
      edit([kind](PageSettings& s) { sketch_paper::setPaperKind(s, kind); });
    };
    tiles_ << tile;
  }
  // Spacing bypasses edit() and has two callbacks: a preview for each move of the knob and a
  // commit when the drag or tap ends.
  spacing_ = new SketchPanelSlider(
      sketch_paper::kSpacingMin, sketch_paper::kSpacingMax, settings_.lineGap,
      [this](double v) {
        if (actions_.onSpacingPreview) actions_.onSpacingPreview(v);
      },
      [this](double v) {
        if (actions_.onSpacingCommit) actions_.onSpacingCommit(v);
      },
      this);
  spacing_->setAccessibleName(QStringLiteral("Spacing"));
  // The labels must stay in the order that ruleIndex() and ruleAt() use, since just the index
  // travels between them and the control.
  strength_ = new SketchSeg(
      {{QStringLiteral("Light"), {}}, {QStringLiteral("Normal"), {}}, {QStringLiteral("Bold"), {}}},
      sketch_paper::ruleIndex(settings_.rule),
      [this](int i) { edit([i](PageSettings& s) { s.rule = sketch_paper::ruleAt(i); }); }, this);
  margin_ = new ui::Toggle(ui::Toggle::Kind::Switch, {}, this);
  margin_->onChanged = [this](bool on) { edit([on](PageSettings& s) { s.vline = on; }); };
  marginRow_ = new SwitchRow(QStringLiteral("Margin line"),
                             QStringLiteral("A red rule down the left side of the page."), margin_, this);
  // The switch has to exist before the row that takes its pointer, so it starts as a child of the
  // panel and moves into the row here.
  margin_->setParent(marginRow_);
  // Unlike spacing, each move of this knob is already an edit, so there is no callback for the end
  // of a drag.
  marginPos_ = new SketchPanelSlider(
      sketch_paper::kMarginMin, sketch_paper::kMarginMax, settings_.vlineX,
      [this](double v) { edit([v](PageSettings& s) { s.vlineX = v; }); }, {}, this);
  marginPos_->setAccessibleName(QStringLiteral("Position"));
  size_ = new SketchSeg(
      {{QStringLiteral("A4"), {}}, {QStringLiteral("Letter"), {}}, {QStringLiteral("A5"), {}}},
      sketch_paper::sizeIndex(settings_.size),
      [this](int i) { edit([i](PageSettings& s) { s.size = sketch_paper::sizeAt(i); }); }, this);
  orientation_ = new SketchSeg(
      {{QStringLiteral("Portrait"), icons::portrait}, {QStringLiteral("Landscape"), icons::landscape}},
      settings_.landscape ? 1 : 0, [this](int i) { edit([i](PageSettings& s) { s.landscape = i == 1; }); },
      this);
  reset_ = new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Reset page"), {}, this);
  reset_->onPressed = [this] {
    if (actions_.onReset) actions_.onReset();
  };
  apply_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Apply to all pages"), {}, this);
  apply_->onPressed = [this] {
    if (actions_.onApplyToAll) actions_.onApplyToAll();
  };
  default_ = new ui::Toggle(ui::Toggle::Kind::Switch, {}, this);
  default_->onChanged = [this](bool on) {
    if (actions_.onSetDefault) actions_.onSetDefault(on);
  };
  defaultRow_ = new SwitchRow(
      QStringLiteral("Use for new sketchpads"),
      QStringLiteral("New sketchpads start with this color, paper, margin line, size and orientation."),
      default_, this);
  default_->setParent(defaultRow_);
  // The swatches, tiles and switches were built without their state; this call gives it to them.
  setSettings(settings_, isDefault_);
}

// Passes on a function to run on a PageSettings rather than a finished copy, so the receiver
// decides which settings it is applied to. The panel's own settings_ stay as they were until
// setSettings() is called.
void SketchPageSetupPanel::edit(Change change) {
  if (actions_.onEdit) actions_.onEdit(std::move(change));
}

void SketchPageSetupPanel::setSettings(const PageSettings& settings, bool isDefault) {
  settings_ = settings;
  isDefault_ = isDefault;
  const QList<sketch_paper::NamedColor>& named = sketch_paper::namedColors();
  for (int i = 0; i < swatches_.size(); ++i) {
    // The cast holds because the constructor is the one place that fills the list, and it adds
    // nothing but PaperSwatch objects. The tiles below rely on the same rule.
    auto* swatch = static_cast<PaperSwatch*>(swatches_[i]);
    swatch->selected = sketch_paper::swatchSelected(named[i].bg, settings_.bg);
    swatch->update();
  }
  const int kind = sketch_paper::paperKind(settings_);
  // The tiles preview each kind on the current paper, so a new page colour changes all six, not
  // just the selected one.
  const QColor paper = sketch_paper::paperColor(settings_.bg);
  const QColor lines = sketch_paper::tileLineColor(settings_);
  for (int i = 0; i < tiles_.size(); ++i) {
    auto* tile = static_cast<PaperTile*>(tiles_[i]);
    tile->selected = i == kind;
    tile->paper = paper;
    tile->lines = lines;
    tile->update();
  }
  // Setting the value or the selected segment does not call back, so refreshing these controls
  // cannot start another edit.
  spacing_->setValue(settings_.lineGap);
  strength_->setSelected(sketch_paper::ruleIndex(settings_.rule));
  margin_->setChecked(settings_.vline);
  marginPos_->setValue(settings_.vlineX);
  size_->setSelected(sketch_paper::sizeIndex(settings_.size));
  orientation_->setSelected(settings_.landscape ? 1 : 0);
  default_->setChecked(isDefault_);
  // The settings decide which rows and hints exist and what the captions say, and arrange() works
  // that out, so a repaint alone would show the old texts.
  requestLayout();
  update();
}

int SketchPageSetupPanel::widthIn(int available) { return sketch_panels::cardWidth(available); }

// A dry run of arrange(): no widget is moved and no text collected. Rounding up keeps the last
// fraction of a pixel inside the panel.
int SketchPageSetupPanel::heightFor(int width) const {
  return int(std::ceil(arrange(width, false, nullptr)));
}

QString SketchPageSetupPanel::colorCaption() const {
  return QStringLiteral("Page color \u00b7 ") + sketch_paper::colorName(settings_.bg);
}

QString SketchPageSetupPanel::spacingReadout() const {
  return QString::number(std::lround(settings_.lineGap));
}

QString SketchPageSetupPanel::marginReadout() const { return sketch_paper::marginReadout(settings_.vlineX); }

// Matches the exact painted string, so the colour caption must be given in upper case, as
// arrange() stores it. If two texts are equal, the one laid out first wins; before the first
// layout there is nothing to find.
std::optional<QRectF> SketchPageSetupPanel::textBox(const QString& text) const {
  for (const Text& t : texts_)
    if (t.text == text) return t.box;
  return std::nullopt;
}

bool SketchPageSetupPanel::darkHintShown() const { return SketchToolController::isDarkPage(settings_.bg); }

// Kind 0 is the paper without a pattern, so spacing and strength would have nothing to act on.
bool SketchPageSetupPanel::spacingShown() const { return sketch_paper::paperKind(settings_) != 0; }

// Walks down the panel adding up heights and returns the bottom edge, margin included, which is
// the panel's height. The heights must not depend on apply or texts, or heightFor() would promise
// a different size from the one laid out.
double SketchPageSetupPanel::arrange(int width, bool apply, QList<Text>* texts) const {
  // Visibility is set both ways, so a control hidden by earlier settings comes back when it is
  // needed. A hidden one keeps its old geometry.
  auto put = [apply](QWidget* w, QRectF box, bool shown = true) {
    if (!apply) return;
    w->setVisible(shown);
    if (shown) w->setGeometry(box.toAlignedRect());
  };
  // The defaults describe a section caption. Passing muted as false with bold as true marks a
  // readout, which paintEvent() aligns to the right.
  auto text = [texts](QRectF box, QString t, int pixels = 12, bool muted = true, bool bold = true) {
    if (texts) texts->append({box, std::move(t), pixels, muted, bold});
  };
  double y = 6;
  put(back_, QRectF(0, y, width - 48, 44));
  put(close_, QRectF(width - 44, y + 6, 32, 32));
  y += 48;
  if (settings_.pdfId) {
    const QString hint = QStringLiteral(
        "This page comes from a PDF, which keeps its own background, size and orientation. The settings "
        "below show on the pages you add yourself.");
    // The hint's height depends on how it wraps, so it is measured at the same width and size it
    // is then painted with, and everything below moves down by that amount.
    const double h = wrappedHeight(this, hint, 12, width - 2 * kSetupSide);
    text(QRectF(kSetupSide, y + 6, width - 2 * kSetupSide, h), hint, 12, true, false);
    y += 6 + h + 4;
  }
  // In two columns, each half has its own side padding and its own running height: a for the
  // first, b for the second.
  const bool two = width >= sketch_panels::kTwoColumns;
  const double column = two ? width / 2.0 : width;
  // The first column: colour and paper.
  double a = y;
  const double cx = kSetupSide, cw = column - 2 * kSetupSide;
  text(QRectF(cx, a, cw, kSetupCaption), colorCaption().toUpper());
  a += kSetupCaption;
  for (int row = 0; row < 2; ++row) {
    const double share = cw / 7;
    for (int i = 0; i < 7; ++i) put(swatches_[row * 7 + i], QRectF(cx + i * share, a, share, kSwatchRow));
    // The gap of 8 goes between the two rows, not after the last: 40 + 8 + 40 = 88.
    a += kSwatchRow + (row == 0 ? 8 : 0);
  }
  if (darkHintShown()) {
    const QString hint = QStringLiteral("On dark paper, black ink is shown in white.");
    const double h = wrappedHeight(this, hint, 12, cw);
    text(QRectF(cx, a + 6, cw, h), hint, 12, true, false);
    a += 6 + h;
  }
  a += 10;
  text(QRectF(cx, a, cw, kSetupCaption), QStringLiteral("PAPER"));
  a += kSetupCaption;
  for (int row = 0; row < 2; ++row) {
    // Three tiles share the width left by two gaps of 8. With cw at 328 each is 104 wide, the
    // steps are 112, and the third ends at 224 + 104 = 328.
    const double share = (cw - 16) / 3;
    for (int i = 0; i < 3; ++i) put(tiles_[row * 3 + i], QRectF(cx + i * (share + 8), a, share, kTileRow));
    a += kTileRow + (row == 0 ? 8 : 0);
  }
  const bool spaced = spacingShown();
  if (spaced) {
    a += 10;
    text(QRectF(cx, a, cw, kSetupCaption), QStringLiteral("SPACING \u00b7 ALL PAGES"));
    a += kSetupCaption;
    // The slider gives up 42: 38 for the readout at the right edge and 4 between them.
    put(spacing_, QRectF(cx, a, cw - 42, 32));
    text(QRectF(cx + cw - 38, a, 38, 32), spacingReadout(), 13, false, true);
    a += 36;
    text(QRectF(cx, a, cw, kSetupCaption), QStringLiteral("STRENGTH"));
    a += kSetupCaption;
    put(strength_, QRectF(cx, a, cw, sketch_panels::kSegHeight));
    a += sketch_panels::kSegHeight;
  } else {
    // These must be hidden explicitly; merely skipping them would leave them visible where the
    // last layout put them.
    put(spacing_, {}, false);
    put(strength_, {}, false);
  }
  // The second column: the margin line, the size and the orientation.
  const double bx = two ? column : 0;
  // Two columns start at the same height; in a single column the second part continues below the
  // first.
  double b = two ? y : a + 12;
  b += 4;
  // The field has the base type because SwitchRow is local to this file. The row includes its own
  // side padding, so it is given the full column rather than the inner width.
  const double marginRow = static_cast<const SwitchRow*>(marginRow_)->heightFor(column);
  put(marginRow_, QRectF(bx, b, column, marginRow));
  b += marginRow;
  if (settings_.vline) {
    text(QRectF(bx + kSetupSide, b, 64, 32), QStringLiteral("Position"), 13, true, false);
    // In a column 360 wide, the label runs from 16 to 80, the slider from 80 to 302 and the
    // readout from 306 to 344.
    put(marginPos_, QRectF(bx + kSetupSide + 64, b, column - 2 * kSetupSide - 64 - 42, 32));
    text(QRectF(bx + column - kSetupSide - 38, b, 38, 32), marginReadout(), 13, false, true);
    b += 36;
  } else {
    put(marginPos_, {}, false);
  }
  b += 10;
  text(QRectF(bx + kSetupSide, b, column - 2 * kSetupSide, kSetupCaption), QStringLiteral("PAGE SIZE"));
  b += kSetupCaption;
  put(size_, QRectF(bx + kSetupSide, b, column - 2 * kSetupSide, sketch_panels::kSegHeight));
  b += sketch_panels::kSegHeight + 8;
  text(QRectF(bx + kSetupSide, b, column - 2 * kSetupSide, kSetupCaption), QStringLiteral("ORIENTATION"));
  b += kSetupCaption;
  put(orientation_, QRectF(bx + kSetupSide, b, column - 2 * kSetupSide, sketch_panels::kSegHeight));
  b += sketch_panels::kSegHeight;
  // With two columns the taller one decides where the shared footer starts; with one column, b is
  // already the lower.
  double bottom = std::max(a, b) + 8 + 4;
  const double half = (width - 2 * kSetupSide - 8) / 2;
  put(reset_, QRectF(kSetupSide, bottom, half, 40));
  put(apply_, QRectF(kSetupSide + half + 8, bottom, half, 40));
  bottom += 40 + 2 + 4;
  // This row spans the whole panel even in two columns, so it is measured at the full width.
  const double defaultRow = static_cast<const SwitchRow*>(defaultRow_)->heightFor(width) + 6;
  put(defaultRow_, QRectF(0, bottom, width, defaultRow));
  bottom += defaultRow + 8;
  return bottom;
}

void SketchPageSetupPanel::layoutChildren() {
  // arrange() appends, so texts left from the previous layout would be painted twice.
  texts_.clear();
  arrange(width(), true, &texts_);
  update();
}

void SketchPageSetupPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(Qt::NoPen);
  p.setBrush(colors.surface);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
  for (const Text& t : std::as_const(texts_)) {
    p.setFont(ui::fontOf(this, t.pixels, t.bold ? QFont::DemiBold : QFont::Normal));
    p.setPen(t.muted ? ui::atOpacity(colors.onSurface, 0.6) : colors.onSurface);
    // Right alignment keeps a number at the panel's edge as its digits change.
    const bool readout = !t.muted && t.bold;
    p.drawText(t.box, (readout ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap,
               t.text);
  }
}
