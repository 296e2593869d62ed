/*
 * Builds and runs one card row: two text editors, their media, an optional player and a painted
 * footer with tool buttons. Inputs arrive whole through the constructor or setInputs, and the sync
 * methods push them into the child widgets; user actions leave through the callbacks, and the row
 * does not change its inputs by itself. preferredHeight, sideBox and layoutChildren share one set
 * of measures, which paintEvent and the mouse handlers also rely on, so a change to one has to be
 * carried through the others. Mouse presses and the long-press recognizer work side by side, with
 * flags deciding whether a press ends as a tap, a divider drag, a reorder or a long press.
 */
#include "screens/cards/card_row.h"

#include <QtCore/QDateTime>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "editor/text_editor.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_menus.h"
#include "screens/cards/card_mini_player.h"
#include "screens/cards/card_side_media.h"
#include "screens/cards/card_tools.h"
#include "screens/cards/deck_settings.h"
#include "screens/cards/recording_slide_out.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

constexpr double kRecGap = 14;  // after each of the slide-out's buttons

QFont labelFont(const QWidget* w, bool bold) {
  QFont f = ui::fontOf(w, 10, bold ? QFont::Bold : QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  return f;
}

// The pill that shows the card's level and opens the level menu.
class LevelPill : public ui::Pressable {
 public:
  explicit LevelPill(QWidget* parent) : ui::Pressable(parent) {}
  // Setting label or tint does not resize or repaint the pill. syncTools does both after writing
  // them, and any other writer has to do the same.
  QString label;
  std::optional<QColor> tint;
  QSize sizeHint() const override {
    QFont f = ui::fontOf(this, 12, QFont::DemiBold);
    // The 34 covers the left inset of 10, some slack and the arrow. For a label 40 wide the pill
    // is 74: the text box runs from 10 to 56 and the arrow from 57 to 65, so the two do not meet.
    return {int(QFontMetricsF(f).horizontalAdvance(label)) + 34, 24};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    const QColor ink = tint.value_or(colors.onSurfaceVariant);
    QColor fill = ink;
    // The fill is the ink colour at 12% at rest, and it grows with the state layer: a layer of 0.5
    // gives 16%.
    fill.setAlphaF(float(0.12 + 0.08 * stateLayer()));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QFont f = ui::fontOf(this, 12, QFont::DemiBold);
    p.setFont(f);
    p.setPen(isEnabled() ? ink : ui::atOpacity(ink, 0.5));
    p.drawText(QRectF(10, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    // The drop-down arrow.
    QPainterPath arrow;
    const QPointF c(width() - 13, height() / 2.0);
    arrow.moveTo(c + QPointF(-4, -2));
    arrow.lineTo(c + QPointF(0, 2));
    arrow.lineTo(c + QPointF(4, -2));
    p.setBrush(Qt::NoBrush);
    // Takes the colour from the pen that drew the text, so the arrow fades with the label when the
    // pill is disabled.
    p.setPen(QPen(p.pen().color(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
  }
};

// One row of the level menu: a dot, the level's name and, muted, when it comes back.
class LevelMenuRow : public ui::Pressable {
 public:
  LevelMenuRow(QString label, QString interval, QColor dot)
      : label_(std::move(label)), interval_(std::move(interval)), dot_(dot) {
    setAccessibleName(label_);
    setMinimumHeight(40);
  }
  QSize sizeHint() const override { return {240, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    if (stateLayer() > 0) p.fillRect(rect(), ui::atOpacity(colors.onSurface, 0.08 * stateLayer()));
    p.setPen(Qt::NoPen);
    p.setBrush(dot_);
    p.drawEllipse(QPointF(22, height() / 2.0), 5, 5);
    QFont f = ui::fontOf(this, 14);
    p.setFont(f);
    p.setPen(colors.onSurface);
    p.drawText(QRectF(38, 0, width() - 120, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    p.setPen(ui::atOpacity(colors.onSurface, 0.55));
    p.drawText(QRectF(0, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignRight, interval_);
  }

 private:
  QString label_, interval_;
  QColor dot_;
};

}  // namespace

namespace card_row {

// The settings decide first whether the card is due; the wording below only covers cards that are
// not. A due time of zero or less gives an empty string, and paintEvent then draws no label.
QString dueLabel(const CardData& card, const DeckSettings& settings, double nowMs) {
  if (settings.isDue(card.level, card.dueMs, nowMs)) return QStringLiteral("Due now");
  if (card.dueMs <= 0) return {};
  const QDate due = QDateTime::fromMSecsSinceEpoch(qint64(card.dueMs)).date();
  const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(nowMs)).date();
  // Counts calendar days in local time, not spans of 24 hours. With now at 23:00 and the card due
  // at 01:00 the next night, the result is 1 and the label says tomorrow, although only two hours
  // remain.
  const qint64 days = today.daysTo(due);
  if (days < 1) return QStringLiteral("Due today");
  if (days == 1) return QStringLiteral("Due tomorrow");
  return QStringLiteral("Due in %1 days").arg(days);
}

// This is the inverse of sideWidth, with x being the middle of the handle. For w = 314 the sides
// share 300, so x = 127 gives (127 - 7) / 300 * 100 = 40. A row no wider than the handle has
// nothing to share and reports 50, which also avoids dividing by zero. An x beyond the ends gives
// a share below 0 or above 100.
double frontShareAt(double x, double w) {
  if (w <= CardRow::kHandleWidth) return 50;
  return (x - CardRow::kHandleWidth / 2) / (w - CardRow::kHandleWidth) * 100;
}

}  // namespace card_row

CardRow::CardRow(CardRowInputs inputs, CardRowCallbacks callbacks, QWidget* parent)
    : ui::View(parent), in_(std::move(inputs)), cb_(std::move(callbacks)) {
  pulse_.setDurationMs(locate_pulse::kDurationMs);
  watch(pulse_);
  if (in_.located) pulse_.forward(0);
  auto* hold = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
  hold->onLongPressStart = [this](const ui::PointerEvent& e) { onHoldStart(e.globalPosition); };
  hold->onLongPressMoveUpdate = [this](const ui::PointerEvent& e) { onHoldMove(e.globalPosition); };
  hold->onLongPressEnd = [this](const ui::PointerEvent&) { onHoldEnd(); };
  // A cancel runs the same ending as a release, so a drag that was started is also ended. If no
  // hold had begun, held_ is false and onHoldEnd does nothing.
  hold->onLongPressCancel = [this] { onHoldEnd(); };
  frontMedia_ = new CardSideMedia(this);
  backMedia_ = new CardSideMedia(this);
  auto* pill = new LevelPill(this);
  pill->onPressed = [this] { openLevelMenu(); };
  levelPill_ = pill;
  swap_ = new CardToolButton(
      icons::swapHorizontal, QStringLiteral("Swap front & back content"),
      [this] {
        if (cb_.onSwap) cb_.onSwap();
      },
      std::nullopt, this);
  collapse_ = new CardToolButton(
      icons::arrowUp, QStringLiteral("Collapse to one line"),
      [this] {
        if (cb_.onCollapse) cb_.onCollapse();
      },
      std::nullopt, this);
  ai_ = new CardToolButton(
      icons::sparkles, QStringLiteral("AI on this card"),
      [this] {
        if (cb_.onAi) cb_.onAi();
      },
      std::nullopt, this);
  media_ = new CardToolButton(
      icons::attach, QString(),
      [this] {
        // The side is read when the button is pressed, not when it is built, and falls back to the
        // front when no side is active. While this card records, the same button reports onRecord
        // instead of onAttach.
        const bool back = in_.activeSide.value_or(false);
        if (in_.recordingHere) {
          if (cb_.onRecord) cb_.onRecord(back);
        } else if (cb_.onAttach) {
          cb_.onAttach(back);
        }
      },
      std::nullopt, this);
  recSlide_ = new RecordingSlideOut(kRecGap, this);
  recSlide_->onTogglePause = [this] {
    if (cb_.onRecPause) cb_.onRecPause();
  };
  recSlide_->onStop = [this] { return cb_.onRecStop(); };
  delete_ = new CardToolButton(
      icons::close, QStringLiteral("Delete card"),
      [this] {
        if (cb_.onDelete) cb_.onDelete();
      },
      ui::Theme::of(this).colors.error, this);
  frontEditor_ = makeEditor(false);
  backEditor_ = makeEditor(true);
  applyEditors();
  syncTools();
  syncMedia();
  syncPlayer();
}

CardRow::~CardRow() = default;

// Builds one side's editor from the inputs as they stand now. The callbacks capture the side and
// not the editor, so they stay right when applyEditors replaces the widget.
TextEditor* CardRow::makeEditor(bool back) {
  TextEditorConfig c;
  c.controller = back ? in_.backCtl : in_.frontCtl;
  c.placeholder = back ? QStringLiteral("Answer…") : QStringLiteral("Question…");
  c.fontSize = 15;
  c.lineHeight = 1.4;
  c.growWithContent = !in_.collapsed;
  c.singleLine = in_.collapsed;
  c.sentenceCase = true;
  c.readOnly = !editable();
  c.onChanged = [this, back] {
    if (cb_.onTextChanged) cb_.onTextChanged(back);
  };
  c.onFocusChanged = [this, back](bool focus) {
    if (focus && cb_.onFieldFocused) cb_.onFieldFocused(back);
    if (cb_.onFieldEditing) cb_.onFieldEditing(back, focus);
  };
  // Keeps the reported height and tells the owner only if the whole row's height differs from the
  // one layoutChildren last recorded. Side by side without media, a front growing from 22 to 44
  // next to a back of 66 changes nothing, because the taller side sets the height.
  c.onHeight = [this, back](double h) {
    (back ? backHeight_ : frontHeight_) = h;
    requestLayout();
    if (preferredHeight() != lastHeight_ && cb_.onHeightChanged) cb_.onHeightChanged();
  };
  (back ? boundBack_ : boundFront_) = back ? in_.backCtl : in_.frontCtl;
  auto* editor = new TextEditor(std::move(c), this);
  editor->show();
  // While the row is held, the pointer moves the row rather than selecting text.
  editor->installEventFilter(this);
  // Qt delivers mouse events to the innermost widget, so a filter on the editor alone would miss
  // those that land on its children. The search covers the descendants that exist at this moment.
  for (QWidget* inner : editor->findChildren<QWidget*>()) inner->installEventFilter(this);
  return editor;
}

// Brings each editor in line with the inputs at the lowest cost. An unchanged editor is left
// alone, a change of read-only alone is applied in place, and a new controller or a change of
// collapsed leads to a new editor. Entering multi-select therefore keeps the widgets, while
// collapsing the row replaces them.
void CardRow::applyEditors() {
  for (const bool back : {false, true}) {
    TextEditor*& editor = back ? backEditor_ : frontEditor_;
    FindableTextController* ctl = back ? in_.backCtl : in_.frontCtl;
    const TextEditorConfig& c = editor->config();
    const bool same = c.controller == ctl && c.singleLine == in_.collapsed && c.readOnly == !editable();
    if (same) continue;
    if (c.controller == ctl && c.readOnly != !editable() && c.singleLine == in_.collapsed) {
      TextEditorConfig next = c;
      next.readOnly = !editable();
      editor->setConfig(std::move(next));
      continue;
    }
    // c comes from this editor's config, so it must not be read after this point. The stored
    // height of the side stays that of the old editor until the new one reports its own.
    delete editor;
    editor = makeEditor(back);
  }
}

void CardRow::setInputs(CardRowInputs inputs) {
  // Measured before in_ is replaced, because preferredHeight reads the inputs and the children
  // directly.
  const int before = preferredHeight();
  const bool wasLocated = in_.located;
  in_ = std::move(inputs);
  // The pulse starts only when located turns from false to true, so a rebuild that still carries
  // the flag does not restart it.
  if (in_.located && !wasLocated) pulse_.forward(0);
  applyEditors();
  syncTools();
  syncMedia();
  syncPlayer();
  requestLayout();
  update();
  // The comparison has to follow the sync calls, since the height depends on the media and the
  // player they update.
  if (preferredHeight() != before && cb_.onHeightChanged) cb_.onHeightChanged();
}

QString CardRow::sideLabel(bool back) const {
  if (!in_.card.extras.swapped) return back ? QStringLiteral("BACK") : QStringLiteral("FRONT");
  return back ? QStringLiteral("BACK · plays as question") : QStringLiteral("FRONT · plays as answer");
}

QString CardRow::dueText() const { return card_row::dueLabel(in_.card, in_.settings, repo::nowMs()); }

RecordingButton* CardRow::recPauseButton() const { return recSlide_->pauseButton(); }

RecordingButton* CardRow::recStopButton() const { return recSlide_->stopButton(); }

QList<CardToolButton*> CardRow::tools() const { return {swap_, collapse_, ai_, media_, delete_}; }

// Decides which footer controls show. A recording card keeps its tools even when it is not active,
// but multi-select and view-only hide them all. With the recording controls open, only the media
// and delete tools stay, next to the slide-out.
void CardRow::syncTools() {
  const bool shown = (in_.active || in_.recordingHere) && !in_.multi && !in_.viewOnly;
  const bool slideOut = in_.recordingHere && in_.recControlsOpen;
  for (CardToolButton* tool : tools())
    tool->setVisible(shown && (!slideOut || tool == media_ || tool == delete_));
  recSlide_->set(shown && slideOut, in_.recordingHere, in_.recPaused);
  collapse_->setIcon(in_.collapsed ? icons::arrowDown : icons::arrowUp,
                     in_.collapsed ? QStringLiteral("Expand") : QStringLiteral("Collapse to one line"));
  const QString side = in_.activeSide.value_or(false) ? QStringLiteral("back") : QStringLiteral("front");
  if (in_.recordingHere)
    media_->setIcon(icons::history, in_.recControlsOpen ? QStringLiteral("Hide recording controls")
                                                        : QStringLiteral("Recording controls"));
  else
    media_->setIcon(icons::attach, QStringLiteral("Attachments (") + side + QStringLiteral(" side)"));
  auto* pill = static_cast<LevelPill*>(levelPill_);
  // A negative index means the card's level is not among the deck's levels. The pill then reads
  // "Rate" and has no tint, so it paints in the theme's neutral colour.
  const int index = in_.settings.levelIndex(in_.card.level);
  pill->label = index < 0 ? QStringLiteral("Rate") : in_.settings.levels[index].label;
  pill->tint = index < 0 ? std::nullopt
                         : std::optional<QColor>(deck_settings::difficultyColor(
                               index, int(in_.settings.levels.size()), ui::Theme::of(this).colors.primary));
  pill->setEnabled(!in_.viewOnly);
  pill->setToolTip(in_.viewOnly ? QStringLiteral("Difficulty") : QStringLiteral("Set difficulty"));
  pill->setAccessibleName(pill->toolTip());
  // The pill's width follows its label, and layoutChildren only moves it, so the new size has to
  // be set here.
  pill->resize(pill->sizeHint());
  pill->update();
}

void CardRow::syncMedia() {
  for (const bool back : {false, true}) {
    CardSideMediaCallbacks cb;
    cb.onOpenEntry = [this, back](const QString& key) {
      if (cb_.onOpenEntry) cb_.onOpenEntry(back, key);
    };
    cb.onToggleAudio = [this](const SketchRecording& rec) {
      if (cb_.onToggleAudio) cb_.onToggleAudio(rec);
    };
    // The handler is passed on only for the active card and only if the owner supplied one. That
    // is why the lambda can call cb_.onRemoveRecording without testing it again; cb_ is not
    // replaced after construction.
    if (in_.active && cb_.onRemoveRecording)
      cb.onRemoveRecording = [this, back](const SketchRecording& rec) { cb_.onRemoveRecording(back, rec); };
    media(back)->set({in_.card.extras.side(back), in_.deckId, in_.activeRecId, nullptr}, std::move(cb));
    // Asked after set(), so that the answer reflects the new content.
    media(back)->setVisible(!in_.collapsed && !media(back)->isEmpty());
  }
}

// Looks for the active recording on both sides, front first, and keeps the first match. If the id
// belongs to another card, playing stays empty and the player is told to follow nothing.
void CardRow::syncPlayer() {
  std::optional<SketchRecording> playing;
  if (in_.activeRecId)
    for (const bool back : {false, true})
      for (const SketchRecording& rec : in_.card.extras.side(back).audio)
        if (!playing && rec.id == *in_.activeRecId) playing = rec;
  card_mini_player::follow(player_, playing, in_.deckId, cb_.onAudioChanged, this);
}

// Includes the gap of 8 above the player, so a row without a shown player reserves neither. A
// player 40 high counts as 48; layoutChildren takes the 8 off again when it places it.
double CardRow::playerHeight() const {
  if (!player_ || !player_->shown()) return 0;
  return player_->heightForWidth(int(width() - 2 * kPad)) + 8;
}

// The handle is taken off before the split, and the back gets what the front leaves, so the parts
// add up to the full width. In a row 334 wide with frontPct 40, w is 314, the front 120, the
// handle 14 and the back 180.
double CardRow::sideWidth(bool back) const {
  const double w = width() - 2 * kPad;
  if (!in_.sideBySide) return w;
  const double fw = (w - kHandleWidth) * in_.frontPct / 100;
  return back ? w - fw - kHandleWidth : fw;
}

double CardRow::mediaHeight(bool back) const {
  if (in_.collapsed || media(back)->isEmpty()) return 0;
  // The 12 is the inset of 6 on both sides that layoutChildren gives the editor and the media.
  // Measuring at another width could give a height that does not fit the placed widget.
  return media(back)->heightForWidth(int(sideWidth(back) - 12));
}

// A collapsed side is always 22 high, whatever its editor last reported. Otherwise 22 is the
// minimum, so an empty field still has a line.
double CardRow::editorHeight(bool back) const {
  if (in_.collapsed) return 22;
  return std::max(22.0, back ? backHeight_ : frontHeight_);
}

// Depends on the current width, because media and player heights do. Stacked, with both editors at
// 22 and no media or player, the body is 2 * 20 + 22 + 22 + 9 = 93 and the row 10 + 93 + 4 + 32 +
// 4 = 143. Side by side the body is 42 and the row 92.
int CardRow::preferredHeight() const {
  const double side = kLabelHeight + 4;
  const double front = editorHeight(false) + mediaHeight(false);
  const double back = editorHeight(true) + mediaHeight(true);
  double body;
  if (in_.sideBySide)
    body = side + std::max(front, back);
  else
    body = 2 * side + front + back + 9;
  return int(std::ceil(kPad + body + playerHeight() + 4 + kFooterHeight + 4));
}

// Side by side, both boxes take the height of the taller side. Stacked with editors of 22 and no
// media, the front runs from 10 to 52 and the back from 61 to 103; the gap of 9 holds the dividing
// line at 56.5.
QRectF CardRow::sideBox(bool back) const {
  const double w = width() - 2 * kPad;
  const double side = kLabelHeight + 4;
  if (in_.sideBySide) {
    const double fw = sideWidth(false);
    const double h =
        side + std::max(editorHeight(false) + mediaHeight(false), editorHeight(true) + mediaHeight(true));
    return back ? QRectF(kPad + fw + kHandleWidth, kPad, sideWidth(true), h) : QRectF(kPad, kPad, fw, h);
  }
  const QRectF front(kPad, kPad, w, side + editorHeight(false) + mediaHeight(false));
  if (!back) return front;
  return QRectF(kPad, front.bottom() + 9, w, side + editorHeight(true) + mediaHeight(true));
}

void CardRow::layoutChildren() {
  for (const bool back : {false, true}) {
    const QRectF box = sideBox(back);
    // The field starts 18 below the top of a box that reserves 20 for label and spacing, which
    // leaves 2 free under the content.
    const QRectF field(box.left() + 6, box.top() + kLabelHeight + 2, box.width() - 12, editorHeight(back));
    editor(back)->setGeometry(field.toRect());
    if (media(back)->isVisible())
      media(back)->setGeometry(
          QRectF(field.left(), field.bottom(), field.width(), mediaHeight(back)).toRect());
  }
  if (player_) {
    const double top = std::max(sideBox(false).bottom(), sideBox(true).bottom()) + 8;
    player_->setGeometry(QRectF(kPad, top, width() - 2 * kPad, playerHeight() - 8).toRect());
  }
  const double footerTop = height() - kFooterHeight - 4;
  // In multi-select the pill moves 26 to the right to clear the selection circle, which paintEvent
  // draws from x = 11 to 29.
  double x = kPad + (in_.multi ? 26 : 0);
  levelPill_->move(int(x), int(footerTop + (kFooterHeight - levelPill_->height()) / 2));
  double right = width() - kPad;
  // Places the tools from the right edge inwards, hidden ones included, so a tool's position does
  // not depend on which others show. Delete and media come first and so stay put when the
  // slide-out replaces the rest.
  for (CardToolButton* tool : {delete_, media_, ai_, collapse_, swap_}) {
    right -= CardToolButton::kSize;
    tool->move(int(right), int(footerTop + 2));
    right -= 8;
    // The slide-out stands where the swap and collapse tools were.
    if (tool == media_) {
      const int w = recSlide_->fullWidth();
      // The slide-out reaches kRecGap past right, because its last button is followed by a gap of
      // that size. The button itself then ends 8 before the media tool, like any neighbour.
      recSlide_->setGeometry(int(right - w + kRecGap),
                             int(footerTop + 2 + (CardToolButton::kSize - RecordingSlideOut::kHeight) / 2), w,
                             RecordingSlideOut::kHeight);
    }
  }
  // The baseline the editors' onHeight compares with, so it has to be refreshed at each layout.
  lastHeight_ = preferredHeight();
}

double CardRow::pulseLevel() const { return pulse_.isAnimating() ? locate_pulse::level(pulse_.value()) : 0; }

void CardRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  // The inset of 1 keeps the active card's border, 2 wide and centred on this edge, inside the
  // widget.
  const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
  const bool marked = in_.active || in_.selected;
  p.setBrush(colors.surface);
  p.setPen(QPen(marked ? colors.primary : ui::atOpacity(colors.onSurface, 0.12), in_.active ? 2 : 1));
  p.drawRoundedRect(frame, 14, 14);
  if (const double level = pulseLevel(); level > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(colors.primary, 0.14 * level));
    p.drawRoundedRect(frame, 14, 14);
  }
  for (const bool back : {false, true}) {
    const QRectF box = sideBox(back);
    const bool activeSide = in_.activeSide && *in_.activeSide == back;
    if (activeSide) {
      p.setPen(QPen(ui::atOpacity(colors.primary, 0.5), 1));
      p.setBrush(ui::atOpacity(colors.primary, 0.05));
      p.drawRoundedRect(box, 10, 10);
    }
    p.setFont(labelFont(this, activeSide));
    p.setPen(activeSide ? colors.primary : ui::atOpacity(colors.onSurface, 0.5));
    p.drawText(QRectF(box.left() + 6, box.top() + 2, box.width() - 12, kLabelHeight),
               Qt::AlignLeft | Qt::AlignVCenter, sideLabel(back));
  }
  p.setPen(ui::atOpacity(colors.onSurface, 0.1));
  if (in_.sideBySide) {
    const QRectF front = sideBox(false);
    // The grip is drawn at the middle of the gap between the sides, the same x that
    // mousePressEvent tests for a divider drag.
    const QPointF c(front.right() + kHandleWidth / 2, front.center().y());
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.25), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c - QPointF(0, 10), c + QPointF(0, 10));
  } else {
    const double y = sideBox(false).bottom() + 4.5;
    p.drawLine(QPointF(kPad, y), QPointF(width() - kPad, y));
  }
  const double footerTop = height() - kFooterHeight - 4;
  if (in_.multi) {
    const QPointF c(kPad + 10, footerTop + kFooterHeight / 2);
    p.setPen(QPen(in_.selected ? colors.primary : ui::atOpacity(colors.onSurface, 0.4), 1.6));
    p.setBrush(in_.selected ? colors.primary : Qt::transparent);
    p.drawEllipse(c, 9, 9);
  }
  if (recSlide_->showsButtons()) {
    QFont f = ui::fontOf(this, 12);
    p.setFont(f);
    p.setPen(QColor(recording_views::kRed));
    const QRectF clock(recSlide_->x() - 48, footerTop, 42, kFooterHeight);
    p.drawText(clock, Qt::AlignVCenter | Qt::AlignRight, sketch_audio::formatClock(in_.recSecs));
  }
  const QString due = dueText();
  if (!due.isEmpty()) {
    QFont f = ui::fontOf(this, 12);
    p.setFont(f);
    p.setPen(in_.active ? colors.primary : ui::atOpacity(colors.onSurface, 0.55));
    const double left = levelPill_->geometry().right() + 10;
    const double right = (swap_->isVisible() ? swap_->x() : width() - kPad) - 8;
    // In a narrow row right can fall before left. The width is then held at 0 instead of going
    // negative, both here and for the eliding.
    p.drawText(QRectF(left, footerTop, std::max(0.0, right - left), kFooterHeight),
               Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(due, Qt::ElideRight, int(std::max(0.0, right - left))));
  }
}

// Starts a fresh press and clears what the last one left behind. pressAt_ also marks that a left
// press is under way; without it the move and release handlers do nothing.
void CardRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressAt_ = event->globalPosition();
  moved_ = false;
  holdTookPress_ = false;
  if (in_.sideBySide && editable()) {
    const QRectF front = sideBox(false);
    // The grab zone is 7 to either side of the handle's middle. In a row 334 wide with frontPct
    // 40, that is from x = 130 to 144.
    if (std::abs(event->position().x() - (front.right() + kHandleWidth / 2)) <= kHandleWidth / 2)
      draggingShare_ = true;
  }
}

void CardRow::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  if (draggingShare_) {
    // Only reports the share; the divider moves once the owner hands back a new frontPct through
    // setInputs. kPad is taken off because frontShareAt counts from the left edge of the front
    // side.
    if (cb_.onFrontShare)
      cb_.onFrontShare(card_row::frontShareAt(event->position().x() - kPad, width() - 2 * kPad));
    return;
  }
  const QPointF delta = event->globalPosition() - *pressAt_;
  // Once set, moved_ stays set for this press, so moving away and coming back is not a tap.
  if (std::hypot(delta.x(), delta.y()) > kHoldSlop) moved_ = true;
}

void CardRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressAt_) return;
  pressAt_.reset();
  // A divider drag uses up its release, even if the pointer never moved, so it cannot also focus a
  // field or count as a tap.
  if (std::exchange(draggingShare_, false)) return;
  if (holdTookPress_ || moved_) return;
  // A tap on a side of an editable card starts editing it; elsewhere it is the row's tap.
  for (const bool back : {false, true}) {
    // In multi-select or view-only the row is not editable, so a tap on a side falls through to
    // onTap.
    if (editable() && sideBox(back).contains(event->position())) {
      if (cb_.onFieldFocused) cb_.onFieldFocused(back);
      editor(back)->focusField();
      return;
    }
  }
  if (cb_.onTap) cb_.onTap();
}

