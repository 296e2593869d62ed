/*
 * Turns share data, e-mails and time stamps into the short texts, ordered lists and counts that
 * the share views display. The functions keep no results between calls; what they don't get as
 * arguments they read from the clock, the saved account or the document titles. People are matched
 * by lower-case e-mail throughout, and an ownEmail argument must already be in lower case, as
 * myEmail returns it, because only the other side of the comparison is lowered. Times are
 * milliseconds since the epoch, and calendar dates are taken in local time.
 */
#include "screens/share/share_text.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/doc_kinds.h"
#include "base/ordered_map.h"
#include "platform/storage_io.h"
#include "repo/repo_docs.h"
#include "tasks/clock_format.h"

namespace share_ui {

namespace {

// All in milliseconds: kDay is 24 * 60 * 60,000 = 86,400,000.
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
// Edits of one kind by one person on one document within this time show once.
constexpr qint64 kFoldMs = 10 * kMinute;

QString localDate(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).date().toString(u"yyyy-MM-dd"); }

}  // namespace

QString myEmail() {
  const std::optional<DriveAccount> account = storage_io::loadDriveAccount();
  return account ? account->email.toLower() : QString();
}

// The order of the checks decides: own e-mail first, then a member with a name, then the e-mail
// itself. A member without a name falls through to the last step, where a text that has no "@" or
// starts with one is returned whole.
QString collabName(const ShareInfo& share, const QString& email, const QString& ownEmail) {
  if (email.isEmpty()) return QStringLiteral("someone");
  const QString lower = email.toLower();
  if (lower == ownEmail) return QStringLiteral("you");
  for (const Collaborator& member : share.members)
    if (member.email.toLower() == lower && !member.name.isEmpty()) return member.name;
  const qsizetype at = email.indexOf(u'@');
  return at <= 0 ? email : email.left(at);
}

// Ages are cut, not rounded: 119 minutes give "1h ago", and 6 days 23 hours give "6d ago". A stamp
// in the future has a negative age and reads "just now".
QString timeAgo(qint64 ms) {
  if (ms <= 0) return {};
  const qint64 age = Clock::nowMs() - ms;
  if (age < kMinute) return QStringLiteral("just now");
  if (age < kHour) return QString::number(age / kMinute) + QStringLiteral("m ago");
  if (age < kDay) return QString::number(age / kHour) + QStringLiteral("h ago");
  if (age < 7 * kDay) return QString::number(age / kDay) + QStringLiteral("d ago");
  return localDate(ms);
}

QString titleOf(const QString& docId) {
  const QString title = Repo::docTitleOf(docId).trimmed();
  return title.isEmpty() ? doc_kinds::kUntitled : title;
}

// Lowering comes before both tests, so two spellings of one address count once. The check for an
// empty ownEmail keeps a blank entry from being taken for the user when there is no account.
int presentOthers(const QStringList& present, const QString& ownEmail) {
  QStringList seen;
  for (const QString& email : present) {
    const QString lower = email.toLower();
    if ((!ownEmail.isEmpty() && lower == ownEmail) || seen.contains(lower)) continue;
    seen.append(lower);
  }
  return int(seen.size());
}

// A share of the document itself wins over one that covers it through a folder. Pending members
// don't count, and one accepted member is taken to be the user: four accepted give "Shared with 3
// people", and a single one still reads as private.
QString dialogStatusLine(const std::optional<ShareInfo>& own, const std::optional<ShareInfo>& covering,
                         int presentOthers) {
  const QString alone = QStringLiteral("Private · only you have access");
  if (!own) {
    if (covering) return QStringLiteral("Shared through the folder “") + titleOf(covering->docId) + u'”';
    return alone;
  }
  const auto accepted = std::count_if(own->members.cbegin(), own->members.cend(),
                                      [](const Collaborator& c) { return !c.pending; });
  if (accepted < 2) return alone;
  const qsizetype others = accepted - 1;
  QStringList parts{QStringLiteral("Shared with ") + QString::number(others) +
                    (others == 1 ? QStringLiteral(" person") : QStringLiteral(" people"))};
  if (presentOthers >= 1) parts.append(QString::number(presentOthers) + QStringLiteral(" here now"));
  if (own->myRole == ShareRole::viewer) parts.append(QStringLiteral("you can view"));
  return parts.join(QStringLiteral(" · "));
}

