/*
 * Asks where quick-add tiles should be saved and what a home-screen widget should show, then
 * stores the answers. The folder, tile and kind pickers are coroutines that give none when
 * dismissed, so their callers write only after a real choice. Folders and tiles are picked through
 * showPicker, which needs a view installed with setTreePicker; kinds use QuickKindsDialog in a
 * modal overlay. The two configure functions read a widget's stored JSON, seed a picker with it
 * and save what comes back. The context widget can die while a coroutine is suspended, so a
 * QPointer is tested before the widget is used again.
 */
#include "screens/home/quick_add_pickers.h"

#include <QtGui/QPainter>

#include "base/doc_kinds.h"
#include "platform/launch_bridge_io.h"
#include "platform/quick_launch.h"
#include "repo/repo_docs.h"
#include "ui/controls.h"
#include "ui/overlay.h"
#include "ui/route.h"
#include "ui/theme.h"

namespace quick_launch_ui {

namespace {

// Built on the first call, so a view can be installed even during another unit's static
// initialisation.
TreePicker& treePicker() {
  static TreePicker picker;
  return picker;
}

FolderMaker& folderMaker() {
  static FolderMaker maker;
  return maker;
}

// Gives none without a context or an installed view, and also when the context dies during either
// wait, even if a pick was made by then.
QCoro::Task<std::optional<TileTreePick>> showPicker(QWidget* context, TreePickerRequest request) {
  if (!context || !treePicker()) co_return std::nullopt;
  QPointer<QWidget> alive(context);
  TileNodePtr tree = co_await tile_tree::loadTileTree();
  if (!alive) co_return std::nullopt;
  // Copied into the coroutine frame: if the picker is a lambda coroutine, its captures live in the
  // function object, which must outlast the wait even if setTreePicker replaces the installed one.
  TreePicker picker = treePicker();
  auto shown = picker(context, tree, std::move(request));
  std::optional<TileTreePick> pick = co_await std::move(shown);
  if (!alive) co_return std::nullopt;
  co_return pick;
}

}  // namespace

void setTreePicker(TreePicker picker) { treePicker() = std::move(picker); }
void setFolderMaker(FolderMaker maker) { folderMaker() = std::move(maker); }

// Takes the id by value because the frame has to own it across the waits. A document without a
// kind reads as an empty string and fails the folder test.
QCoro::Task<bool> _usableFolder(QString id) {
  if (!(co_await Repo::docExists(id))) co_return false;
  if ((co_await Repo::docKind(id)).value_or(QString()) != doc_kinds::kFolder) co_return false;
  if (co_await Repo::isTrashed(id)) co_return false;
  if (co_await Repo::isArchived(id)) co_return false;
  co_return !Repo::isViewOnly(id);
}

bool folderPickable(const TileNode& node) {
  // Home has no document behind its empty id, so it is accepted before the repository is asked
  // about it.
  if (node.id.isEmpty()) return true;  // Home
  return node.isFolder() && !Repo::isViewOnly(node.id) && !Repo::isDemoDoc(node.id);
}

bool widgetTilePickable(const TileNode& node) { return !node.id.isEmpty() && !Repo::isDemoDoc(node.id); }

QString quickAddFolderMessage(bool lost) {
  return (lost ? QStringLiteral("The folder new tiles went to is gone. ") : QString()) +
         QStringLiteral(
             "Tiles you start from a widget, shortcut or Quick Settings are saved here. Change it any "
             "time in Menu → Widgets & shortcuts.");
}

// "  Trip " proposes "Trip"; an empty or blank search proposes "Quick notes".
QString proposedFolderName(const QString& search) {
  const QString name = search.trimmed();
  return name.isEmpty() ? QStringLiteral("Quick notes") : name;
}

// The stored folder has three states: none was chosen yet, "" is Home and needs no check, and an
// id must still pass _usableFolder. The result is none only when the user has to be asked and no
// choice comes back.
QCoro::Task<std::optional<QString>> ensureQuickAddFolder(QWidget* context) {
  QPointer<QWidget> alive(context);
  const std::optional<QString> stored = QuickLaunch::folder();
  if (stored && stored->isEmpty()) co_return QString();
  if (stored) {
    const bool usable = co_await _usableFolder(*stored);
    if (usable) co_return *stored;
  }
  if (!alive) co_return std::nullopt;
  // A stored value that gets this far has failed the check, so has_value() is what selects the "is
  // gone" message.
  const std::optional<QString> picked = co_await pickQuickAddFolder(context, stored.has_value());
  // Written only on a pick; after a dismissal the stored value stays and the next call asks again.
  if (picked) QuickLaunch::setFolder(*picked);
  co_return picked;
}

QCoro::Task<std::optional<QString>> pickQuickAddFolder(QWidget* context, bool lost) {
  co_return co_await _pickFolder(context, QuickLaunch::folder(), quickAddFolderMessage(lost),
                                 QStringLiteral("Where should new tiles go?"));
}

// The result has two empty forms that must stay apart: none means no choice, while an optional
// holding "" means Home.
QCoro::Task<std::optional<QString>> _pickFolder(QWidget* context, std::optional<QString> current,
                                                QString message, QString title) {
  TreePickerRequest request;
  request.mode = TileTreeMode::destination;
  request.title = title;
  request.message = message;
  request.searchHint = QStringLiteral("Search folders");
  request.confirmLabel = QStringLiteral("Save here");
  // A current value of "" preselects Home; without a current value nothing is preselected.
  if (current) request.initial = {*current};
  request.filter = folderPickable;
  request.createLabel = QStringLiteral("New folder");
  request.create = [](QWidget* at, QString search, QString parent) -> QCoro::Task<std::optional<QString>> {
    if (!folderMaker()) co_return std::nullopt;
    // The local copy keeps the maker's captures alive until its task finishes, as in showPicker.
    FolderMaker maker = folderMaker();
    auto made = maker(at, proposedFolderName(search), parent);
    co_return co_await std::move(made);
  };
  const std::optional<TileTreePick> pick = co_await showPicker(context, std::move(request));
  if (!pick || pick->picked.isEmpty()) co_return std::nullopt;
  // A copy: co_return moves from an lvalue, and the node belongs to the tree.
  co_return QString(pick->picked.front()->id);
}

QCoro::Task<std::optional<QStringList>> pickQuickKinds(QWidget* context, QStringList initial) {
  if (!context) co_return std::nullopt;
  // Shared by the coroutine and the dialog's callbacks, which complete it from outside.
  auto state = std::make_shared<ui::RouteFuture::State>();
  auto* dialog = new QuickKindsDialog(initial);
  // A box filled in later: finish has to exist before insertModal, which takes it as the dismiss
  // callback, yet finish needs the entry that insertModal returns.
  auto entry = std::make_shared<std::shared_ptr<ui::OverlayEntry>>();
  auto finish = [state, entry](std::optional<QStringList> result) {
    // The first answer wins, so a dismissal arriving after Done or Cancel changes nothing.
    if (state->done) return;
    if (*entry) (*entry)->remove();
    ui::RouteFuture::complete(state, result ? QVariant(*result) : QVariant());
  };
  dialog->onDone = finish;
  *entry = ui::Overlay::of(context).insertModal(dialog, ui::Theme::of(context).colors.scrim,
                                                [finish] { finish(std::nullopt); });
  // Centres the dialog at its preferred size: a 320 by 288 dialog in a 400 by 800 window lands at
  // (40, 256).
  const QSize size = dialog->sizeHint();
  const QWidget* window = context->window();
  dialog->setGeometry((window->width() - size.width()) / 2, (window->height() - size.height()) / 2,
                      size.width(), size.height());
  const QVariant result = co_await ui::RouteFuture(state);
  // Cancelling completes with an invalid QVariant, whereas a list, even an empty one, makes a
  // valid one.
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toStringList();
}

QCoro::Task<std::optional<QList<DocSummary>>> pickWidgetTiles(QWidget* context, QStringList initial) {
  TreePickerRequest request;
  request.mode = TileTreeMode::multi;
  request.title = QStringLiteral("Tiles for the widget");
  request.message = QStringLiteral("Choose up to 4 — they appear in the order you pick them.");
  request.emptyText = QStringLiteral("No tiles yet");
  // The same limit as the cut in _tilesConfig; change both together, or picks beyond the cut are
  // dropped on saving.
  request.maxPicks = 4;
  request.initial = initial;
  request.filter = widgetTilePickable;
  const std::optional<TileTreePick> pick = co_await showPicker(context, std::move(request));
  if (!pick) co_return std::nullopt;
  QList<DocSummary> docs;
  for (const TileNodePtr& node : pick->picked) docs.append(node->doc());
  co_return docs;
}

std::optional<stored_json::Object> _widgetConfig(const QList<MethodMap>& widgets, qint64 widgetId) {
  for (const MethodMap& widget : widgets) {
    bool matches = false;
    const MethodValue* config = nullptr;
    // The whole map is read before deciding, since "config" may come before "id". An id that is
    // not an integer never matches.
    for (const auto& [key, value] : widget) {
      if (key == u"id") {
        if (const qint64* id = value.asInt()) matches = *id == widgetId;
      } else if (key == u"config") {
        config = &value;
      }
    }
    if (!matches) continue;
    const QString* text = config ? config->asString() : nullptr;
    if (!text) return stored_json::Object();
    const std::optional<stored_json::Value> parsed = stored_json::parse(*text);
    const stored_json::Object* object = parsed ? parsed->asObject() : nullptr;
    // Returns a copy, because object points into parsed, which ends with this function.
    return object ? *object : stored_json::Object();
  }
  return std::nullopt;
}

// One tile gives the shape {"type":"tiles","tiles":[{"id":…,"kind":…,"title":…}]}. Kind and title
// are stored beside the id, so the text holds them as they were at saving time.
QString _tilesConfig(const QList<DocSummary>& tiles) {
  stored_json::Writer w;
  w.beginObject().key(u"type").string(u"tiles").key(u"tiles").beginArray();
  for (const DocSummary& tile : tiles.mid(0, 4))
    w.beginObject()
        .key(u"id")
        .string(tile.id)
        .key(u"kind")
        .string(tile.kind)
        .key(u"title")
        .string(tile.title)
        .endObject();
  w.endArray().endObject();
  return w.text();
}

// Walking quickKinds instead of the argument fixes the order and drops unknown kinds and
// duplicates.
QString _quickConfig(const QStringList& kinds) {
  stored_json::Writer w;
  w.beginObject().key(u"type").string(u"quick").key(u"kinds").beginArray();
  for (const QString& kind : quickKinds())
    if (kinds.contains(kind)) w.string(kind);
  w.endArray().endObject();
  return w.text();
}

QCoro::Task<> configureTilesWidget(QWidget* context, qint64 widgetId) {
  QPointer<QWidget> alive(context);
  const std::optional<stored_json::Object> config = _widgetConfig(co_await LaunchBridge::widgets(), widgetId);
  // No entry for the widget ends here, but an unreadable configuration comes back as an empty
  // object and simply starts the picker with nothing chosen.
  if (!config || !alive) co_return;
  QStringList initial;
  // Entries that are not objects or lack a text id are skipped, so one bad tile does not lose the
  // others.
  if (const stored_json::Value* tiles = stored_json::memberOf(*config, u"tiles"); tiles && tiles->asArray())
    for (const stored_json::Value& entry : *tiles->asArray())
      if (const stored_json::Object* tile = entry.asObject())
        if (const stored_json::Value* id = stored_json::memberOf(*tile, u"id"); id && id->asString())
          initial.append(*id->asString());
  const std::optional<QList<DocSummary>> picked = co_await pickWidgetTiles(context, initial);
  if (picked) co_await LaunchBridge::saveWidget(widgetId, _tilesConfig(*picked));
}

QCoro::Task<> configureQuickWidget(QWidget* context, qint64 widgetId) {
  QPointer<QWidget> alive(context);
  const std::optional<stored_json::Object> config = _widgetConfig(co_await LaunchBridge::widgets(), widgetId);
  if (!config || !alive) co_return;
  // If this stays empty, the dialog opens with every kind ticked.
  QStringList initial;
  if (const stored_json::Value* kinds = stored_json::memberOf(*config, u"kinds"); kinds && kinds->asArray())
    for (const stored_json::Value& kind : *kinds->asArray())
      if (const QString* text = kind.asString()) initial.append(*text);
  const std::optional<QStringList> picked = co_await pickQuickKinds(context, initial);
  if (!picked) co_return;
  // Saved before the folder question, so dismissing that question does not undo the chosen
  // buttons.
  co_await LaunchBridge::saveWidget(widgetId, _quickConfig(*picked));
  if (alive) co_await ensureQuickAddFolder(context);
}

}  // namespace quick_launch_ui

