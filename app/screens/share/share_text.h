#pragma once
// The texts and rules of the share views that need no widget: the short
// name of a person in a share, ages and day labels of time stamps, the
// people suggestions of the invite box, the activity feed's folding, and the
// fitting of avatar strips.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "share/share_models.h"

namespace share_ui {

// The saved Drive account's e-mail in lower case; "" without an account.
QString myEmail();

// "someone", "you", the member's name, or the e-mail before its first "@".
QString collabName(const ShareInfo& share, const QString& email, const QString& ownEmail);
// "just now", "5m ago", "3h ago", "6d ago", else the local date; "" for 0 or less.
QString timeAgo(qint64 ms);

// The title of a document for the share views: trimmed, "Untitled" when blank.
QString titleOf(const QString& docId);

// The second line of the dialog's header.
QString dialogStatusLine(const std::optional<ShareInfo>& own, const std::optional<ShareInfo>& covering,
                         int presentOthers);
// Distinct present e-mails (lower case) other than the user's; every one counts without an account.
int presentOthers(const QStringList& present, const QString& ownEmail);

// People to suggest for the query, best first, at most 6.
QList<Collaborator> knownPeople(const QString& query, const QList<ShareInfo>& shares,
                                const QList<ShareInvite>& invites, const std::optional<ShareInfo>& own,
                                const QString& ownEmail);

// Activity: events of a time above 0, newest first, with an event dropped when a
// kept one of the same document, person and kind is less than 10 minutes later.
QList<ShareActivity> mergeHistory(QList<ShareActivity> events);
QString dayLabel(qint64 ms);
QString whenLabel(qint64 ms);
// "Show less", or "Show 3 more files".
QString moreToggleText(bool expanded, int n, const QString& noun);
// "Changed: a, b" with " +2 more" past six.
QString changedLine(const QList<MergeReq::Doc>& docs);

// How many avatars a tile's strip of width w shows, and the number in its "+" chip (0: none).
struct StripFit {
  int avatars = 0;
  int more = 0;
};
StripFit tileStripFit(double width, int others);
// The count of a badge (the drawer's, the notifications button's): "" below 1, "99+" from 100.
QString countBadgeText(int count);
// The header share button's tooltip.
QString headerTooltip(int accepted, bool someoneHere, bool viewer);

}  // namespace share_ui