// A hold on the divider is ignored, so one press cannot both resize the sides and move the row.
// held_ ends with the hold, but holdTookPress_ lasts until the next press, so that the release
// still to come is recognised as part of the hold.
void CardRow::onHoldStart(QPointF global) {
  if (draggingShare_) return;
  held_ = true;
  holdTookPress_ = true;
  holdMoved_ = false;
  holdAt_ = global;
  if (in_.canDrag && cb_.onDragStart) cb_.onDragStart(global);
}

void CardRow::onHoldMove(QPointF global) {
  if (!held_) return;
  const QPointF delta = global - holdAt_;
  // The slop is a straight-line distance of 18: an offset of (12, 12) is about 17 and still counts
  // as resting, while (13, 13) is about 18.4 and counts as moved.
  if (std::hypot(delta.x(), delta.y()) > kHoldSlop) holdMoved_ = true;
  if (in_.canDrag && cb_.onDragMove) cb_.onDragMove(global);
}

// With dragging allowed, the end is reported even if the pointer stayed put, and the flag tells
// the owner which it was. Otherwise only a resting hold becomes a long press.
void CardRow::onHoldEnd() {
  if (!std::exchange(held_, false)) return;
  if (in_.canDrag) {
    if (cb_.onDragEnd) cb_.onDragEnd(holdMoved_);
  } else if (!holdMoved_ && cb_.onLongPress) {
    cb_.onLongPress();
  }
}

