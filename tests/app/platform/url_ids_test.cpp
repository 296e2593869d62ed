// Outside ids as path segments of a request's address: the shapes refused,
// with the reason logged, and the encoding of those taken.
#include "platform/url_ids.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

using url_ids::IdKind;

// A Qt message handler is a bare function pointer and cannot carry captured state, so the messages
// it keeps have to live at file level.
QStringList urlIdsLogged;
void keepUrlIdsMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  urlIdsLogged.append(message);
}

// The messages logged while run runs.
template <typename Run>
QStringList urlIdsLogOf(Run run) {
  // Emptied first, so the result holds the messages of this run alone and nothing from an earlier
  // call.
  urlIdsLogged.clear();
  // The earlier handler is put back only when run returns normally, so a run that expects an
  // exception has to catch it inside itself.
  const QtMessageHandler previous = qInstallMessageHandler(keepUrlIdsMessage);
  run();
  qInstallMessageHandler(previous);
  return urlIdsLogged;
}

// These kinds share one set of refused shapes. The email kind is tested apart, because its ids
// need an "@" and have a lower length limit.
const IdKind kServiceKinds[] = {IdKind::calendarEvent, IdKind::driveFile, IdKind::shareItem, IdKind::aiFile};

// Every row is tried with each service kind. Where an id holds several refused characters, the
// reason names the first one: "../../" gives "." and not "/", and "ev1%2F..%2Fx" gives "%". Spaces
// and control characters are named by code point, since they could not be read between quotes.
TEST(UrlIds, IdsOfShapesNoServiceGivesAreRefusedWithTheirReason) {
  const struct {
    const char* name;
    QString id;
    QString reason;
  } cases[] = {
      // The reply that made the program delete a Drive file.
      {"climbs out of its resource", QStringLiteral("../../../../../../drive/v3/files/1bK"), "holds \".\""},
      {"a dot segment", QStringLiteral(".."), "holds \".\""},
      {"a second segment", QStringLiteral("ev1/instances"), "holds \"/\""},
      {"a backslash some servers take for a slash", QStringLiteral("ev1\\x"), "holds \"\\\""},
      {"already encoded, decoded again on the way", QStringLiteral("ev1%2F..%2Fx"), "holds \"%\""},
      {"starts a query", QStringLiteral("ev1?sendUpdates=all"), "holds \"?\""},
      {"starts a fragment", QStringLiteral("ev1#x"), "holds \"#\""},
      {"a space", QStringLiteral("ev 1"), "holds U+0020"},
      {"a line break that could split the request", QStringLiteral("ev1\r\nHost: x"), "holds U+000d"},
      {"a letter outside ASCII", QStringLiteral("évent"), "holds \"é\""},
      {"empty", QString(), "empty"},
      {"longer than any service's", QString(1025, u'a'), "longer than 1024 characters"},
  };
  for (const IdKind kind : kServiceKinds) {
    for (const auto& c : cases) {
      EXPECT_EQ(url_ids::malformedReason(kind, c.id), c.reason) << c.name;
      const QStringList log = urlIdsLogOf([&] { EXPECT_FALSE(url_ids::accepted(kind, c.id)) << c.name; });
      // One refusal has to log exactly one message, and the lines below index log[0], so the test
      // stops here if it is missing.
      ASSERT_EQ(log.size(), 1) << c.name;
      EXPECT_TRUE(log[0].endsWith(c.reason)) << log[0].toStdString();
      // What a reply sent is not repeated into the log.
      if (c.id.size() > 2) {
        // Short ids are left out of this check: every text contains the empty string, and ".." is
        // too short to tell a repeated id from ordinary punctuation.
        EXPECT_FALSE(log[0].contains(c.id)) << log[0].toStdString();
      }
    }
  }
}

