#pragma once
// The progress of one long AI job as its panel shows it: title, subtitle,
// counts, a note, and the user's cancel, which fires its trigger once.
// Once disposed, changes no longer reach anyone.
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/observable.h"

class AiProgress {
 public:
  AiProgress(QString title, QString subtitle);

  QString title;
  QString subtitle;
  std::optional<int> done;
  std::optional<int> total;
  std::optional<QString> note;
  bool cancelled() const { return cancelled_; }
  bool disposed() const { return disposed_; }

  void update(QString title, QString subtitle, std::optional<int> done, std::optional<int> total);
  void setNote(QString text);
  // done / total in 0..1 when both are known and total is above 0.
  std::optional<double> fraction() const;
  // Once: later calls do nothing.
  void cancel();
  void dispose();

  Subscription listen(std::function<void()> listener) { return changed_->listen(std::move(listener)); }
  // Fires when the user cancels; a job races against it.
  Subscription onCancel(std::function<void()> listener) { return cancelTrigger_.listen(std::move(listener)); }

  void _changed();

 private:
  bool cancelled_ = false;
  bool disposed_ = false;
  std::unique_ptr<Notifier> changed_ = std::make_unique<Notifier>();
  Notifier cancelTrigger_;
};
