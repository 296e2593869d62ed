/*
 * Builds the page that lists the account's shares. The free functions in shared_files filter,
 * sort, split and word the shares without touching any widget, and the screen turns their results
 * into cards. A change in the search, in the store's revision or invites, or in the filter or sort
 * ends in rebuildSoon, which queues one rebuild that refills the whole column from ShareStore and
 * Repo. Cards and buttons hold a weak pointer to the screen and a copy of the document id, because
 * they can be pressed long after the list they were built from is gone.
 */
#include "screens/home/shared_files_screen.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/page_card.h"
#include "kit/page_header_bar.h"
#include "kit/page_search.h"
#include "kit/tile_buttons.h"
#include "repo/repo_docs.h"
#include "screens/home/tile_dialogs.h"
#include "screens/panes/open_doc.h"
#include "screens/share/share_chrome.h"
#include "screens/share/share_dialog.h"
#include "screens/share/share_text.h"
#include "screens/share/share_widgets.h"
#include "share/share_client.h"
#include "ui/icons.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace shared_files {

namespace {

// A share whose document has no identity gets the empty key, which sorts before every title.
QString titleKey(const ShareInfo& share) {
  const auto identity = Repo::docIdentity(share.docId);
  return identity ? identity->title.toLower() : QString();
}

// Only the searched text is lowered here, so the query must arrive in lower case. The line breaks
// between title, names and emails keep a one-line query from matching across two fields. Pending
// members and the user's own entry are searched too.
bool matches(const ShareInfo& share, const QString& query) {
  if (query.isEmpty()) return true;
  const auto identity = Repo::docIdentity(share.docId);
  QStringList parts{identity ? identity->title : QString()};
  for (const Collaborator& member : share.members) parts << member.name << member.email;
  return parts.join(u'\n').toLower().contains(query);
}

}  // namespace

// Starting from 0 puts shares without edits at the end of the "updated" order.
qint64 lastEdit(const ShareInfo& share) {
  qint64 latest = 0;
  for (const auto& [id, edit] : share.docEdits) latest = std::max(latest, edit.ms);
  return latest;
}

Lists sharedLists(const QList<ShareInfo>& shares, const QString& query, const QString& sort) {
  QList<ShareInfo> kept;
  for (const ShareInfo& share : shares)
    if (matches(share, query)) kept.append(share);
  // Any mode other than "name", an unset one included, sorts by the latest edit.
  const bool byName = sort == QStringLiteral("name");
  // Shares that tie on every key keep the order in which they came in. In "updated" mode the title
  // breaks ties: edits at 300, 500 and 300 put the 500 first, then the two 300s by title.
  std::stable_sort(kept.begin(), kept.end(), [byName](const ShareInfo& a, const ShareInfo& b) {
    if (!byName) {
      const qint64 ea = lastEdit(a), eb = lastEdit(b);
      if (ea != eb) return ea > eb;
    }
    return titleKey(a) < titleKey(b);
  });
  // The split comes after the sort, so both lists inherit its order. Every role but owner lands in
  // withYou.
  Lists lists;
  for (const ShareInfo& share : kept)
    (share.myRole == ShareRole::owner ? lists.byYou : lists.withYou).append(share);
  return lists;
}

// The caller's stored choice stays as it is, so a chosen list that is empty under one search comes
// back once it has entries again.
Filter effectiveFilter(Filter chosen, const Lists& lists) {
  if (chosen == Filter::mine && lists.byYou.isEmpty()) return Filter::all;
  if (chosen == Filter::withMe && lists.withYou.isEmpty()) return Filter::all;
  return chosen;
}

// Only the member's address is lowered for the comparison, so myEmail must already be in lower
// case or the user would be counted among the others.
QList<Collaborator> others(const ShareInfo& share, const QString& myEmail) {
  QList<Collaborator> out;
  for (const Collaborator& member : share.members)
    if (!member.pending && member.email.toLower() != myEmail) out.append(member);
  return out;
}

