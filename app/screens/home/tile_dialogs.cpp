/*
 * Modal prompts, pickers and toasts for the tile screens, mostly coroutines that the caller
 * awaits. The small dialogs show a TileDialog on a modal card; a button or swatch closes it with a
 * QVariant, which the awaiting function turns into its own result, an invalid one meaning no
 * answer. The tree pickers load the tile tree, check that the calling widget still exists, fill a
 * TileTreePickerArgs with labels and a filter, and await the picker. The toasts go to the
 * messenger found from the calling widget, and the undo ones start restoreAll when pressed.
 */
#include "screens/home/tile_dialogs.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <algorithm>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "ink/ink.h"
#include "kit/backdrop.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/home/doc_tile.h"
#include "screens/home/tile_tree_picker.h"
#include "text/controllers/sentence_case_formatter.h"
#include "theme/app_theme.h"
#include "ui/icons.h"
#include "ui/overlay.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

constexpr int kDialogWidth = 360;

// A dialog card: a title, an optional message, optional content and a row of buttons.
class TileDialog : public ui::PopupCard {
 public:
  TileDialog(QString title, QString message, QWidget* content, QWidget* parent = nullptr)
      : PopupCard(parent), title_(std::move(title)), message_(std::move(message)), content_(content) {
    // The dialog becomes the content's parent, so Qt deletes the two together.
    if (content_) content_->setParent(this);
  }
  // A destructive choice is written in the error colour.
  TileTextButton* addButton(const QString& label, bool filled, QVariant result, bool destructive = false) {
    auto* button = new TileTextButton(label, filled, this);
    // The result is captured by value, since the press comes after addButton has returned.
    // promptText replaces this handler, because its result is the text at the time of the press.
    button->onPressed = [this, result] { close(result); };
    buttons_.push_back(button);
    if (destructive) destructive_.push_back(button);
    return button;
  }
  const std::vector<TileTextButton*>& buttons() const { return buttons_; }
  QSize sizeHint() const override {
    // With a title, no message and the 48 high prompt field this gives 24 + 30 + 0 + (48 + 8) + 16
    // + 40 + 16 = 182. The 40 is room for the button row, and the last 16 is the bottom margin
    // used in layoutChildren.
    return {kDialogWidth, int(24 + titleHeight() + messageHeight() + contentHeight() + 16 + 40 + 16)};
  }

