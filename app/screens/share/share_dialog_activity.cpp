// The share dialog's merge requests, "Recently changed" and "Activity".
#include <QtCore/QSet>
#include <algorithm>

#include "base/doc_kinds.h"
#include "repo/repo_docs.h"
#include "repo/repo_share_ops.h"
#include "repo/repo_sync.h"
#include "screens/share/share_dialog.h"
#include "screens/share/share_text.h"
#include "screens/share/share_widgets.h"
#include "share/share_client.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace share_ui {

namespace {

// Number of rows shown while the list is collapsed. The toggle appears only above this number and
// names the rest: 7 files give 5 rows and a toggle for 2 more.
constexpr int kFilesShown = 5;
constexpr int kEventsShown = 8;

// Any kind other than "added" or "removed" reads as "edited", so a feed sentence does not lack its
// verb. badgeOf makes the same split, and the two must change together or the badge will
// contradict the sentence.
QString verbOf(const QString& kind) {
  if (kind == QStringLiteral("added")) return QStringLiteral("added");
  if (kind == QStringLiteral("removed")) return QStringLiteral("removed");
  return QStringLiteral("edited");
}

char16_t badgeOf(const QString& kind) {
  if (kind == QStringLiteral("added")) return icons::add;
  if (kind == QStringLiteral("removed")) return icons::minus;
  return icons::pen;
}

// A card of rows with dividers from 56 px, on the light tint of the sections.
Column* rowsCard() {
  auto* card = new Column;
  // 56 is where fileRow starts its text (12 px margin, 32 px tile, 12 px gap), so the dividers
  // line up with the titles.
  card->setDividers(56);
  return card;
}

}  // namespace

// Adds one card per pending request straight to body_. The owner's card carries Decline and Merge,
// each bound to that request's email; a member's card says that it is waiting and may offer to
// withdraw. Buttons take their enabled state from busy_ when they are built, and nothing in here
// updates them afterwards.
void ShareDialog::mergeSection(const ShareInfo& share) {
  const bool owner = share.myRole == ShareRole::owner;
  for (const MergeReq& req : share.mergeReqs) {
    // Requests with another status get no card, so an answered one drops out at the next build.
    if (req.status != QStringLiteral("pending")) continue;
    const QString text =
        owner ? collabName(share, req.email, myEmail_) +
                    QStringLiteral(" asks to merge their earlier changes back into this share")
              : QStringLiteral("Waiting for the owner to approve merging your earlier changes…");
    auto* line = new TextLine(text, 13, 600);
    line->setWrap(0);
    TextLine* changed = nullptr;
    if (!req.docs.isEmpty()) {
      changed = new TextLine(changedLine(req.docs), 12, 400, Ink::muted);
      changed->setWrap(0);
    }
    ActionButton* decline = nullptr;
    ActionButton* merge = nullptr;
    if (owner) {
      decline =
          new ActionButton(QStringLiteral("Decline"), std::nullopt, ActionButton::Look::text, Ink::error);
      merge = new ActionButton(QStringLiteral("Merge changes"), std::nullopt, ActionButton::Look::tonal);
      decline->setEnabled(!busy_);
      merge->setEnabled(!busy_);
      // Copied because req refers into share, which the button handlers may outlive.
      const QString email = req.email;
      decline->onPressed = [this, email] { _resolveMerge(email, false); };
      merge->onPressed = [this, email] { _resolveMerge(email, true); };
    }
    // A member's own request can be withdrawn where this device keeps it.
    ActionButton* keepSeparate = nullptr;
    // The test looks at the dialog's document, not at req, and _cancelMerge takes no email for the
    // same reason.
    if (!owner && Repo::hasPendingMerge(docId_)) {
      keepSeparate = new ActionButton(QStringLiteral("Keep separate copy instead"), std::nullopt,
                                      ActionButton::Look::text);
      keepSeparate->setAccessibleName(QStringLiteral("keepSeparateCopy"));
      keepSeparate->setEnabled(!busy_);
      keepSeparate->onPressed = [this] { _cancelMerge(); };
    }
    auto* card = new Column;
    card->setInsets(36, 10, 12, 10);
    card->add(line);
    if (changed) card->add(changed, 4);
    if (owner) {
      // Places from the right edge inwards. Merge goes first because Decline reads its x: in a 400
      // px row with widths 130 and 80, Merge lands at 270 and Decline at 270 - 8 - 80 = 182.
      auto* buttons = new Row(40, [decline, merge](Row* r) {
        const int m = merge->sizeHint().width();
        const int d = decline->sizeHint().width();
        merge->setGeometry(r->width() - m, 2, m, 36);
        decline->setGeometry(merge->x() - 8 - d, 2, d, 36);
      });
      // The buttons were made without a parent. Parenting them to the row makes their geometry
      // relative to it and lets Qt delete them along with it.
      decline->setParent(buttons);
      merge->setParent(buttons);
      card->add(buttons, 6);
    } else if (keepSeparate) {
      auto* buttons = new Row(40, [keepSeparate](Row* r) {
        const int k = keepSeparate->sizeHint().width();
        keepSeparate->setGeometry(r->width() - k, 2, k, 36);
      });
      keepSeparate->setParent(buttons);
      card->add(buttons, 6);
    }
    card->setFill(ui::withAlpha(ui::Theme::of(this).colors.tertiaryContainer, 0.45), 12);
    card->setObjectName(QStringLiteral("mergeRequest"));
    card->setAccessibleName(QStringLiteral("Merge request ") + req.email);
    // body_ may already hold other sections, so the 8 px gap depends on its contents and not on
    // the position in this loop.
    body_->add(card, body_->items().empty() ? 0 : 8);
  }
}