bool CardRow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Must come before the test below, or the flag from an earlier hold would go on blocking the
  // text fields. The press itself still reaches the editor.
  if (type == QEvent::MouseButtonPress) holdTookPress_ = false;
  // A press that became a hold owns the pointer until the next press: no text selection, no caret move.
  if ((type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) && holdTookPress_) return true;
  return ui::View::eventFilter(watched, event);
}

void CardRow::contextMenuEvent(QContextMenuEvent* event) {
  // Accepting the event keeps it from travelling on to the parent widgets.
  event->accept();
  openCardMenu();
}

// The card's actions as a menu: the tools of the active card, and selecting it.
void CardRow::openCardMenu() {
  // The menu builder gets copies of these values and not the row, so it does not depend on the row
  // still existing or on its inputs staying the same.
  const bool canEdit = !in_.viewOnly;
  const bool collapsed = in_.collapsed;
  const bool canAi = bool(cb_.onAi);
  doc_header::MenuContent content = [canEdit, collapsed, canAi](QWidget*) -> QWidget* {
    QList<QWidget*> rows;
    if (canEdit)
      rows.append(card_menus::valueItem(QStringLiteral("Swap front & back content"), QStringLiteral("swap"),
                                        icons::swapHorizontal));
    rows.append(collapsed ? card_menus::valueItem(QStringLiteral("Expand"), QStringLiteral("collapse"),
                                                  icons::arrowDown)
                          : card_menus::valueItem(QStringLiteral("Collapse to one line"),
                                                  QStringLiteral("collapse"), icons::arrowUp));
    if (canAi)
      rows.append(
          card_menus::valueItem(QStringLiteral("AI on this card"), QStringLiteral("ai"), icons::sparkles));
    if (canEdit) {
      rows.append(card_menus::valueItem(QStringLiteral("Select"), QStringLiteral("select")));
      rows.append(
          card_menus::valueItem(QStringLiteral("Delete card"), QStringLiteral("delete"), icons::close));
    }
    return card_menus::column(rows);
  };
  // The row may be destroyed while the menu is open. The guarded pointer then turns null and the
  // choice is dropped.
  QPointer<CardRow> self(this);
  doc_header::showDockedMenu(this, std::move(content)).then([self](const QVariant& value) {
    if (!self || !value.isValid()) return;
    const QString chosen = value.toString();
    const CardRowCallbacks& cb = self->cb_;
    // Maps the chosen value to a callback. "select" uses onLongPress, so it has the same effect as
    // a resting hold, and an unknown value or an unset callback does nothing.
    const std::function<void()>* action = chosen == u"swap"       ? &cb.onSwap
                                          : chosen == u"collapse" ? &cb.onCollapse
                                          : chosen == u"ai"       ? &cb.onAi
                                          : chosen == u"select"   ? &cb.onLongPress
                                          : chosen == u"delete"   ? &cb.onDelete
                                                                  : nullptr;
    if (action && *action) (*action)();
  });
}

