/*
 * Keeps an in-page search's open flag and text, and moves focus to whichever editor has registered
 * itself.
 */
#include "kit/page_search.h"

#include "ui/frame_scheduler.h"

PageSearch::PageSearch(QString hint) : hint_(std::move(hint)) {
  refocus_.setCallback([this] { focusField(); });
}

PageSearch::~PageSearch() { dispose(); }

QString PageSearch::query() const { return open_ ? controller_.text().trimmed().toLower() : QString(); }

bool PageSearch::matches(const QString& text) const {
  const QString q = query();
  return q.isEmpty() || text.toLower().contains(q);
}

void PageSearch::open() {
  if (disposed_) return;
  if (!open_) {
    open_ = true;
    // Listeners run first, so a header can ask for the layout that creates and registers its
    // editor before focus is requested.
    notify();
  }
  focusSoon();
}

void PageSearch::close() {
  if (disposed_ || !open_) return;
  open_ = false;
  notify();
}

void PageSearch::clear() {
  if (disposed_) return;
  controller_.clear();
  notify();
  focusSoon();
}

void PageSearch::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *alive_ = false;
  refocus_.stop();
  focusTarget_.clear();
  changed_ = Notifier();
}

void PageSearch::notify() const {
  if (!disposed_) changed_.notify();
}

void PageSearch::focusSoon() {
  ui::FrameScheduler::scheduleFrameCallback([this, alive = alive_](qint64) {
    // The callback may run after this object is gone, so the shared flag is checked before any
    // member.
    if (!*alive) return;
    focusField();
    refocus_.start(kRefocusMs);
  });
}

void PageSearch::focusField() {
  if (disposed_ || !focusTarget_) return;
  focusTarget_->setFocus(Qt::OtherFocusReason);
}