QString subtitle(const ShareInfo& share, const QString& myEmail, bool folder) {
  QStringList parts;
  if (share.myRole == ShareRole::owner) {
    // Accepted and pending members are counted apart. An owner with two open invitations and no
    // accepted member reads "Not shared with anyone yet · 2 pending".
    const qsizetype n = others(share, myEmail).size();
    parts << (n == 0   ? QStringLiteral("Not shared with anyone yet")
              : n == 1 ? QStringLiteral("With 1 person")
                       : QStringLiteral("With ") + QString::number(n) + QStringLiteral(" people"));
    const auto pending = std::count_if(share.members.cbegin(), share.members.cend(),
                                       [](const Collaborator& c) { return c.pending; });
    if (pending > 0) parts << QString::number(pending) + QStringLiteral(" pending");
  } else {
    // Stays "someone" when no member carries the owner role.
    QString owner = QStringLiteral("someone");
    for (const Collaborator& member : share.members)
      if (member.role == ShareRole::owner) {
        owner = share_ui::collabName(share, member.email, myEmail);
        break;
      }
    parts << QStringLiteral("From ") + owner;
  }
  if (folder) {
    // One id is taken off the total, so four ids read "3 files" and two read "1 file".
    const qsizetype files = share.allDocIds().size() - 1;
    parts << QString::number(files) + QStringLiteral(" file") +
                 (files == 1 ? QString() : QStringLiteral("s"));
  }
  return parts.join(QStringLiteral(" · "));
}

// Of edits with equal times the first one met wins. When the latest edit has no email there is no
// line at all, even if an older edit names its author.
std::optional<QString> lastEditLine(const ShareInfo& share, const QString& myEmail) {
  const DocEdit* latest = nullptr;
  for (const auto& [id, edit] : share.docEdits)
    if (!latest || edit.ms > latest->ms) latest = &edit;
  if (!latest || latest->email.isEmpty()) return std::nullopt;
  return QStringLiteral("Edited by ") + share_ui::collabName(share, latest->email, myEmail) + u' ' +
         share_ui::timeAgo(latest->ms);
}

// Up to three people are all shown; from four on, two are shown and the rest counted: 3 gives {3,
// 0}, 4 gives {2, 2}, 9 gives {2, 7}. A stack therefore has at most three circles, and the "+"
// number is never 1.
std::pair<int, int> stackShown(int n) {
  const int shown = n <= 3 ? n : 2;
  return {shown, n - shown};
}

}  // namespace shared_files

namespace {

using share_ui::TextLine;

// setSort writes the mode under this key, and chooseSort and rebuild read it back; the screen
// keeps no copy of its own.
const QString kSharedSortKey = QStringLiteral("ss");

// Overlapping avatars 18 px apart, a "+n" circle for the rest.
class AvatarStack : public ui::View {
 public:
  AvatarStack(const QList<Collaborator>& people, QColor ring) : ring_(ring) {
    // Presses on the avatars go through to the card below, which opens the document.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto [shown, more] = shared_files::stackShown(int(people.size()));
    more_ = more;
    for (int i = 0; i < shown; ++i) {
      auto* avatar = new share_ui::CollaboratorAvatar(people[i], 13, this);
      avatar->setGeometry(int(1.5 + i * 18), 2, 26, 26);
      avatars_++;
    }
  }
  QSize sizeHint() const override {
    // Each circle but the last adds its 18 px step and the last its full 29 px, so three circles
    // need 2 * 18 + 29 = 65 px.
    const int circles = avatars_ + (more_ > 0 ? 1 : 0);
    return {std::max(0, (circles - 1) * 18 + 29), 29};
  }

