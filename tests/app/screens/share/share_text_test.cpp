// The texts of the share views: a person's short name, the age of a time
// stamp, the dialog header's second line, the people suggestions, the
// activity feed's folding and day labels, and the fitting of tile strips.
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include "base/clock.h"
#include "screens/share/share_chrome.h"
#include "screens/share/share_text.h"

namespace {

using share_ui::StripFit;

Collaborator person(const QString& email, const QString& name = {}, ShareRole role = ShareRole::editor,
                    bool pending = false, const QString& photo = {}) {
  Collaborator c;
  c.email = email;
  c.name = name;
  c.role = role;
  c.pending = pending;
  c.photo = photo;
  return c;
}

// Only the id, root, role and members are filled, with the share id derived from the root ("d"
// gives "s-d"). Documents and edits stay at their defaults, so a test that needs them must set
// them itself.
ShareInfo shareOf(const QString& root, ShareRole mine, QList<Collaborator> members) {
  ShareInfo s;
  s.shareId = "s-" + root;
  s.docId = root;
  s.myRole = mine;
  s.members = std::move(members);
  return s;
}

// Puts a clock of its own behind Clock for the length of a test. The destructor takes it out again
// in its body, before the member is destroyed, so Clock is not left pointing at a dead object.
class ShareTextTest : public ::testing::Test {
 protected:
  ShareTextTest() { Clock::install(&clock); }
  ~ShareTextTest() override { Clock::install(nullptr); }
  // Stamps are built from the installed clock and not from the system time, so an age such as
  // now() - 5 minutes is measured against the fixture's clock.
  static qint64 now() { return Clock::nowMs(); }
  ManualClock clock;
};

TEST_F(ShareTextTest, CollabNameTable) {
  const ShareInfo share = shareOf(
      "d", ShareRole::owner, {person("Ann@X.org", "Ann"), person("bob@x.org"), person("cy@x.org", "Cy")});
  struct Case {
    const char* why;
    QString email;
    // The user's own e-mail is compared before the members are searched: Ann is a named member,
    // yet reads "you" while this is hers. When it is empty nobody is "you", and she is "Ann"
    // again.
    QString own;
    QString expected;
  } cases[] = {
      {"no e-mail", "", "ann@x.org", "someone"},
      {"own e-mail in another case", "ANN@x.org", "ann@x.org", "you"},
      {"a member with a name, matched ignoring case", "CY@x.org", "ann@x.org", "Cy"},
      {"a member without a name falls back to the local part", "bob@x.org", "ann@x.org", "bob"},
      {"no member at all", "zed@y.org", "ann@x.org", "zed"},
      {"no at sign", "plainname", "ann@x.org", "plainname"},
      {"an at sign first keeps the whole e-mail", "@host", "ann@x.org", "@host"},
      {"no own account: a named member is still named", "ann@x.org", "", "Ann"},
  };
  for (const Case& c : cases) EXPECT_EQ(share_ui::collabName(share, c.email, c.own), c.expected) << c.why;
}

// Units round down and never up: 59 minutes 59 seconds is still "59m ago", and 6 days 23 hours
// still "6d ago".
TEST_F(ShareTextTest, TimeAgoTable) {
  constexpr qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
  struct Case {
    const char* why;
    // Subtracted from now, so the negative age of the last row becomes a stamp five minutes ahead
    // of the clock.
    qint64 age;
    QString expected;
  } cases[] = {
      {"59 seconds", 59 * s, "just now"},         {"one minute", m, "1m ago"},
      {"59 minutes", 59 * m + 59 * s, "59m ago"}, {"one hour", h, "1h ago"},
      {"23 hours", 23 * h + 59 * m, "23h ago"},   {"one day", d, "1d ago"},
      {"6 days", 6 * d + 23 * h, "6d ago"},       {"in the future", -5 * m, "just now"},
  };
  for (const Case& c : cases) EXPECT_EQ(share_ui::timeAgo(now() - c.age), c.expected) << c.why;
  // Past the week the text is a date. The expected value goes through QDateTime in local time as
  // well, so the test holds in any time zone.
  const qint64 eightDays = now() - 8 * d;
  EXPECT_EQ(share_ui::timeAgo(eightDays), QDateTime::fromMSecsSinceEpoch(eightDays).toString("yyyy-MM-dd"))
      << "a week or more: the local date, month and day in two digits";
  // Zero and below mean that there is no time stamp; the text is empty instead of a date around
  // 1970.
  EXPECT_EQ(share_ui::timeAgo(0), "");
  EXPECT_EQ(share_ui::timeAgo(-1), "");
}

TEST_F(ShareTextTest, HeaderLineTable) {
  const auto owner = person("ann@x.org", "Ann", ShareRole::owner);
  // No document with the id "folder" is made in this test, which is why the line that names the
  // covering folder says “Untitled”.
  const ShareInfo folder = shareOf("folder", ShareRole::owner, {owner, person("bob@x.org")});
  struct Case {
    const char* why;
    // A share rooted at the document itself, as against covering, the share of a folder that holds
    // it. With neither, the document is private.
    std::optional<ShareInfo> own;
    std::optional<ShareInfo> covering;
    // How many others have the document open; zero leaves the "here now" part out. The people
    // count is separate: accepted members less one, so three accepted give "2 people", while an
    // owner with one pending invitation has nobody else and reads as private.
    int present;
    QString expected;
  } cases[] = {
      {"never shared", std::nullopt, std::nullopt, 0, "Private · only you have access"},
      {"inside a shared folder", std::nullopt, folder, 0, "Shared through the folder “Untitled”"},
      {"owner alone with a pending invitation",
       shareOf("d", ShareRole::owner, {owner, person("b@x", "", ShareRole::editor, true)}), std::nullopt, 0,
       "Private · only you have access"},
      {"one other accepted member", shareOf("d", ShareRole::owner, {owner, person("b@x")}), std::nullopt, 0,
       "Shared with 1 person"},
      {"a viewer among three with one here",
       shareOf("d", ShareRole::viewer, {owner, person("b@x"), person("c@x", "", ShareRole::viewer)}),
       std::nullopt, 1, "Shared with 2 people · 1 here now · you can view"},
      {"an editor is not told it can only view",
       shareOf("d", ShareRole::editor, {owner, person("b@x"), person("c@x")}), std::nullopt, 2,
       "Shared with 2 people · 2 here now"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(share_ui::dialogStatusLine(c.own, c.covering, c.present), c.expected) << c.why;
  EXPECT_EQ(share_ui::presentOthers({"ann@x.org", "BOB@x.org", "bob@x.org", "cy@x.org"}, "ann@x.org"), 2)
      << "distinct in lower case, the user left out";
  EXPECT_EQ(share_ui::presentOthers({"ann@x.org", "bob@x.org"}, ""), 2)
      << "without an account every e-mail counts";
}

TEST_F(ShareTextTest, SuggestionsRankMergeAndLeaveOutThePeopleAlreadyIn) {
  const ShareInfo own =
      shareOf("doc", ShareRole::owner, {person("ann@x.org", "Ann"), person("member@x.org", "Mia")});
  // For the query "al", Mia drops out, Alex and "Al Sam" begin with it, and Kal only contains it.
  // Alex has neither name nor photo here, so both must come from the next share.
  const ShareInfo other = shareOf("other", ShareRole::editor,
                                  {person("Mia@x.org"), person("alex@x.org"), person("sam@x.org", "Al Sam"),
                                   person("kal@x.org", "Kal"), person("ann@x.org", "Ann")});
  const ShareInfo third =
      shareOf("third", ShareRole::viewer, {person("alex@x.org", "Alex", ShareRole::viewer, false, "p")});
  ShareInvite invite;
  // The blanks around the address must be trimmed, while its capital letter is kept in the result.
  invite.fromEmail = " Alba@y.org ";
  invite.fromName = "Alba";
  const auto emails = [](const QList<Collaborator>& people) {
    QStringList out;
    for (const Collaborator& c : people) out.append(c.email);
    return out;
  };
  // The query is trimmed and compared without case, so " AL" finds what "al" would. Within rank 0
  // the names decide: "Al Sam" comes before "Alba" because a space sorts before a letter, and
  // "Alba" before "Alex".
  const QList<Collaborator> got =
      share_ui::knownPeople(" AL", {own, other, third}, {invite}, own, "ann@x.org");
  // Rank 0 begins the e-mail or name (Alba, Alex, Al Sam by name), rank 1 begins a later word (none
  // here besides), rank 2 only contains it (kal@x.org).
  EXPECT_EQ(emails(got), QStringList({"sam@x.org", "Alba@y.org", "alex@x.org", "kal@x.org"}));
  // Stops the test here when the size is wrong, since the next lines index into the list.
  ASSERT_EQ(got.size(), 4);
  EXPECT_EQ(got[2].name, "Alex") << "a name from another share fills the gap";
  EXPECT_EQ(got[2].photo, "p");
  EXPECT_TRUE(share_ui::knownPeople("member", {own, other}, {}, own, "ann@x.org").isEmpty())
      << "members of the document's own share are never suggested";
  EXPECT_TRUE(share_ui::knownPeople("ann", {own, other}, {}, std::nullopt, "ann@x.org").isEmpty())
      << "nor the user";
  EXPECT_TRUE(share_ui::knownPeople("alex@x.org", {other}, {}, std::nullopt, "").isEmpty())
      << "a person typed in full is not suggested again";
  // A query of blanks alone is empty once trimmed and suggests nobody; matched as an empty text it
  // would be contained in everybody.
  EXPECT_TRUE(share_ui::knownPeople("   ", {other}, {}, std::nullopt, "").isEmpty());

  const ShareInfo word = shareOf("w", ShareRole::owner,
                                 {person("zz@x.org", "Bo Ray"), person("ray@x.org"), person("ab@ray.org")});
  EXPECT_EQ(emails(share_ui::knownPeople("ray", {word}, {}, std::nullopt, "")),
            QStringList({"ray@x.org", "zz@x.org", "ab@ray.org"}))
      << "begins the e-mail, then begins a later word of the name, then only inside";

  // Seven people match "p", one more than the six that a list of suggestions holds.
  QList<Collaborator> many;
  for (int i = 0; i < 7; ++i) many.append(person(QString("p%1@x.org").arg(i)));
  EXPECT_EQ(share_ui::knownPeople("p", {shareOf("m", ShareRole::owner, many)}, {}, std::nullopt, "").size(),
            6);
}

// Events fold when document, kind and e-mail (ignoring case) agree and the times lie close
// together; the result runs from newest to oldest.
TEST_F(ShareTextTest, HistoryFoldsTheSameEditWithinTenMinutes) {
  const qint64 t = now();
  const auto ev = [](const QString& doc, const QString& email, const QString& kind, qint64 ms) {
    ShareActivity a;
    a.docId = doc;
    a.email = email;
    a.kind = kind;
    a.ms = ms;
    return a;
  };
  // Of seven events four remain: the two at t become one, which also takes in the one five minutes
  // earlier, and the one without a time is dropped. The edit at t - 15 minutes stays, though it is
  // only ten minutes from the folded one, as it is fifteen from the one shown.
  const QList<ShareActivity> merged = share_ui::mergeHistory({
      ev("d", "bob@x.org", "edit", t - 5 * 60'000),  // folds into the later one
      ev("d", "BOB@x.org", "edit", t),               // the same edit from the store
      ev("d", "bob@x.org", "edit", t),
      ev("d", "bob@x.org", "edit", t - 15 * 60'000),  // far enough apart to show
      ev("d", "bob@x.org", "added", t - 60'000),      // another kind
      ev("e", "bob@x.org", "edit", t - 60'000),       // another document
      ev("d", "bob@x.org", "edit", 0),                // no time
  });
  ASSERT_EQ(merged.size(), 4);
  EXPECT_EQ(merged[0].ms, t);
  EXPECT_EQ(merged[3].ms, t - 15 * 60'000);
  // Both this event and the next happened at t - 1 minute; events of equal time keep the order in
  // which they were passed.
  EXPECT_EQ(merged[1].kind, "added");
  EXPECT_EQ(merged[2].docId, "e");
}

TEST_F(ShareTextTest, DayAndWhenLabels) {
  const QDateTime today = QDateTime::fromMSecsSinceEpoch(now());
  // Noon keeps the stamps 30 minutes and two hours back on the same day; close after midnight they
  // would fall on the day before.
  const QDateTime noon(today.date(), QTime(12, 0));
  // Moves the clock the labels read, so this has to come before the first label; now() returns
  // noon from here on.
  clock.setWallMs(noon.toMSecsSinceEpoch());
  // addDays steps the calendar date and keeps the local time, so a change to or from daylight
  // saving in between cannot move a stamp to another day.
  const auto at = [&](int daysBack) { return noon.addDays(-daysBack).toMSecsSinceEpoch(); };
  EXPECT_EQ(share_ui::dayLabel(at(0)), "Today");
  EXPECT_EQ(share_ui::dayLabel(at(1)), "Yesterday");
  EXPECT_EQ(share_ui::dayLabel(at(3)),
            QLocale(QLocale::English).dayName(noon.addDays(-3).date().dayOfWeek()));
  // Ten days back can lie in the previous year: on 5 January it is 26 December. The year is
  // expected only then, so the test passes on whatever day it runs.
  const QDate tenBack = noon.addDays(-10).date();
  const QString month = QLocale(QLocale::English).monthName(tenBack.month(), QLocale::ShortFormat);
  EXPECT_EQ(share_ui::dayLabel(at(10)),
            month + " " + QString::number(tenBack.day()) +
                (tenBack.year() == noon.date().year() ? QString() : ", " + QString::number(tenBack.year())));
  const QDate lastYear = noon.date().addYears(-1);
  EXPECT_EQ(share_ui::dayLabel(QDateTime(lastYear, QTime(9, 0)).toMSecsSinceEpoch()),
            QLocale(QLocale::English).monthName(lastYear.month(), QLocale::ShortFormat) + " " +
                QString::number(lastYear.day()) + ", " + QString::number(lastYear.year()));
  EXPECT_EQ(share_ui::whenLabel(now() - 30 * 60'000), "30 min ago");
  EXPECT_EQ(share_ui::whenLabel(now() - 20'000), "just now");
  // Only the colon is looked for, which leaves the exact format of the time open.
  EXPECT_NE(share_ui::whenLabel(now() - 2 * 3600'000).indexOf(':'), -1) << "two hours old: its time of day";
}

TEST_F(ShareTextTest, TogglesChangedLinesStripsAndBadges) {
  // The noun is passed in the singular and takes its "s" from the count; once expanded, the text
  // ignores both.
  EXPECT_EQ(share_ui::moreToggleText(false, 1, "file"), "Show 1 more file");
  EXPECT_EQ(share_ui::moreToggleText(false, 2, "event"), "Show 2 more events");
  EXPECT_EQ(share_ui::moreToggleText(true, 2, "event"), "Show less");
  QList<MergeReq::Doc> docs;
  // Eight documents, the second without a title: six are listed and the other two become "+2
  // more".
  for (int i = 1; i <= 8; ++i)
    docs.append({QString::number(i), i == 2 ? QString() : "T" + QString::number(i)});
  EXPECT_EQ(share_ui::changedLine(docs), "Changed: T1, , T3, T4, T5, T6 +2 more")
      << "empty titles shown as stored";
  EXPECT_EQ(share_ui::changedLine(docs.mid(0, 1)), "Changed: T1");

  // Either everyone is accounted for, as avatars plus the number in more (60 px with 3 others: 1 +
  // 2), or nothing is shown at all: 40 px holds one person's avatar, but with two others it stays
  // empty.
  struct Strip {
    double width;
    int others;
    StripFit expected;
  } strips[] = {
      {60, 3, {1, 2}}, {60, 2, {2, 0}}, {40, 2, {0, 0}}, {40, 1, {1, 0}}, {200, 0, {0, 0}}, {10, 1, {0, 0}},
  };
  for (const Strip& s : strips) {
    const StripFit fit = share_ui::tileStripFit(s.width, s.others);
    EXPECT_EQ(fit.avatars, s.expected.avatars) << s.width << " px, " << s.others << " others";
    EXPECT_EQ(fit.more, s.expected.more) << s.width << " px, " << s.others << " others";
  }
  // 99 is the last count written out; from 100 on the badge stops growing, and zero has no text.
  const std::pair<int, QString> badges[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {250, "99+"}};
  for (const auto& [count, text] : badges) EXPECT_EQ(share_ui::countBadgeText(count), text) << count;
  // "— manage" ends the tooltip in both cases, while the presence and view-only parts come and go
  // with their flags.
  EXPECT_EQ(share_ui::headerTooltip(3, true, true),
            "Shared with 3 · someone is here now · view only · — manage");
  EXPECT_EQ(share_ui::headerTooltip(2, false, false), "Shared with 2 · — manage");
}

TEST_F(ShareTextTest, DivergenceQuestionNamesTheCopies) {
  const QString rest =
      " already in your app — from an earlier share — with changes of their own (edits, added files, or a "
      "new name).";
  // One title is quoted in a sentence of its own. Several are counted and listed, up to four by
  // name; with five the last gives way to "…", but the count still says 5.
  const std::pair<QStringList, QString> cases[] = {
      {{"Trip"}, "A copy of \"Trip\" is" + rest},
      {{"a", "b"}, "2 of these files (a, b) are" + rest},
      {{"a", "b", "c", "d"}, "4 of these files (a, b, c, d) are" + rest},
      {{"a", "b", "c", "d", "e"}, "5 of these files (a, b, c, d, …) are" + rest},
  };
  for (const auto& [titles, expected] : cases)
    EXPECT_EQ(share_ui::divergenceText(titles), expected) << titles.size();
}

}  // namespace
