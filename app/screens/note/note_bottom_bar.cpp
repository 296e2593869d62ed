/*
 * Builds three chips and a strip of text tools and shares the bar's width among them. Presses and
 * tool changes go out through the callbacks in actions_, so the only state kept here is whether
 * the tools are open and how far the strip has grown. setToolsOpen() flips the flag and starts
 * opening_, whose changes run arrange() again; arrange() places the chips and hands the room left
 * over to placeStrip(), which scales the clipping box by the animation's value. Whether the note
 * records is asked anew at each layout and paint.
 */
#include "screens/note/note_bottom_bar.h"

#include <QPainter>
#include <cmath>

#include "recording/recording_center.h"
#include "screens/panes/hscroll_hint.h"
#include "screens/panes/players/recording_controls.h"
#include "ui/curves.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// Three sliders: the note settings chip.
void paintTune(QPainter& p, const QRectF& r, const QColor& ink, const QColor& knob) {
  const QPointF c = r.center();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  const double knobs[] = {-3.5, 3, -1};
  for (int i = 0; i < 3; ++i) {
    const double y = c.y() + (i - 1) * 5.5;
    p.drawLine(QPointF(c.x() - 8, y), QPointF(c.x() + 8, y));
    // The knob goes on after its line and is filled with the colour passed in, the bar's own
    // background, so it reads as a ring with the line hidden behind it.
    p.setBrush(knob);
    p.drawEllipse(QPointF(c.x() + knobs[i], y), 2.2, 2.2);
  }
}

// A bar chip: a label on a rounded tint while active.
FormatToolButton::Painter chipLabel(std::function<QString()> label) {
  // The label is a function called at each paint, so the text can follow toolsOpen_ without the
  // button being rebuilt.
  return [label = std::move(label)](QPainter& p, const QRectF& r, const FormatToolButton& b) {
    QFont font = ui::fontOf(&b, 13, QFont::DemiBold);
    p.setFont(font);
    p.setPen(b.isActive() ? ui::Theme::of(&b).colors.primary : ui::Theme::of(&b).colors.onSurface);
    p.drawText(r, Qt::AlignCenter, label());
  };
}

}  // namespace

NoteBottomBar::NoteBottomBar(NoteBarActions actions, QWidget* parent)
    : ui::View(parent), actions_(std::move(actions)) {
  toolsChip_ = new FormatToolButton(QStringLiteral("Text tools"), chipLabel([this] {
                                      return toolsOpen_ ? QStringLiteral("Hide text tools")
                                                        : QStringLiteral("Text tools");
                                    }),
                                    QSize(120, int(kHeight)), this);
  toolsChip_->onPressed = [this] { actions_.onToggleTools(); };
  settingsChip_ = new FormatToolButton(
      QStringLiteral("Note settings"),
      [](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        const auto& colors = ui::Theme::of(&b).colors;
        paintTune(p, r, colors.onSurface, colors.surfaceContainer);
      },
      QSize(40, int(kHeight)), this);
  settingsChip_->onPressed = [this] { actions_.onSettings(); };
  attachChip_ = new FormatToolButton(
      QStringLiteral("Attachments"),
      [this](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        const auto& colors = ui::Theme::of(&b).colors;
        if (actions_.recording()) {
          // The note's own recording: a red dot and its running time.
          const QColor red(recording_views::kRed);
          recording_views::paintGlyph(p, recording_views::Glyph::recordDot,
                                      QRectF(r.left() + 6, r.center().y() - 8, 16, 16), red);
          QFont font = ui::fontOf(&b, 13, QFont::Bold);
          p.setFont(font);
          p.setPen(red);
          // The clock starts past the dot, which ends 22 px in, and gets the width less 26: 46 px
          // in the 72 px chip of a recording note.
          p.drawText(QRectF(r.left() + 24, r.top(), r.width() - 26, r.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     recording_views::truncatedClock(RecordingCenter::elapsedMs.value()));
          return;
        }
        icons::paint(p, icons::attach, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)),
                     b.isActive() ? colors.primary : colors.onSurface);
      },
      QSize(40, int(kHeight)), this);
  attachChip_->onPressed = [this] { actions_.onAttachments(); };
  buildStrip();
}

// The button has no parent here, since it is handed to the toolbar in its trailing list. The
// handler keeps its own copy of the prefix, so both list buttons share onPrefix.
FormatToolButton* NoteBottomBar::listButton(const QString& tooltip, const QString& glyph,
                                            const QString& prefix) {
  auto* b = new FormatToolButton(
      tooltip,
      [glyph](QPainter& p, const QRectF& r, const FormatToolButton& b) {
        QFont font = ui::fontOf(&b, 15);
        p.setFont(font);
        p.setPen(ui::Theme::of(&b).colors.onSurface);
        p.drawText(r, Qt::AlignCenter, glyph);
      },
      QSize(40, 40));
  b->onPressed = [this, prefix] { actions_.onPrefix(prefix); };
  return b;
}