 protected:
  // Qt paints a parent before its children, so the avatars land on top of these discs and leave
  // their edge visible as a ring. Only the "+n" circle is drawn by the stack itself.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ring_);
    for (int i = 0; i < avatars_ + (more_ > 0 ? 1 : 0); ++i) p.drawEllipse(QRectF(i * 18, 0.5, 29, 29));
    if (more_ > 0) {
      const ui::ColorRoles& c = ui::Theme::of(this).colors;
      // Sits 1.5 px inside the last disc: after two avatars the disc starts at 36 and the circle
      // at 37.5.
      const QRectF circle(avatars_ * 18 + 1.5, 2, 26, 26);
      p.setBrush(c.surfaceContainer.isValid() ? c.surfaceContainer : c.surface);
      p.drawEllipse(circle);
      p.setPen(c.onSurface);
      p.setFont(ui::fontOf(this, 10.5, 700));
      p.drawText(circle, Qt::AlignCenter, u'+' + QString::number(more_));
    }
  }

 private:
  QColor ring_;
  int avatars_ = 0;
  int more_ = 0;
};

}  // namespace

SharedFilesScreen::SharedFilesScreen(AppThemeKey key, QWidget* parent)
    : View(parent),
      key_(key),
      search_(std::make_unique<PageSearch>(QStringLiteral("Search shared files…"))),
      myEmail_(share_ui::myEmail()) {
  setObjectName(QStringLiteral("sharedFiles"));
  setAttribute(Qt::WA_TranslucentBackground);
  // Becomes a child before the header and the scroll view do, so it stacks beneath them.
  background_ = new PageBackground(key_, page_card::pagePalette(key_), nullptr, this);
  auto* sort = new TileIconButton(icons::sort, QStringLiteral("Sort"));
  sort->onPressed = [this] { uncaught::launch(chooseSort()); };
  header_ = new PageHeaderBar(QStringLiteral("Shared Files"), {sort}, search_.get(), key_);
  header_->setParent(this);
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  body_ = new share_ui::Column;
  scroll_->setContent(body_);
  keep(search_->listen([this] { rebuildSoon(); }));
  keep(ShareStore::revision.listen([this](const int&) { rebuildSoon(); }));
  keep(ShareStore::invites.listen([this](const QList<ShareInvite>&) { rebuildSoon(); }));
  // Fresh members, link access and edits come back through the store's revision.
  for (const QString& root : ShareStore::sharedDocIds())
    uncaught::launch([](QString id) -> QCoro::Task<> {
      try {
        co_await ShareSync::refreshInfo(id);
      } catch (...) {
        // The screen shows what the store holds.
      }
    }(root));
  // Runs directly and not queued, so the column is filled from the store before the constructor
  // returns.
  rebuild();
}

SharedFilesScreen::~SharedFilesScreen() { search_->dispose(); }

// Stores the raw choice; rebuild passes it through effectiveFilter, which may show all instead.
void SharedFilesScreen::setFilter(shared_files::Filter filter) {
  filter_ = filter;
  rebuildSoon();
}

void SharedFilesScreen::setSort(const QString& mode) {
  Repo::setPageSort(kSharedSortKey, mode);
  rebuildSoon();
}

// The screen can be destroyed while the menu is open, so after the wait it is reached only through
// the weak pointer. An invalid answer means nothing was picked and leaves the sort alone.
QCoro::Task<> SharedFilesScreen::chooseSort() {
  QPointer<SharedFilesScreen> self(this);
  // The check mark follows the rule of sharedLists: whatever isn't "name" counts as recently
  // updated.
  const QString current = Repo::pageSort(kSharedSortKey);
  const QStringList items{
      (current != u"name" ? QStringLiteral("✓ ") : QString()) + QStringLiteral("Recently updated"),
      (current == u"name" ? QStringLiteral("✓ ") : QString()) + QStringLiteral("Name (A–Z)")};
  const ui::RouteFuture chosen = ui::showMenu(header_, items);
  const QVariant answer = co_await chosen;
  if (!self || !answer.isValid()) co_return;
  // The answer is the row's index, so this test depends on the order of items above: 0 is updated,
  // 1 is name.
  self->setSort(answer.toInt() == 1 ? QStringLiteral("name") : QStringLiteral("updated"));
}