// Works in three steps: collect people from shares and invites into one entry per lower-case
// e-mail, rank those that match the query, then sort and cut. The user and the members of the
// document's own share are left out while collecting.
QList<Collaborator> knownPeople(const QString& query, const QList<ShareInfo>& shares,
                                const QList<ShareInvite>& invites, const std::optional<ShareInfo>& own,
                                const QString& ownEmail) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return {};
  QStringList excluded;
  if (own)
    for (const Collaborator& member : own->members) excluded.append(member.email.toLower());
  OrderedMap<QString, Collaborator> known;
  const auto feed = [&](const QString& email, const QString& name, const QString& photo) {
    const QString key = email.trimmed().toLower();
    if (key.isEmpty() || key == ownEmail || excluded.contains(key)) return;
    Collaborator held;
    // A known person is stored again only if the new source adds a missing name or photo. Then the
    // new non-empty values win and the held ones fill the gaps, so a source that adds just the
    // photo may also replace the name.
    if (const Collaborator* found = known.find(key)) {
      const bool bringsName = !name.isEmpty() && found->name.isEmpty();
      const bool bringsPhoto = !photo.isEmpty() && found->photo.isEmpty();
      if (!bringsName && !bringsPhoto) return;
      held = *found;
    }
    Collaborator person;
    person.email = email.trimmed();
    person.name = !name.isEmpty() ? name : held.name;
    person.photo = !photo.isEmpty() ? photo : held.photo;
    // The role held in the other share is not carried over; a suggestion starts as viewer.
    person.role = ShareRole::viewer;
    known.set(key, person);
  };
  for (const ShareInfo& share : shares)
    for (const Collaborator& member : share.members) feed(member.email, member.name, member.photo);
  for (const ShareInvite& invite : invites) feed(invite.fromEmail, invite.fromName, invite.fromPhoto);

  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  struct Ranked {
    int rank;
    QString display;
    Collaborator person;
  };
  QList<Ranked> ranked;
  for (const auto& [key, person] : known) {
    const QString e = person.email.toLower();
    const QString n = person.name.toLower();
    int rank = -1;
    // For a person named "Ann Lee" whose e-mail doesn't match, "an" gives rank 0 as the start of
    // the name, "le" rank 1 as the start of a later word, and "nn" rank 2 as a part inside a word.
    if (e.startsWith(q) || n.startsWith(q)) {
      rank = 0;
    } else {
      const QStringList words = n.split(blanks, Qt::SkipEmptyParts);
      if (std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return w.startsWith(q); })) {
        rank = 1;
      } else if (e.contains(q) || n.contains(q)) {
        rank = 2;
      }
    }
    // Someone whose e-mail is already typed in full needs no suggestion, so an exact match is
    // dropped along with the non-matches.
    if (rank < 0 || e == q) continue;
    ranked.append({rank, (person.name.isEmpty() ? person.email : person.name).toLower(), person});
  }
  // The display texts were lowered when they were stored, so the case-sensitive compare still
  // ignores case. Equal entries keep the order of the map.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return QString::compare(a.display, b.display, Qt::CaseSensitive) < 0;
  });
  QList<Collaborator> people;
  for (qsizetype i = 0; i < ranked.size() && i < 6; ++i) people.append(ranked[i].person);
  return people;
}

// Sorting newest first is what makes the folding work: a kept event is never older than the one
// being tested, so the difference of their times can't be negative.
QList<ShareActivity> mergeHistory(QList<ShareActivity> events) {
  events.removeIf([](const ShareActivity& e) { return e.ms <= 0; });
  std::stable_sort(events.begin(), events.end(),
                   [](const ShareActivity& a, const ShareActivity& b) { return a.ms > b.ms; });
  QList<ShareActivity> kept;
  for (const ShareActivity& event : events) {
    const QString email = event.email.toLower();
    // Only kept events fold others, so a long run of edits doesn't shrink to one. With edits at
    // minutes 20, 12 and 5, the one at 12 folds into 20 (8 minutes), but the one at 5 is 15
    // minutes from 20 and is kept.
    const bool folded = std::any_of(kept.cbegin(), kept.cend(), [&](const ShareActivity& k) {
      return k.docId == event.docId && k.email.toLower() == email && k.kind == event.kind &&
             k.ms - event.ms < kFoldMs;
    });
    if (!folded) kept.append(event);
  }
  return kept;
}