 protected:
  double titleHeight() const { return title_.isEmpty() ? 0 : 30; }
  double messageHeight() const {
    if (message_.isEmpty()) return 0;
    // This font and the wrapping width of 360 - 48 = 312 have to match what paintEvent draws with,
    // or the text would be cut off or leave a gap.
    const QFontMetricsF m(ui::fontOf(this, 14, QFont::Normal));
    return m.boundingRect(QRectF(0, 0, kDialogWidth - 48, 10000), Qt::TextWordWrap, message_).height() + 8;
  }
  // What the card's text lies on: its fill, over the dimmed backdrop where the fill is glass.
  QColor textUnder() const {
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor fill = surface().background.isValid() ? surface().background : theme.colors.surfaceContainer;
    const std::optional<QColor> behind = AppBackdrop::colourBehind(this);
    // An opaque fill hides the backdrop, and without a known backdrop colour the theme's surface
    // stands in for it. Otherwise the layers are blended from the back: backdrop, scrim, then
    // fill.
    if (fill.alpha() == 255 || !behind) return ui::alphaBlend(fill, theme.colors.surface);
    return ui::alphaBlend(fill, ui::alphaBlend(theme.colors.scrim, *behind));
  }
  double contentHeight() const { return content_ ? content_->sizeHint().height() + 8 : 0; }
  void layoutChildren() override {
    const double top = 24 + titleHeight() + messageHeight();
    if (content_) content_->setGeometry(24, int(top), width() - 48, content_->sizeHint().height());
    // Buttons are placed from the right edge inwards in reverse order, so the one added last ends
    // up rightmost: Cancel, added before the confirm button, stands to its left with a gap of 8.
    int x = width() - 16;
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
      const QSize s = (*it)->sizeHint();
      x -= s.width();
      (*it)->setGeometry(x, height() - 16 - s.height(), s.width(), s.height());
      x -= 8;
    }
  }
  void paintEvent(QPaintEvent* event) override {
    PopupCard::paintEvent(event);
    QPainter p(this);
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor under = textUnder();
    // Text colours are set at paint time because they depend on the theme and on what lies behind
    // the card. Filled buttons are left alone, so the destructive mark shows on unfilled ones
    // only.
    for (TileTextButton* button : buttons_) {
      const bool destructive =
          std::find(destructive_.begin(), destructive_.end(), button) != destructive_.end();
      if (!button->isFilled())
        button->setTextColor(
            AppTheme::readableInk(destructive ? theme.colors.error : theme.colors.primary, under));
    }
    p.setPen(AppTheme::readableInk(theme.colors.onSurface, under));
    p.setFont(ui::fontOf(this, 19, QFont::DemiBold));
    p.drawText(QRectF(24, 20, width() - 48, titleHeight()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setPen(AppTheme::readableInk(theme.colors.onSurfaceVariant, under));
    p.setFont(ui::fontOf(this, 14, QFont::Normal));
    p.drawText(QRectF(24, 24 + titleHeight(), width() - 48, messageHeight()),
               Qt::AlignLeft | Qt::TextWordWrap, message_);
  }

 private:
  QString title_;
  QString message_;
  QWidget* content_;
  std::vector<TileTextButton*> buttons_;
  std::vector<TileTextButton*> destructive_;
};

// The field of the text prompt: Enter submits.
class PromptField : public ui::TextField {
 public:
  explicit PromptField(QString hint) : TextField(QString()) {
    editor()->setPlaceholderText(hint);
    sentence_case::caseTyping(editor());
  }
  QSize sizeHint() const override { return {280, 48}; }
};

// The colour swatches of the tile colour dialog.
class Swatches : public QWidget {
 public:
  Swatches(std::optional<QString> current, std::function<void(QString)> onPick)
      : current_(current ? std::optional<QString>(current->toLower()) : std::nullopt),
        onPick_(std::move(onPick)) {}
  QSize sizeHint() const override { return {300, rows() * 44 + (rows() - 1) * 12}; }
  // 312 / 56 gives 5 swatches; the added 12 makes up for the last one needing no gap after it.
  static int perRow() { return (300 + 12) / (44 + 12); }
  // Rounds up, so 11 colours take (11 + 4) / 5 = 3 rows.
  int rows() const { return int((doc_tile::palette().size() + perRow() - 1) / perRow()); }
  // The step of 56 is a swatch plus its gap: index 7 lies in column 2 of row 1, at x 112 and y 56.
  // Painting and hit testing both use this, so they can't drift apart.
  QRectF swatch(int i) const { return QRectF((i % perRow()) * 56, (i / perRow()) * 56, 44, 44); }
  // Both sides are in lower case, so a stored colour matches its palette entry whatever the case
  // of its letters. Without a current colour no swatch is marked.
  bool isCurrent(int i) const { return current_ && doc_tile::palette()[i].toLower() == *current_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The whole square takes the press, including the corners outside the circle; a release in a
    // gap picks nothing and leaves the dialog open. The palette's own text is passed on, not the
    // lowered form.
    for (int i = 0; i < doc_tile::palette().size(); ++i)
      if (swatch(i).contains(event->position())) return onPick_(doc_tile::palette()[i]);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const QStringList& colours = doc_tile::palette();
    for (int i = 0; i < colours.size(); ++i) {
      const QRectF r = swatch(i);
      const bool current = isCurrent(i);
      const bool none = colours[i].isEmpty();
      const QColor fill = none ? QColor(Qt::transparent) : ink::colorOf(colours[i]);
      p.setBrush(fill);
      QColor ring = theme.colors.onSurface;
      ring.setAlphaF(0.3);
      const double w = current ? 3 : 1.5;
      p.setPen(QPen(current ? theme.colors.primary : ring, w));
      // The pen is centred on the outline, so the circle is drawn in by half its width: a 3 wide
      // ring moves in by 1.5 and stays inside the square.
      p.drawEllipse(r.adjusted(w / 2, w / 2, -w / 2, -w / 2));
      if (none) {
        icons::paint(p, icons::noColour, QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20),
                     theme.colors.onSurface);
      } else if (current) {
        icons::paint(p, icons::check, QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18),
                     AppTheme::isLightTile(fill) ? QColor(0, 0, 0, 222) : QColor(Qt::white));
      }
    }
  }

 private:
  std::optional<QString> current_;
  std::function<void(QString)> onPick_;
};

ui::ToastMessenger* messengerOf(QWidget* context) {
  return context ? ui::ToastMessenger::maybeOf(context) : nullptr;
}

