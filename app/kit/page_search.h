// The in-page search of list pages and document headers: the field's text, its
// open flag and the field that takes focus. The page that creates it filters
// its rows with query() or matches() and disposes it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/observable.h"
#include "ui/text_editing.h"

class PageSearch {
 public:
  // The second focus attempt follows the first (after the next frame) by this much.
  static constexpr qint64 kRefocusMs = 120;

  explicit PageSearch(QString hint);
  ~PageSearch();
  PageSearch(const PageSearch&) = delete;
  PageSearch& operator=(const PageSearch&) = delete;

  const QString& hint() const { return hint_; }
  ui::TextEditingController& controller() { return controller_; }
  bool isOpen() const { return open_; }
  bool isDisposed() const { return disposed_; }

  // While open, the field's text trimmed and lower-cased; while closed, "".
  QString query() const;
  // True for an empty query, or when the lower-cased text contains it.
  bool matches(const QString& text) const;

  // Opens (notifying only when it was closed) and focuses the field soon.
  void open();
  // Closes and notifies; the text stays for the next open.
  void close();
  // Empties the field, notifies and focuses the field soon; the open flag stays.
  void clear();
  // Ends the search: no more notices, and pending focus requests are dropped.
  void dispose();

  // The search field shown for this search registers its editor here; focus requests go to it.
  void setFocusTarget(QWidget* editor) { focusTarget_ = editor; }
  QWidget* focusTarget() const { return focusTarget_; }

  Subscription listen(std::function<void()> listener) { return changed_.listen(std::move(listener)); }
  void notify() const;

 private:
  // After the next frame, and again 120 ms later, focus the field; skipped once disposed.
  void focusSoon();
  void focusField();

  QString hint_;
  ui::TextEditingController controller_;
  bool open_ = false;
  bool disposed_ = false;
  QPointer<QWidget> focusTarget_;
  Notifier changed_;
  Timer refocus_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