// Several changes in one turn of the event loop cost a single rebuild. Queuing also matters for
// the tabs: their onSelect ends up here, and a direct rebuild would clear the column holding them
// while their handler still runs. With this as context, Qt drops the call if the screen is
// destroyed first.
void SharedFilesScreen::rebuildSoon() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Reset before rebuilding, so a change reported during the rebuild queues another one and
        // isn't lost.
        rebuildPending_ = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

void SharedFilesScreen::rebuild() {
  using shared_files::Filter;
  body_->clear();
  const PagePalette palette = page_card::pagePalette(key_);
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  // The first block of the column gets no space above it: the merge requests start 16 px below an
  // invites banner, but at the very top without one.
  const auto gap = [this](double g) { return body_->items().empty() ? 0.0 : g; };

  const qsizetype invites = ShareStore::invites.value().size();
  if (invites > 0) {
    auto* lines = new share_ui::Column;
    lines->add(new TextLine(QString::number(invites) + QStringLiteral(" pending invite") +
                                (invites == 1 ? QString() : QStringLiteral("s")),
                            14, 700));
    lines->add(
        new TextLine(QStringLiteral("Someone wants to share with you"), 12.5, 400, share_ui::Ink::muted), 2);
    auto* review = new share_ui::ActionButton(QStringLiteral("Review"), std::nullopt,
                                              share_ui::ActionButton::Look::tonal);
    // The callback keeps plain pointers to lines and review, which works because both become
    // children of the row below and live as long as it does. In a row 400 px wide with a 90 px
    // button, the button starts at 310 and the text runs from 36 to 302, leaving 8 px between
    // them.
    auto* row = new share_ui::Row(48, [lines, review](share_ui::Row* r) {
      const int w = review->sizeHint().width();
      review->setGeometry(r->width() - w, 6, w, 36);
      lines->setGeometry(36, 4, std::max(0, review->x() - 44), 40);
    });
    auto* icon = new share_ui::IconTile(icons::inbox, 24, Qt::transparent, c.primary, 0, row);
    icon->setGeometry(0, 12, 24, 24);
    lines->setParent(row);
    review->setParent(row);
    QPointer<SharedFilesScreen> self(this);
    // Shared by the button and the whole banner, so a press on either opens the same dialog.
    const auto openInvites = [self] {
      if (!self) return;
      share_ui::FolderPicker pick = [](QWidget* context) { return doc_tile::pickFolder(context); };
      uncaught::launch(share_ui::showShareInvitesDialog(self, std::move(pick)));
    };
    review->onPressed = openInvites;
    auto* banner = new PageCard(palette, row, {14, 10, 14, 10});
    banner->onPressed = openInvites;
    banner->setAccessibleName(QStringLiteral("Invites banner"));
    body_->add(banner);
  }

  // Neither the search nor the filter applies here; open requests show whatever the user is
  // looking for.
  const auto approvals = ShareStore::pendingMergeApprovals();
  if (!approvals.isEmpty()) {
    body_->add(new PageSectionHeader(QStringLiteral("Merge requests"), int(approvals.size())), gap(16));
    for (const ShareStore::Approval& approval : approvals)
      body_->add(new share_ui::MergeApprovalCard(approval.share, approval.req), 8);
  }

  const QList<ShareInfo> all = ShareStore::allShares();
  // Tests the unfiltered shares, so the hint on how to share appears only when there are none at
  // all. A search without results gets "No matches." further down.
  if (all.isEmpty()) {
    auto* title = new TextLine(QStringLiteral("Nothing shared yet"), 17, 700);
    title->setAlignment(Qt::AlignHCenter);
    auto* hint =
        new TextLine(QStringLiteral("Right-click any tile and choose Share to invite someone by Gmail. Files "
                                    "shared with you will appear here too."),
                     13, 400, share_ui::Ink::muted);
    hint->setWrap(0);
    hint->setAlignment(Qt::AlignHCenter);
    body_->add(title, gap(32));
    body_->add(hint, 8);
  } else {
    const shared_files::Lists lists =
        shared_files::sharedLists(all, search_->query(), Repo::pageSort(kSharedSortKey));
    if (lists.byYou.isEmpty() && lists.withYou.isEmpty()) {
      auto* none = new TextLine(QStringLiteral("No matches."), 13.5, 400, share_ui::Ink::muted);
      none->setAlignment(Qt::AlignHCenter);
      body_->add(none, 32);
    } else {
      const Filter shown = shared_files::effectiveFilter(filter_, lists);
      // Tabs appear only while both lists have matches, and their counts are those left by the
      // search. With "By you" chosen and a query that matches only shares from others, the tabs
      // vanish and effectiveFilter shows the others' section.
      if (!lists.byYou.isEmpty() && !lists.withYou.isEmpty()) {
        auto* tabs =
            new PageSegmentedTabs(palette,
                                  {{QStringLiteral("All"), int(lists.byYou.size() + lists.withYou.size())},
                                   {QStringLiteral("By you"), int(lists.byYou.size())},
                                   {QStringLiteral("With you"), int(lists.withYou.size())}},
                                  int(shown));
        // The tab index is cast straight to Filter, so the tabs must stay in the order of the
        // enum: all, mine, withMe.
        tabs->onSelect = [this](int i) { setFilter(Filter(i)); };
        body_->add(tabs, gap(12));
      }
      if (shown != Filter::withMe && !lists.byYou.isEmpty()) {
        body_->add(new PageSectionHeader(QStringLiteral("Shared by you"), int(lists.byYou.size())), gap(16));
        for (const ShareInfo& share : lists.byYou) body_->add(shareCard(share), 10);
      }
      if (shown != Filter::mine && !lists.withYou.isEmpty()) {
        body_->add(new PageSectionHeader(QStringLiteral("Shared with you"), int(lists.withYou.size())),
                   gap(16));
        for (const ShareInfo& share : lists.withYou) body_->add(shareCard(share), 10);
      }
    }
  }
  // The new content changes the column's height, which layoutChildren works out.
  requestLayout();
}

