// Adding a task where the user works.
#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

// ---- adding ----

QCoro::Task<> TaskListScreenState::_addRow() {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  cells_.flush();
  const std::optional<QString> anchor = active_.addAnchor();
  const std::optional<RowPlace> place = model_.writes().placeAfter(anchor);
  const QString id = co_await model_.writes().add(place);
  // A sub-task added under a folded parent would be hidden, so the parent is unfolded.
  if (place && place->sub) model_.folds().unfold(place->parent);
  // Sorting by a column could move the new row far away; the pin ties it to the anchor.
  if (model_.sort().byColumn()) model_.pins().pin(id, anchor);
  _justAdded = id;
  auto reading = _loadRows({id});
  co_await reading;
  if (!_mounted) co_return;
  active_.set(id);
  // Recorded after the read, which brings the new row into the model.
  if (const TaskRow* row = model_.rows().byId(id)) model_.writes().recordAdd(*row);
}