// n is the number of rows beyond the collapsed limit, not the total, and callers pass the same n
// in both states. The member function pointer lets the file and event lists share this helper.
QWidget* ShareDialog::moreToggle(bool expanded, int n, const QString& noun, void (ShareDialog::*toggle)()) {
  const QString label = moreToggleText(expanded, n, noun);
  auto* button = new ActionButton(label, std::nullopt, ActionButton::Look::text);
  button->onPressed = [this, toggle] { (this->*toggle)(); };
  auto* row = new Row(36, [button](Row* r) {
    const int w = button->sizeHint().width();
    button->setGeometry(0, 0, w, 36);
    (void)r;
  });
  button->setParent(row);
  return row;
}

// Builds a row for one changed document. A document without a known identity gets the note icon,
// so the row does not depend on it being present locally.
QWidget* ShareDialog::fileRow(const ShareInfo& share, const QString& docId, const DocEdit& edit) {
  const auto identity = Repo::docIdentity(docId);
  const ui::ColorRoles& c = ui::Theme::of(this).colors;
  auto* tile = new IconTile(icons::ofKind(identity ? identity->kind : doc_kinds::kNote), 32,
                            ui::withAlpha(c.onSurface, 0.08), c.onSurfaceVariant, 8);
  auto* title = new TextLine(docLabel(docId), 13.5, 500);
  auto* by = new TextLine(QStringLiteral("Edited by ") + collabName(share, edit.email, myEmail_), 12, 400,
                          Ink::muted);
  auto* when = new TextLine(timeAgo(edit.ms), 12, 400, Ink::muted);
  when->setAlignment(Qt::AlignRight);
  auto* row = new Row(52, [tile, title, by, when](Row* r) {
    tile->setGeometry(12, (r->height() - 32) / 2, 32, 32);
    // The time is measured first and the two text lines share what is left. In a 400 px row with a
    // 60 px time, w is 64, the time starts at 324 and room is 324 - 8 - 56 = 260. A very narrow
    // row clamps room to 0 instead of passing a negative width.
    const int w = when->sizeHint().width() + 4;
    when->setGeometry(r->width() - 12 - w, (r->height() - 18) / 2, w, 18);
    const int room = std::max(0, when->x() - 8 - 56);
    title->setGeometry(56, r->height() / 2 - 19, room, 20);
    by->setGeometry(56, r->height() / 2 + 1, room, 18);
  });
  // The list type is spelled out because the four pointers have different classes, from which bare
  // braces could not deduce one.
  for (QWidget* child : std::initializer_list<QWidget*>{tile, title, by, when}) child->setParent(row);
  return row;
}