// The card is returned without a parent; rebuild hands it to the column. A document without an
// identity still gets a card, as an untitled note.
QWidget* SharedFilesScreen::shareCard(const ShareInfo& share) {
  const PagePalette palette = page_card::pagePalette(key_);
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  const auto identity = Repo::docIdentity(share.docId);
  const QString kind = identity ? identity->kind : doc_kinds::kNote;
  const QString title = identity ? doc_kinds::shownTitle(identity->title) : doc_kinds::kUntitled;
  auto* icon = new share_ui::IconTile(icons::ofKind(kind), 46, ui::withAlpha(c.primary, 0.12), c.primary, 14);
  auto* name = new TextLine(title, 15, 600);
  // Any role other than owner and editor reads as view only.
  const QString role = share.myRole == ShareRole::owner    ? QStringLiteral("Owner")
                       : share.myRole == ShareRole::editor ? QStringLiteral("Can edit")
                                                           : QStringLiteral("View only");
  auto* pill = new PagePill(role, share.myRole == ShareRole::owner ? c.primary : palette.ink,
                            ui::withAlpha(share.myRole == ShareRole::owner ? c.primary : palette.ink, 0.1));
  auto* sub = new TextLine(shared_files::subtitle(share, myEmail_, kind == doc_kinds::kFolder), 12.5, 400,
                           share_ui::Ink::muted);
  const std::optional<QString> edited = shared_files::lastEditLine(share, myEmail_);
  TextLine* editLine = edited ? new TextLine(*edited, 12, 400, share_ui::Ink::muted) : nullptr;
  const QList<Collaborator> people = shared_files::others(share, myEmail_);
  AvatarStack* stack = people.isEmpty() ? nullptr : new AvatarStack(people, palette.card);
  auto* manage = new share_ui::IconButton(icons::personAdd, QStringLiteral("Manage sharing"));
  manage->setAccessibleName(QStringLiteral("Manage sharing ") + share.docId);
  QPointer<SharedFilesScreen> self(this);
  // Copied because share refers to an entry of a list local to rebuild, which is gone by the time
  // a button is pressed.
  const QString root = share.docId;
  manage->onPressed = [self, root] {
    if (self) uncaught::launch(share_ui::showShareDialog(self, root));
  };
  // The lambda copies the pointers, of which editLine and stack may be null. Text starts at 58, 12
  // px after the icon. At a width of 400 the manage button starts at 360 and the text has 360 - 8
  // - 58 = 294 px.
  auto* row = new share_ui::Row(editLine ? 92 : 72, [=](share_ui::Row* r) {
    icon->setGeometry(0, 0, 46, 46);
    manage->setGeometry(r->width() - 40, 3, 40, 40);
    const int x = 58;
    const int room = std::max(0, manage->x() - 8 - x);
    name->setGeometry(x, 0, room, 22);
    const QSize p = pill->sizeHint();
    pill->setGeometry(x, 26, p.width(), p.height());
    sub->setGeometry(x + p.width() + 6, 24, std::max(0, room - p.width() - 6), 20);
    int y = 50;
    if (editLine) {
      editLine->setGeometry(x, y, room, 18);
      y += 22;
    }
    if (stack) {
      const QSize s = stack->sizeHint();
      stack->setGeometry(r->width() - s.width(), r->height() - s.height(), s.width(), s.height());
    }
  });
  // Gives the row ownership of its parts. The order counts as well: texts() walks children in this
  // order and so reports the name before the subtitle and the edit line.
  for (QWidget* child : std::initializer_list<QWidget*>{icon, name, pill, sub, editLine, stack, manage})
    if (child) child->setParent(row);
  auto* card = new PageCard(palette, row);
  card->setAccessibleName(QStringLiteral("Share card ") + share.docId);
  card->onPressed = [self, root] {
    if (self) uncaught::launch(self->openDoc(root));
  };
  return card;
}

