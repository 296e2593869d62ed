/*
 * Stores a close guard in a ui::Scope on its owner and looks one up from a context, null if none.
 */
#include "kit/doc_close_guard.h"

#include "ui/scope.h"

void DocCloseGuard::provide(QWidget* owner, ConfirmClose confirmClose) {
  ui::Scope<DocCloseGuard>::provide(owner, DocCloseGuard{std::move(confirmClose)});
}

const DocCloseGuard* DocCloseGuard::maybeOf(const QWidget* context) {
  const auto* scope = ui::Scope<DocCloseGuard>::maybeOf(context);
  return scope ? &scope->value() : nullptr;
}