// ---- the kinds dialog ----

namespace {

// Notes have no test of their own and take the last colour, as would any other kind.
QColor kindColor(const QString& kind) {
  if (kind == doc_kinds::kTaskList) return QColor::fromRgba(0xFF2FA36B);
  if (kind == doc_kinds::kFlashcards) return QColor::fromRgba(0xFF8B6CF0);
  if (kind == doc_kinds::kSketchpad) return QColor::fromRgba(0xFF3B8EEA);
  return QColor::fromRgba(0xFFDAA227);
}

}  // namespace

QuickKindsDialog::QuickKindsDialog(const QStringList& initial, QWidget* parent)
    : View(parent), choice_(initial) {
  for (const QString& kind : quick_launch_ui::quickKinds()) {
    auto* tick = new ui::Toggle(ui::Toggle::Kind::CheckBox,
                                QStringLiteral("New ") + quick_launch_ui::_kindName(kind), this);
    tick->setChecked(choice_.ticked(kind));
    // The toggle's own new value is ignored: choice_ decides, and the tick is set back from it.
    // With only the sketchpad ticked, pressing it leaves it ticked.
    tick->onChanged = [this, tick, kind](bool) {
      // Clearing the last tick is refused: at least one kind stays.
      choice_.toggle(kind);
      tick->setChecked(choice_.ticked(kind));
    };
    ticks_.append(tick);
  }
  auto* cancel = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  cancel->onPressed = [this] {
    if (onDone) onDone(std::nullopt);
  };
  auto* done = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Done"), {}, this);
  done->onPressed = [this] {
    if (onDone) onDone(choice_.kinds());
  };
  cancel_ = cancel;
  done_ = done;
}