// The id is taken by value so that it outlives the caller while the task is suspended. The
// identity is looked up anew, so a card whose document has lost its identity does nothing.
QCoro::Task<> SharedFilesScreen::openDoc(QString id) {
  const auto identity = Repo::docIdentity(id);
  if (!identity) co_return;
  QCoro::Task<> opening = open_doc::openDoc(this, DocSummary{id, identity->kind, identity->title}, key_);
  co_await std::move(opening);
}

// Walks the column depth first, each widget before its children. The page header and search field
// lie outside body_ and aren't included.
QStringList SharedFilesScreen::texts() const {
  QStringList out;
  std::function<void(const QWidget*)> walk = [&](const QWidget* w) {
    if (auto* line = dynamic_cast<const TextLine*>(w)) out.append(line->text());
    if (auto* header = dynamic_cast<const PageSectionHeader*>(w)) out.append(header->shownTitle());
    for (const QObject* child : w->children())
      if (auto* cw = qobject_cast<const QWidget*>(child)) walk(cw);
  };
  walk(body_);
  return out;
}

void SharedFilesScreen::layoutChildren() {
  const int w = width();
  background_->setGeometry(rect());
  header_->setGeometry(0, 0, w, PageHeaderBar::kHeight + 12);
  const QMarginsF pad = page_card::pageListPadding(w);
  // The insets must be set before heightForWidth is asked, since they are part of the column's
  // height.
  body_->setInsets(pad.left(), pad.top(), pad.right(), pad.bottom());
  scroll_->setGeometry(0, 56, w, std::max(0, height() - 56));
  body_->resize(w, body_->heightForWidth(w));
}