QString dayLabel(qint64 ms) {
  static const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                      "Friday", "Saturday", "Sunday"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate day = QDateTime::fromMSecsSinceEpoch(ms).date();
  const QDate today = Clock::now().date();
  // Calendar days, so that a day of 23 or 25 hours still counts as one.
  const qint64 d = day.daysTo(today);
  // Below 1 also covers dates after today. Weekday names stop at 6 days, because at 7 the name
  // would be the same as today's.
  if (d < 1) return QStringLiteral("Today");
  if (d == 1) return QStringLiteral("Yesterday");
  // Qt counts weekdays from 1 for Monday and months from 1 for January, hence the - 1 for both
  // tables.
  if (d <= 6) return QString::fromLatin1(kDays[day.dayOfWeek() - 1]);
  QString label = QString::fromLatin1(kMonths[day.month() - 1]) + u' ' + QString::number(day.day());
  if (day.year() != today.year()) label += QStringLiteral(", ") + QString::number(day.year());
  return label;
}

// From one hour on only the time of day is returned, with no date, so the caller has to show the
// day elsewhere. A future stamp reads "just now".
QString whenLabel(qint64 ms) {
  const qint64 age = Clock::nowMs() - ms;
  if (age < kMinute) return QStringLiteral("just now");
  if (age >= kHour) return clock_format::fmtClock(QDateTime::fromMSecsSinceEpoch(ms).time());
  return QString::number(age / kMinute) + QStringLiteral(" min ago");
}

// The plural is made by adding "s", so the noun must be passed in the singular and have a regular
// plural. With n = 0 it also gets the "s".
QString moreToggleText(bool expanded, int n, const QString& noun) {
  if (expanded) return QStringLiteral("Show less");
  return QStringLiteral("Show ") + QString::number(n) + QStringLiteral(" more ") + noun +
         (n == 1 ? QString() : QStringLiteral("s"));
}

QString changedLine(const QList<MergeReq::Doc>& docs) {
  QStringList titles;
  for (qsizetype i = 0; i < docs.size() && i < 6; ++i) titles.append(docs[i].title);
  QString line = QStringLiteral("Changed: ") + titles.join(QStringLiteral(", "));
  if (docs.size() > 6)
    line += QStringLiteral(" +") + QString::number(docs.size() - 6) + QStringLiteral(" more");
  return line;
}

// n avatars take 18n + 3(n - 1) = 21n - 3 px, which explains the + 3 before the division. A width
// of 100 gives 95 / 21, so room for 4. With 4 others all are shown; with 5 the chip takes one
// place, leaving 3 avatars and "+2". With room for one and more than one person, the strip stays
// empty.
StripFit tileStripFit(double width, int others) {
  if (others < 1) return {};
  // 18 px avatars 3 px apart, 4 px of margin on each side.
  const int room = int(std::floor((width - 8 + 3) / 21));
  if (room < 1) return {};
  if (others <= room) return {others, 0};
  if (room < 2) return {};
  return {room - 1, others - room + 1};
}

QString countBadgeText(int count) {
  if (count < 1) return {};
  return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

// The number is shown as passed, whereas dialogStatusLine takes one off for the user. Three
// accepted and view only give "Shared with 3 · view only · — manage".
QString headerTooltip(int accepted, bool someoneHere, bool viewer) {
  QStringList parts{QStringLiteral("Shared with ") + QString::number(accepted)};
  if (someoneHere) parts.append(QStringLiteral("someone is here now"));
  if (viewer) parts.append(QStringLiteral("view only"));
  parts.append(QStringLiteral("— manage"));
  return parts.join(QStringLiteral(" · "));
}

}  // namespace share_ui