// Four rows start at 56, 100, 144 and 188, leaving y at 232 and the buttons at 240, inside the 288
// of sizeHint. Done ends 16 from the right edge, with Cancel 8 to its left.
void QuickKindsDialog::layoutChildren() {
  int y = 56;
  for (ui::Toggle* tick : ticks_) {
    tick->setGeometry(56, y, width() - 72, 44);
    y += 44;
  }
  const QSize d = done_->sizeHint(), c = cancel_->sizeHint();
  done_->setGeometry(width() - 16 - d.width(), y + 8, d.width(), d.height());
  cancel_->setGeometry(width() - 24 - d.width() - c.width(), y + 8, c.width(), c.height());
}

void QuickKindsDialog::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colors.surfaceContainer);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
  p.setFont(theme.text.titleLarge.font());
  p.setPen(theme.colors.onSurface);
  p.drawText(QRectF(24, 16, width() - 48, 32), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Quick-add buttons"));
  // Must keep the same start, step and kind order as layoutChildren, or the marks drift from their
  // ticks. The offset of 12 centres a 20-pixel mark in a 44-pixel row.
  int y = 56;
  for (const QString& kind : quick_launch_ui::quickKinds()) {
    // The kind's mark in its colour.
    p.setPen(Qt::NoPen);
    p.setBrush(kindColor(kind));
    p.drawRoundedRect(QRectF(24, y + 12, 20, 20), 6, 6);
    y += 44;
  }
}