void NoteBottomBar::buildStrip() {
  FormatToolbarConfig t;
  t.controller = actions_.controller;
  t.focus = actions_.focus;
  t.onChanged = [this] { actions_.onChanged(); };
  t.onPanel = [this] { actions_.onPanel(); };
  t.onHeading = [this](std::optional<QString> size) { actions_.onHeading(std::move(size)); };
  t.trailing = {
      listButton(QStringLiteral("Bulleted list"), QStringLiteral("\u2022\u2261"), QStringLiteral("- ")),
      listButton(QStringLiteral("Numbered list"), QStringLiteral("1\u2261"), QStringLiteral("1. "))};
  // A strip that scrolls sideways when the bar is narrower than the tools, inside a box that clips it.
  fill_ = new QWidget(this);
  toolbar_ = new FormatToolbar(std::move(t));
  strip_ = new HScrollHint(toolbar_, fill_);
  fill_->setVisible(toolsOpen_);
  // The strip grows inside a bar whose own size stays the same, so no resize would lay it out; the
  // animation has to ask for it.
  keep(opening_.listen([this] { arrange(); }));
}

void NoteBottomBar::setToolsOpen(bool open) {
  // Compared before the flag is set: a repeated call with the same state starts no animation and
  // only refreshes the chip and the layout. The side chips follow the new state at once, while the
  // strip takes kResizeMs.
  if (open != toolsOpen_) opening_.animateTo(open ? 1 : 0, kResizeMs, ui::curves::easeOut);
  toolsOpen_ = open;
  toolsChip_->setActive(open);
  toolsChip_->setToolTip(open ? QStringLiteral("Hide text tools") : QStringLiteral("Text tools"));
  arrange();
}

// Changes the tooltip alone; the chip's new width is taken up by the next arrange().
void NoteBottomBar::syncRecording() {
  attachChip_->setToolTip(actions_.recording() ? QStringLiteral("Recording — show controls")
                                               : QStringLiteral("Attachments"));
}

int NoteBottomBar::attachChipWidth() const { return actions_.recording() ? 72 : 40; }

void NoteBottomBar::arrange() {
  toolsChip_->setGeometry(0, 0, 120, int(kHeight));
  const int chipW = 40;
  const int attachW = attachChipWidth();
  // 126 is the 120 px tools chip and a 6 px gap. With the tools open the settings chip needs a bar
  // of at least 412 px: 412 - 126 - 40 - 6 = 240. With them closed both side chips show at
  // whatever width.
  const bool chipFits = !toolsOpen_ || width() - 126 - chipW - 6 >= 240;
  const bool attachFits = !toolsOpen_ || actions_.recording() || width() - 126 - chipW - attachW - 6 >= 240;
  settingsChip_->setVisible(chipFits);
  if (chipFits) settingsChip_->setGeometry(width() - chipW - 4, 0, chipW, int(kHeight));
  attachChip_->setVisible(attachFits);
  if (attachFits)
    attachChip_->setGeometry(width() - (chipFits ? chipW + attachW + 4 : attachW + 4), 0, attachW,
                             int(kHeight));
  // At width 500 with both chips and no recording, right is 50 + 40 = 90 and the strip gets 500 -
  // 126 - 90 = 284 px. The clamp to 0 keeps a very narrow bar from giving a negative width.
  const int right = (chipFits ? chipW + 10 : 0) + (attachFits ? attachW : 0);
  placeStrip(QRect(126, 0, std::max(0, width() - 126 - right), int(kHeight)));
}

// The box between the empty one of closed tools and the strip's full room, centred on the bar and
// holding the strip at its left end.
void NoteBottomBar::placeStrip(const QRect& open) {
  const double t = opening_.value();
  // While closing, toolsOpen_ is already false; the value above 0 keeps the box visible until it
  // has shrunk away.
  fill_->setVisible(toolsOpen_ || t > 0);
  // For 284 px of room and t = 0.5 the box is 142 px wide and 40 + 4 * 0.5 = 42 px high, set 1 px
  // down to stay centred.
  const int h = int(std::lround(kClosedHeight + (open.height() - kClosedHeight) * t));
  const int w = int(std::lround(open.width() * t));
  fill_->setGeometry(open.left(), open.top() + (open.height() - h) / 2, w, h);
  // The strip keeps its full size and is only clipped, so the tools are not squeezed. Its negative
  // y cancels the box's offset, -1 against 1 in that example, and the tools stand still on the
  // bar.
  strip_->setGeometry(0, (h - open.height()) / 2, open.width(), open.height());
}

void NoteBottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::Theme::of(this).colors.surfaceContainer);
}