// Builds one sentence of the feed, such as "You edited this" for the dialog's own document, or the
// name, verb and document label for another one inside the folder.
QWidget* ShareDialog::feedRow(const ShareInfo& share, const ShareActivity& event) {
  Collaborator person;
  // Starts from the bare email, so an event by someone who is not among the members still gets an
  // avatar. A match, compared without regard to case, replaces it with the full member.
  person.email = event.email;
  const QString lower = event.email.toLower();
  for (const Collaborator& member : share.members)
    if (member.email.toLower() == lower) {
      person = member;
      break;
    }
  auto* avatar = new CollaboratorAvatar(person, 14);
  avatar->setBadge(badgeOf(event.kind));
  QString name = collabName(share, event.email, myEmail_);
  // collabName gives "you" for use within a sentence; here it opens one.
  if (name == QStringLiteral("you")) name = QStringLiteral("You");
  std::vector<RunsLine::Run> runs{{name, true}, {QStringLiteral(" ") + verbOf(event.kind), false}};
  if (event.docId == docId_) {
    runs.push_back({QStringLiteral(" this"), false});
  } else {
    runs.push_back({QStringLiteral(" "), false});
    runs.push_back({docLabel(event.docId), true});
  }
  auto* sentence = new RunsLine(std::move(runs), 13, 2);
  auto* when = new TextLine(whenLabel(event.ms), 12, 400, Ink::muted);
  when->setAlignment(Qt::AlignRight);
  auto* row = new Row(44, [avatar, sentence, when](Row* r) {
    avatar->setGeometry(12, (r->height() - 28) / 2, 28, 28);
    const int w = when->sizeHint().width() + 4;
    when->setGeometry(r->width() - 12 - w, (r->height() - 18) / 2, w, 18);
    const int room = std::max(0, when->x() - 8 - 52);
    // The sentence may wrap, so its height is measured for the remaining width, capped at the
    // row's height and centred.
    const int h = std::min(r->height(), sentence->heightForWidth(room));
    sentence->setGeometry(52, (r->height() - h) / 2, room, h);
  });
  for (QWidget* child : std::initializer_list<QWidget*>{avatar, sentence, when}) child->setParent(row);
  return row;
}

