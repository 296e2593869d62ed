/*
 * Draws the transcript window's title row and switches it between two sets of child tools, one for
 * the title and one for searching. Clicks and edits go out through the hooks; the bar itself
 * changes no transcript state and reads the query, hits and mode from the shared state. Title,
 * subtitle and search counter are painted by the bar, in the room that layoutChildren leaves
 * beside the tools.
 */
#include "screens/panes/players/transcript_title_bar.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include "ai/transcript.h"
#include "audio/sketch_recordings.h"
#include "screens/panes/players/sketch_audio.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/transcript_tools.h"
#include "screens/panes/players/transcript_window_state.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr double kTitleToolGap = 6;
// Layout leaves this gap between field and Previous, and painting puts the counter in it, so both
// must use the same width.
constexpr double kSearchCounterWidth = 52;

}  // namespace

// Title and duration are copied, while the state is held by reference and must outlive the bar.
// The search tools start hidden, so the bar opens in its title form.
TranscriptTitleBar::TranscriptTitleBar(const SketchRecording& recording, const TranscriptWindowState& state,
                                       TranscriptTitleHooks hooks, QWidget* parent)
    : ui::View(parent), title_(recording.title.trimmed()), durMs_(recording.dur), state_(state) {
  undo_ = new ToolSquare(icons::undo, QStringLiteral("Undo"), std::move(hooks.undo), false, this);
  search_ = new ToolSquare(icons::search, QStringLiteral("Search the transcript"),
                           std::move(hooks.openSearch), true, this);
  more_ = new ToolSquare(icons::arrowDown, QStringLiteral("More"), std::move(hooks.menu), true, this);
  close_ = new ToolSquare(icons::close, QStringLiteral("Close"), std::move(hooks.close), true, this);
  searchField_ = new ui::TextField(QStringLiteral("Search the transcript"), this);
  // Copied, not moved, because Previous, Next and Enter in the field each need their own copy.
  const std::function<void(int)> step = hooks.step;
  previous_ = new ToolSquare(
      icons::arrowUp, QStringLiteral("Previous match"), [step] { step(-1); }, false, this);
  next_ = new ToolSquare(
      icons::arrowDown, QStringLiteral("Next match"), [step] { step(1); }, false, this);
  closeSearch_ =
      new ToolSquare(icons::close, QStringLiteral("Close search"), std::move(hooks.closeSearch), true, this);
  for (QWidget* w : std::initializer_list<QWidget*>{searchField_, previous_, next_, closeSearch_}) w->hide();
  const std::function<void()> queryChanged = hooks.queryChanged;
  QObject::connect(searchField_->editor(), &QLineEdit::textChanged, this,
                   [queryChanged](const QString&) { queryChanged(); });
  QObject::connect(searchField_->editor(), &QLineEdit::returnPressed, this, [step] { step(1); });
}

QString TranscriptTitleBar::title() const { return title_.isEmpty() ? QStringLiteral("Recording") : title_; }

QString TranscriptTitleBar::subtitle() const {
  QStringList parts;
  if (durMs_ > 0) parts.append(transcript::fmtStamp(durMs_));
  const size_t speakers = state_.transcript().speakers().size();
  // No speaker or a single one reads "Transcript"; a count appears from two on.
  parts.append(speakers < 2 ? QStringLiteral("Transcript")
                            : QString::number(speakers) + QStringLiteral(" speakers"));
  return parts.join(QStringLiteral(" · "));
}

QString TranscriptTitleBar::searchCounter() const {
  if (state_.query.trimmed().isEmpty()) return {};
  if (state_.hits().empty()) return QStringLiteral("None");
  // currentHit counts from 0, so hit 1 of 7 shows as "2/7".
  return QString::number(state_.currentHit() + 1) + u'/' + QString::number(state_.hits().size());
}

// Layout and painting go by state_.searching, not by this argument, so the caller must keep the
// two equal.
void TranscriptTitleBar::showSearch(bool searching) {
  const std::initializer_list<QWidget*> tools{undo_, search_, more_, close_};
  const std::initializer_list<QWidget*> searchTools{searchField_, previous_, next_, closeSearch_};
  for (QWidget* w : searching ? tools : searchTools) w->hide();
  for (QWidget* w : searching ? searchTools : tools) w->show();
  if (searching) searchField_->editor()->setFocus(Qt::OtherFocusReason);
  requestLayout();
  update();
}

void TranscriptTitleBar::setHits(bool any) {
  previous_->setSquareEnabled(any);
  next_->setSquareEnabled(any);
  // Repaints because the counter is drawn by the bar and changes along with the hits.
  update();
}

// Places tools from the right edge inwards, each one tool width plus 6 px further left. While
// searching, the field takes what remains, never less than zero wide.
void TranscriptTitleBar::layoutChildren() {
  const double w = width();
  const double toolTop = (double(height()) - ToolSquare::kSize) / 2;
  if (state_.searching) {
    double right = w - 12 - ToolSquare::kSize;
    closeSearch_->move(int(right), int(toolTop));
    right -= ToolSquare::kSize + kTitleToolGap;
    next_->move(int(right), int(toolTop));
    right -= ToolSquare::kSize + kTitleToolGap;
    previous_->move(int(right), int(toolTop));
    const double fieldRight = right - kSearchCounterWidth;
    searchField_->setGeometry(QRectF(14, 6, std::max(0.0, fieldRight - 14), height() - 12).toRect());
  } else {
    double right = w - 12 - ToolSquare::kSize;
    // Right to left, so Undo ends up leftmost; painting relies on that to find where the title
    // must stop.
    for (ToolSquare* square : {close_, more_, search_, undo_}) {
      square->move(int(right), int(toolTop));
      right -= ToolSquare::kSize + kTitleToolGap;
    }
  }
}

void TranscriptTitleBar::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (state_.searching) {
    p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(12, 400));
    p.setPen(theme.colors.onSurfaceVariant);
    sketch_audio::drawTabular(p,
                              QRectF(previous_->x() - kSearchCounterWidth, 0, kSearchCounterWidth, height()),
                              searchCounter(), Qt::AlignCenter);
    return;
  }
  const double left = 20;
  // With Undo at x 400 the text gets 400 - 8 - 20 = 372 px; longer text is elided.
  const double room = std::max(0.0, undo_->x() - 8 - left);
  p.setFont(theme.text.titleMedium.font());
  p.setPen(theme.colors.onSurface);
  const QFontMetricsF titleMetrics(p.font());
  const double titleHeight = titleMetrics.height();
  const QFont small = ui::Theme::of(this).text.bodyMedium.fontAt(12, 400);
  const double subHeight = QFontMetricsF(small).height();
  // Centres both lines and their 2 px gap as one block: heights 22 and 16 in a 48 px bar start at
  // 4.
  const double top = (height() - titleHeight - 2 - subHeight) / 2;
  p.drawText(QRectF(left, top, room, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             titleMetrics.elidedText(title(), Qt::ElideRight, room));
  p.setFont(small);
  p.setPen(theme.colors.onSurfaceVariant);
  p.drawText(QRectF(left, top + titleHeight + 2, room, subHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(small).elidedText(subtitle(), Qt::ElideRight, room));
}