ui::Toast undoToast(const QString& text, std::function<void()> onUndo) {
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.action = ui::ToastAction{QStringLiteral("Undo"), std::move(onUndo)};
  toast.persist = false;
  toast.durationMs = 6000;
  toast.behavior = ui::ToastBehavior::Floating;
  return toast;
}

QCoro::Task<> restoreAll(QStringList ids, bool archive, std::function<void()> after) {
  std::vector<QCoro::Task<>> running;
  // QCoro tasks start running when called, so this loop sets off all the restores and the next one
  // waits for them in turn; after runs once the last has finished. The ids are taken by value
  // because the coroutine can outlive the call that started it.
  for (const QString& id : ids) running.push_back(archive ? Repo::unarchiveDoc(id) : Repo::restoreDoc(id));
  for (QCoro::Task<>& task : running) co_await std::move(task);
  if (after) after();
}

}  // namespace

namespace doc_tile {

QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString initial, QString hint, QString title,
                                               QString confirm) {
  if (!context) co_return std::nullopt;
  auto* field = new PromptField(hint);
  field->setText(initial);
  auto* dialog = new TileDialog(title, QString(), field);
  dialog->addButton(QStringLiteral("Cancel"), false, QVariant());
  TileTextButton* ok = dialog->addButton(confirm, true, QVariant());
  QPointer<PromptField> live(field);
  // The text is read and trimmed at the press, so " Maths " comes back as "Maths". If the field is
  // already gone, the weak pointer is null and an empty text is sent.
  ok->onPressed = [dialog, live] { dialog->close(live ? live->text().trimmed() : QString()); };
  QObject::connect(field->editor(), &QLineEdit::returnPressed, dialog,
                   [dialog, live] { dialog->close(live ? live->text().trimmed() : QString()); });
  const ui::RouteFuture closed = ui::openModalCard(context, dialog, true, ui::CardPlacement::Centred);
  field->editor()->setFocus();
  field->editor()->selectAll();
  const QVariant value = co_await closed;
  // Cancel and dismissal both arrive as an invalid QVariant. Confirming an empty field sends a
  // valid one with an empty string, so callers can tell the two apart and must handle the empty
  // text themselves.
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<std::optional<int>> chooseAction(QWidget* context, QString title, QStringList actions,
                                             std::optional<int> destructive) {
  if (!context) co_return std::nullopt;
  auto* dialog = new TileDialog(title, QString(), nullptr);
  // The index is the result, so the first choice gives a valid 0, distinct from the invalid value
  // of a dismissal. An unset destructive equals no index, and then no button is marked.
  for (int i = 0; i < actions.size(); ++i) dialog->addButton(actions[i], false, i, destructive == i);
  const QVariant value = co_await ui::openModalCard(context, dialog, true, ui::CardPlacement::Centred);
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toInt();
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString confirm, QString message, QString title) {
  if (!context) co_return false;
  auto* dialog = new TileDialog(title, message, nullptr);
  dialog->addButton(QStringLiteral("Cancel"), false, false);
  dialog->addButton(confirm, true, true);
  const QVariant value = co_await ui::openModalCard(context, dialog, true, ui::CardPlacement::Centred);
  // Cancel gives a valid false and dismissal an invalid value; both count as no.
  co_return value.isValid() && value.toBool();
}

QCoro::Task<std::optional<QString>> pickColor(QWidget* context, std::optional<QString> current) {
  if (!context) co_return std::nullopt;
  TileDialog* dialog = nullptr;
  // The swatches must exist before the dialog that takes them, so the callback holds a reference
  // to the local pointer, which is set just below. That local lives in the coroutine frame, which
  // is kept while this function waits for the dialog.
  auto* swatches = new Swatches(current, [&dialog](QString colour) {
    if (dialog) dialog->close(colour);
  });
  dialog = new TileDialog(QStringLiteral("Tile colour"), QString(), swatches);
  dialog->setObjectName(QStringLiteral("tileColour"));
  const ui::RouteFuture closed = ui::openModalCard(context, dialog, true, ui::CardPlacement::Centred);
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<std::optional<MoveCopyPick>> pickMoveCopy(QWidget* context, QString fromFolder, QStringList ids,
                                                      bool allowMove, QString newFolderIn,
                                                      std::optional<QString> withinShareOf) {
  // Loading the tree suspends this coroutine, and the calling widget may be deleted meanwhile; the
  // weak pointer is null afterwards if so. The other tree pickers below rely on the same check.
  QPointer<QWidget> caller(context);
  TileNodePtr tree = co_await tile_tree::loadTileTree();
  if (!caller) co_return std::nullopt;
  std::optional<QString> shareRoot;
  if (withinShareOf && Repo::isShareCovered(*withinShareOf)) shareRoot = Repo::shareRootOf(*withinShareOf);
  const QSet<QString> moved(ids.begin(), ids.end());
  TileTreePickerArgs args;
  args.mode = TileTreeMode::destination;
  args.tree = tree;
  args.title = QStringLiteral("Move / Copy");
  args.icon = icons::move;
  args.searchHint = QStringLiteral("Search folders");
  args.moveCopy = true;
  args.allowMove = allowMove;
  args.confirmLabel = [](bool copy) {
    return copy ? QStringLiteral("Copy here") : QStringLiteral("Move here");
  };
  args.createLabel = QStringLiteral("New folder");
  args.createIcon = icons::newFolder;
  args.filter = [fromFolder, moved, shareRoot](const TileNode& node) {
    if (node.id.isEmpty()) return true;
    if (node.kind != doc_kinds::kFolder) return false;
    if (node.id == fromFolder) return false;
    // Walks from the folder up through its parents, so a folder can't go into itself or anything
    // beneath it: when A is moved, A/B/C is refused as the walk reaches A.
    for (const TileNode* at = &node; at; at = at->parent)
      if (moved.contains(at->id)) return false;
    // Folders the user may only view take no tiles.
    if (Repo::isViewOnly(node.id)) return false;
    // With a share root set, a folder under a different share is refused, while folders under no
    // share go on to the line below and pass.
    if (shareRoot && Repo::isShareCovered(node.id)) return Repo::shareRootOf(node.id) == shareRoot;
    return true;
  };
  args.onCreate = [newFolderIn](QWidget* at, QString name, TileNode* parent) -> QCoro::Task<TileNodePtr> {
    // Without a tree node to create under, the new folder goes into newFolderIn.
    const QString inside = parent ? parent->id : newFolderIn;
    return tile_tree::promptNewFolder(at, name.isEmpty() ? QStringLiteral("New folder") : name, inside);
  };
  QCoro::Task<std::optional<TileTreePick>> showing = tile_tree::showTileTreePicker(caller, std::move(args));
  const std::optional<TileTreePick> pick = co_await std::move(showing);
  if (!pick || pick->picked.isEmpty()) co_return std::nullopt;
  // An empty target is a real answer, Home, so callers must test the optional and not the string.
  co_return MoveCopyPick{pick->copy, pick->picked.first()->id};
}

QCoro::Task<std::optional<QString>> pickFolder(QWidget* context) {
  QPointer<QWidget> caller(context);
  TileNodePtr tree = co_await tile_tree::loadTileTree();
  if (!caller) co_return std::nullopt;
  TileTreePickerArgs args;
  args.mode = TileTreeMode::destination;
  args.tree = tree;
  args.title = QStringLiteral("Choose a folder");
  args.icon = icons::folder;
  args.searchHint = QStringLiteral("Search folders");
  args.filter = [](const TileNode& node) {
    // Home is accepted first, so the view-only test is asked about real folder ids alone.
    return node.id.isEmpty() || (node.isFolder() && !Repo::isViewOnly(node.id));
  };
  QCoro::Task<std::optional<TileTreePick>> showing = tile_tree::showTileTreePicker(caller, std::move(args));
  const std::optional<TileTreePick> pick = co_await std::move(showing);
  if (!pick || pick->picked.isEmpty()) co_return std::nullopt;
  co_return pick->picked.first()->id;
}

QCoro::Task<std::optional<MoveCopyDocPick>> pickMoveCopyDoc(
    QWidget* context, QList<DocSummary> candidates, QString createLabel,
    std::function<QCoro::Task<std::optional<DocSummary>>()> onCreate) {
  QPointer<QWidget> caller(context);
  QHash<QString, DocSummary> byId;
  for (const DocSummary& d : candidates) byId.insert(d.id, d);
  TileNodePtr tree = co_await tile_tree::loadTileTree();
  if (!caller) co_return std::nullopt;
  TileTreePickerArgs args;
  args.mode = TileTreeMode::single;
  args.tree = tree;
  args.title = QStringLiteral("Move / Copy to");
  args.icon = icons::move;
  args.emptyText = QStringLiteral("There is nowhere else to send these yet.");
  args.moveCopy = true;
  args.createLabel = createLabel;
  // Being a candidate is the sole test; unlike the folder filters this one checks neither kind nor
  // view-only state, so that is up to whoever builds the candidates.
  args.filter = [byId](const TileNode& node) { return byId.contains(node.id); };
  if (onCreate)
    args.onCreate = [onCreate](QWidget*, QString, TileNode*) -> QCoro::Task<TileNodePtr> {
      const std::optional<DocSummary> made = co_await onCreate();
      // Nothing was made, for instance because the user backed out, so there is no node to offer.
      if (!made) co_return TileNodePtr();
      auto node = std::make_shared<TileNode>();
      node->id = made->id;
      node->kind = made->kind;
      node->title = made->title;
      co_return node;
    };
  QCoro::Task<std::optional<TileTreePick>> showing = tile_tree::showTileTreePicker(caller, std::move(args));
  const std::optional<TileTreePick> pick = co_await std::move(showing);
  if (!pick || pick->picked.isEmpty()) co_return std::nullopt;
  const TileNodePtr& node = pick->picked.first();
  // A document made through onCreate isn't in byId, which was filled before the picker opened, so
  // its summary comes from the node, where id, kind and title were set above.
  co_return MoveCopyDocPick{pick->copy, byId.value(node->id, node->doc())};
}

QCoro::Task<std::optional<DocSummary>> pickDocLink(QWidget* context, QString askingId) {
  QPointer<QWidget> caller(context);
  TileNodePtr tree = co_await tile_tree::loadTileTree();
  if (!caller) co_return std::nullopt;
  TileTreePickerArgs args;
  args.mode = TileTreeMode::single;
  args.tree = tree;
  args.title = QStringLiteral("Link a tile");
  args.icon = icons::link;
  args.emptyText = QStringLiteral("Nothing to link yet — create a note, sketchpad, deck or task list first.");
  args.filter = [askingId](const TileNode& node) {
    // Built on the first call and shared by later ones; a node of a kind outside this list can't
    // be picked.
    static const QStringList linkable = {"note", "sketchpad", "flashcards", "tasklist"};
    return node.id != askingId && linkable.contains(node.kind);
  };
  QCoro::Task<std::optional<TileTreePick>> showing = tile_tree::showTileTreePicker(caller, std::move(args));
  const std::optional<TileTreePick> pick = co_await std::move(showing);
  if (!pick || pick->picked.isEmpty()) co_return std::nullopt;
  co_return pick->picked.first()->doc();
}

void showTrashedSnackBar(QWidget* context, QStringList ids, QStringList titles,
                         std::function<void()> afterUndo) {
  ui::ToastMessenger* messenger = messengerOf(context);
  if (!messenger || ids.isEmpty()) return;
  // value(0) gives an empty title when titles is empty, where plain indexing would be out of
  // range.
  const QString text = trashedText(int(ids.size()), titles.value(0), Repo::trashRetentionDays());
  // A newer action's toast takes the place of what the pane shows.
  messenger->clear();
  // The undo handler copies the ids and the callback, since it may run seconds after this function
  // has returned. It is no coroutine, so it hands the task to launch instead of awaiting it.
  messenger->showToast(
      undoToast(text, [ids, afterUndo] { uncaught::launch(restoreAll(ids, false, afterUndo)); }), context);
}

void showArchivedSnackBar(QWidget* context, std::function<void()> reload, QStringList ids,
                          QStringList titles) {
  ui::ToastMessenger* messenger = messengerOf(context);
  if (!messenger || ids.isEmpty()) return;
  const QString text = archivedText(int(ids.size()), titles.value(0));
  messenger->clear();
  // The true makes restoreAll unarchive the documents instead of taking them out of the trash, and
  // reload runs after the last of them.
  messenger->showToast(undoToast(text, [ids, reload] { uncaught::launch(restoreAll(ids, true, reload)); }),
                       context);
}

void showTileToast(QWidget* context, const QString& text) {
  ui::ToastMessenger* messenger = messengerOf(context);
  if (!messenger) return;
  ui::Toast toast;
  toast.content = ui::ToastContent::plain(text);
  toast.behavior = ui::ToastBehavior::Floating;
  messenger->clear();
  messenger->showToast(toast, context);
}

QWidget* tileActionBar(std::vector<TileAction> actions, int count, std::function<void()> onCancel) {
  // No parent is passed, so the bar belongs to the caller until it is placed under another widget.
  return new TileActionBar(std::move(actions), count, std::move(onCancel));
}

// Adds no wrapper: the returned pointer is the grid itself, and its parent stays as it was.
QWidget* blurredTileGrid(QWidget* grid) { return grid; }

}  // namespace doc_tile
