/*
 * Shows the word-mark above a line that counts the documents, and hosts the consumer of launch
 * requests. The constructor subscribes to the repository and starts the first reload; later ones
 * come from a change of revision or readiness, or from the consumer's callback. A reload rewrites
 * the summary, and layout places it below the mark.
 */
#include "screens/home_screen.h"

#include "base/uncaught.h"
#include "repo/repo.h"
#include "screens/drive_full_dialog.h"
#include "screens/launch_request_consumer.h"
#include "screens/span_text.h"
#include "theme/brand_mark.h"
#include "ui/theme.h"

HomeScreen::HomeScreen(AppThemeKey key, QWidget* parent)
    : View(parent),
      key_(key),
      mark_(new BrandMark(20, this)),
      summary_(new SpanText({}, {14, 1.4, 400, QColor(), Qt::AlignLeft}, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  launchRequests_ = new LaunchRequestConsumer([this] { uncaught::launch(reload()); }, this);
  keep(Repo::driveFull.listen(
      [this](bool) { uncaught::launch(drive_full_dialog::maybeShowDriveFullDialog(this)); }));
  keep(Repo::revision.listen([this](int) { uncaught::launch(reload()); }));
  keep(Repo::ready.listen([this](bool) { uncaught::launch(reload()); }));
  uncaught::launch(reload());
}

QString HomeScreen::summary() const { return summary_->text(); }

QCoro::Task<> HomeScreen::reload() {
  // The view can be destroyed while the previews load, so the guarded pointer is checked before a
  // member is touched again.
  QPointer<HomeScreen> self(this);
  if (!Repo::ready.value()) {
    summary_->setRuns({{QStringLiteral("Opening your documents…")}});
    co_return;
  }
  const QList<DocPreview> previews = co_await Repo::loadPreviews();
  if (!self) co_return;
  const qsizetype shown = previews.size();
  summary_->setRuns({{shown == 0   ? QStringLiteral("No documents yet.")
                      : shown == 1 ? QStringLiteral("1 document")
                                   : QStringLiteral("%1 documents").arg(shown)}});
  // Another text can wrap to another number of lines, and its height is only worked out in
  // layoutChildren.
  requestLayout();
}

void HomeScreen::layoutChildren() {
  // The theme of where the view stands, not of the moment it was made: before it has
  // a parent it sees the neutral light theme, whose dark ink is lost on a dark backdrop.
  summary_->setStyle({14, 1.4, 400, ui::Theme::of(this).colors.onSurface, Qt::AlignLeft});
  const QSize mark = mark_->sizeHint();
  mark_->setGeometry(24, 24, mark.width(), mark.height());
  // A margin of 24 on both sides: a view 400 wide leaves 352 for the text.
  summary_->setGeometry(24, 24 + mark.height() + 16, width() - 48, summary_->heightForWidth(width() - 48));
}