// Gathers the changed files and the events that belong to this document, then adds either one
// placeholder section or up to two lists to body_. Files are collected only when the document is a
// folder.
void ShareDialog::activitySections(const ShareInfo& share) {
  QSet<QString> scope;
  for (const QString& id : Repo::shareHistoryScope(docId_)) scope.insert(id);
  // A share rooted at another document may cover more than this one, so its ids join the scope
  // only when it is rooted here.
  if (share.docId == docId_)
    for (const QString& id : share.allDocIds()) scope.insert(id);

  const auto identity = Repo::docIdentity(docId_);
  const bool folder = identity && identity->kind == doc_kinds::kFolder;
  QList<std::pair<QString, DocEdit>> files;
  if (folder) {
    // Leaves out edits without a time, the folder itself and documents outside the scope.
    for (const auto& [id, edit] : share.docEdits)
      if (edit.ms > 0 && id != docId_ && scope.contains(id)) files.append({id, edit});
    // Newest first; the stable sort keeps files with equal times in their docEdits order, so they
    // do not swap places between builds.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.second.ms > b.second.ms; });
  }
  // history_ has no value until it is loaded and then counts as empty, so the share's own activity
  // can show before that.
  QList<ShareActivity> events = history_.value_or(QList<ShareActivity>());
  for (const ShareActivity& event : share.activity)
    if (scope.contains(event.docId)) events.append(event);
  events = mergeHistory(events);

  if (files.isEmpty() && events.isEmpty()) {
    auto* section = new SectionCard(QStringLiteral("Activity"), std::nullopt, std::nullopt, 14);
    // Before the history has loaded, an empty list proves nothing, so a spinner stands in for "No
    // changes yet".
    if (!historyLoaded_) {
      auto* spinner = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Circular);
      spinner->setAccessibleName(QStringLiteral("Loading activity"));
      auto* row = new Row(40, [spinner](Row* r) { spinner->setGeometry((r->width() - 24) / 2, 8, 24, 24); });
      spinner->setParent(row);
      section->rows()->add(row);
    } else {
      const ui::ColorRoles& c = ui::Theme::of(this).colors;
      auto* icon = new IconTile(icons::history, 32, Qt::transparent, c.onSurfaceVariant, 0);
      auto* row = new Row(36, [icon](Row* r) { icon->setGeometry((r->width() - 32) / 2, 2, 32, 32); });
      icon->setParent(row);
      section->rows()->add(row);
      auto* none = new TextLine(QStringLiteral("No changes yet"), 13.5, 600);
      none->setAlignment(Qt::AlignHCenter);
      section->rows()->add(none, 4);
      auto* hint = new TextLine(QStringLiteral("Edits people make will show up here."), 12, 400, Ink::muted);
      hint->setAlignment(Qt::AlignHCenter);
      section->rows()->add(hint, 2);
    }
    body_->add(section, 10);
    return;
  }
  if (folder && !files.isEmpty()) {
    auto* section = new SectionCard(QStringLiteral("Recently changed"), std::nullopt, std::nullopt, 2);
    Column* card = rowsCard();
    const int shown = showAllFiles_ ? int(files.size()) : std::min(kFilesShown, int(files.size()));
    for (int i = 0; i < shown; ++i) card->add(fileRow(share, files[i].first, files[i].second), i ? 1 : 0);
    section->rows()->add(card);
    if (files.size() > kFilesShown)
      section->rows()->add(moreToggle(showAllFiles_, int(files.size()) - kFilesShown, QStringLiteral("file"),
                                      &ShareDialog::_toggleFiles),
                           4);
    body_->add(section, 10);
  }
  if (events.isEmpty()) return;
  auto* section = new SectionCard(QStringLiteral("Activity"), std::nullopt, std::nullopt, 2);
  // The limit counts events, not headings: 8 events spread over 3 days make 11 entries.
  const int shown = showAllEvents_ ? int(events.size()) : std::min(kEventsShown, int(events.size()));
  QString lastDay;
  for (int i = 0; i < shown; ++i) {
    const QString day = dayLabel(events[i].ms);
    // A heading is added where the day label changes, so events must arrive grouped by day. Labels
    // A, A, B give headings before the first and third event.
    if (i == 0 || day != lastDay) {
      auto* heading = new TextLine(day, 11.5, 600, Ink::muted);
      heading->setAccessibleName(QStringLiteral("Day heading"));
      auto* pad = new Column;
      pad->setInsets(12, 0, 12, 0);
      pad->add(heading);
      section->rows()->add(pad, i == 0 ? 0 : 10);
      lastDay = day;
    }
    section->rows()->add(feedRow(share, events[i]), 4);
  }
  if (events.size() > kEventsShown)
    section->rows()->add(moreToggle(showAllEvents_, int(events.size()) - kEventsShown,
                                    QStringLiteral("event"), &ShareDialog::_toggleEvents),
                         4);
  body_->add(section, 10);
}

}  // namespace share_ui
