// Opening documents: the close guard that a document screen carries.
#pragma once

#include <QCoro/QCoroTask>
#include <functional>

class QWidget;

// The question a document asks before its screen closes; the escape boundary
// inside it awaits the answer and stays unless it is true.
struct DocCloseGuard {
  using ConfirmClose = std::function<QCoro::Task<bool>(QWidget* context)>;

  ConfirmClose confirmClose;

  // Makes `owner` carry the guard for everything below it.
  static void provide(QWidget* owner, ConfirmClose confirmClose);
  // The nearest guard at or above `context`, or none.
  static const DocCloseGuard* maybeOf(const QWidget* context);
};