void CardRow::openLevelMenu() {
  if (in_.viewOnly) return;
  const DeckSettings settings = in_.settings;
  const bool hasLevel = !in_.card.level.isEmpty();
  const QColor primary = ui::Theme::of(this).colors.primary;
  doc_header::MenuContent content = [settings, hasLevel, primary](QWidget*) -> QWidget* {
    QList<QWidget*> rows;
    const int n = int(settings.levels.size());
    for (int i = 0; i < n; ++i) {
      const Difficulty& level = settings.levels[i];
      auto* row = new LevelMenuRow(level.label, deck_settings::intervalLabel(level.days),
                                   deck_settings::difficultyColor(i, n, primary));
      // The key is captured by value, so the handler does not depend on the level it was read
      // from. It becomes the menu's result, which the continuation below reads.
      row->onPressed = [row, key = level.key] { doc_header::closeMenu(row, key); };
      rows.append(row);
    }
    if (hasLevel)
      rows.append(card_menus::valueItem(QStringLiteral("Clear rating"), QStringLiteral("\x01clear")));
    return card_menus::column(rows);
  };
  QPointer<CardRow> self(this);
  doc_header::showDockedMenu(this, std::move(content)).then([self](const QVariant& value) {
    if (!self || !value.isValid() || !self->cb_.onSetLevel) return;
    const QString key = value.toString();
    // The clear row's value begins with a control character to keep it apart from level keys, and
    // it must be spelled the same here as where the row is made. It is reported as an empty
    // optional, any other value as the key of the new level.
    self->cb_.onSetLevel(key == QStringLiteral("\x01clear") ? std::nullopt : std::optional<QString>(key));
  });
}