TEST(UrlIds, MemberAddressesOfOtherShapesAreRefused) {
  const struct {
    const char* name;
    QString address;
    QString reason;
  } cases[] = {
      {"a dot segment", QStringLiteral(".."), "not one name and one domain around \"@\""},
      {"no domain", QStringLiteral("ada@"), "not one name and one domain around \"@\""},
      {"no name", QStringLiteral("@example.com"), "not one name and one domain around \"@\""},
      {"two at signs", QStringLiteral("a@b@example.com"), "not one name and one domain around \"@\""},
      {"a second segment", QStringLiteral("ada@example.com/../../x"), "holds \"/\""},
      {"starts a query", QStringLiteral("ada@example.com?x"), "holds \"?\""},
      {"a space", QStringLiteral("ada lovelace@example.com"), "holds U+0020"},
      {"empty", QString(), "empty"},
      {"longer than an address may be", QString(250, u'a') + QStringLiteral("@b.cd"),
       "longer than 254 characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_ids::malformedReason(IdKind::email, c.address), c.reason) << c.name;
    // The log is caught here only to keep the expected refusals out of the test output; its
    // content is not compared.
    urlIdsLogOf(
        [&] { EXPECT_THROW(url_ids::segment(IdKind::email, c.address), url_ids::RefusedId) << c.name; });
  }
}

// Ids of letters, digits, "-" and "_" come out unchanged, while an address has its "+" and "@"
// percent-encoded. The row of 1024 characters is the upper edge, the partner of the 1025 refused
// above.
TEST(UrlIds, IdsOfTheirServicesShapeBecomeOneEncodedSegment) {
  const struct {
    const char* name;
    IdKind kind;
    QString id;
    QString segment;
  } cases[] = {
      {"the app's own event id", IdKind::calendarEvent,
       QStringLiteral("qenp7p24vlmk2hpvbna9r2i00b5b2essgnvg2"),
       QStringLiteral("qenp7p24vlmk2hpvbna9r2i00b5b2essgnvg2")},
      {"an occurrence of a series", IdKind::calendarEvent, QStringLiteral("abc123_20260304T100000Z"),
       QStringLiteral("abc123_20260304T100000Z")},
      {"a Drive file", IdKind::driveFile, QStringLiteral("1bK-x_Q9zZ"), QStringLiteral("1bK-x_Q9zZ")},
      {"a share", IdKind::shareItem, QStringLiteral("sh12"), QStringLiteral("sh12")},
      {"an uploaded AI file", IdKind::aiFile, QStringLiteral("f1"), QStringLiteral("f1")},
      {"the longest id taken", IdKind::driveFile, QString(1024, u'z'), QString(1024, u'z')},
      // "@" and "+" are encoded, so the service sees one segment with the address in it.
      {"a member's address", IdKind::email, QStringLiteral("ada+notes@example.com"),
       QStringLiteral("ada%2Bnotes%40example.com")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_ids::malformedReason(c.kind, c.id), std::nullopt) << c.name;
    QString segment;
    // Taking an id has to stay silent, so a logged message points to a refusal.
    EXPECT_TRUE(urlIdsLogOf([&] { segment = url_ids::segment(c.kind, c.id); }).isEmpty()) << c.name;
    EXPECT_EQ(segment, c.segment) << c.name;
  }
}

TEST(UrlIds, ARefusedSegmentThrowsWithTheKindAndReason) {
  std::string what;
  // The catch sits inside the lambda, so the message handler is restored even though segment
  // throws.
  const QStringList log = urlIdsLogOf([&] {
    try {
      url_ids::segment(IdKind::calendarEvent, QStringLiteral("../../drive/v3/files/1bK"));
    } catch (const url_ids::RefusedId& refused) {
      what = refused.what();
    }
  });
  // The id is 24 characters long, and the text gives that count instead of the id. If nothing was
  // thrown, what is still empty and this fails. The log has to carry the very same text as the
  // exception.
  EXPECT_EQ(what, "Calendar event id refused (24 characters): holds \".\"");
  EXPECT_EQ(log, QStringList{QString::fromStdString(what)});
}

}  // namespace
