// The pure rules of the document chrome: attachment order, entry texts and
// safe names, the locate pulse, location texts and place replies, the
// scroll-away judgement and the header's created date.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "qt_printers.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "screens/panes/attachments/attachment_order.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_header_text.h"
#include "screens/panes/location_picker.h"
#include "screens/panes/scroll_away.h"

namespace {

// ---- attachment order ----

TEST(AttachmentOrderTest, NewEntriesComeFirstThenTheStoredOrder) {
  // Stored b then a; the cards a:a, l:b, a:c in that order.
  const auto arranged = attachment_order::arrange({"a:a", "l:b", "a:c"}, {"b", "a"});
  // The order holds indexes into the keys passed in, not ids. The new c is index 2 and goes first,
  // then the stored b at index 1 and a at index 0.
  EXPECT_EQ(arranged.order, (QList<int>{2, 1, 0}));
  EXPECT_TRUE(arranged.changed);
  EXPECT_EQ(arranged.stored, (QStringList{"c", "b", "a"}));

  // The id "gone" has no card, so it gets no index in the order. It stays in the stored list all
  // the same, and its absence from the cards does not count as a change.
  const auto known = attachment_order::arrange({"a:a", "l:b"}, {"b", "a", "gone"});
  EXPECT_EQ(known.order, (QList<int>{1, 0}));
  EXPECT_FALSE(known.changed) << "nothing new: nothing to save";
  EXPECT_EQ(known.stored, (QStringList{"b", "a", "gone"}));

  // Several new entries keep the order they were given in.
  const auto fresh = attachment_order::arrange({"i:x", "r:y", "a:z"}, {"z"});
  EXPECT_EQ(fresh.order, (QList<int>{0, 1, 2}));
  EXPECT_EQ(fresh.stored, (QStringList{"x", "y", "z"}));
}

TEST(AttachmentOrderTest, MovingKeepsIdsThatAreNotShownAtTheEnd) {
  // The target index counts after the card is taken out: 1, 2, 3 without the 1 is 2, 3, and
  // putting it in at 2 gives 2, 3, 1. "hidden" stood first in the stored list but has no card, so
  // it goes behind the shown ones.
  EXPECT_EQ(attachment_order::moved({"a:1", "a:2", "l:3"}, {"hidden", "1", "2", "3"}, 0, 2),
            (QStringList{"2", "3", "1", "hidden"}));
  // With nothing stored yet, the shown cards alone make up the new list.
  EXPECT_EQ(attachment_order::moved({"a:1", "a:2"}, {}, 1, 0), (QStringList{"2", "1"}));
}

TEST(AttachmentOrderTest, KeysAndStoredForms) {
  EXPECT_EQ(attachment_order::idOf("l:123"), "123");
  EXPECT_EQ(attachment_order::idOf("a:att-1:x"), "att-1:x") << "only the first colon parts the prefix";
  EXPECT_EQ(attachment_order::idOf("plain"), "plain");
  // Entries that are not strings are skipped one by one, while the next two inputs, an object and
  // broken JSON, give no list at all. A caller can so tell an unreadable value from an empty
  // order.
  EXPECT_EQ(attachment_order::decode(R"(["a", 3, "b", null])"), (QStringList{"a", "b"}));
  EXPECT_EQ(attachment_order::decode(R"({"a":1})"), std::nullopt);
  EXPECT_EQ(attachment_order::decode("[nope"), std::nullopt);
  EXPECT_EQ(attachment_order::encode({"c", "b\"q"}), R"(["c","b\"q"])");
}

// ---- attachment entries ----

struct TypeCase {
  // Becomes the last part of the test's name, for which GoogleTest takes only letters, digits and
  // underscores, and no duplicates in a table.
  const char* name;
  const char* file;
  const char* mime;
  const char* label;
};

// Runs typeLabel once for each row of the table below.
class TypeLabelTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeLabelTest, Label) {
  // Here the PDF, image and audio types win over the extension: "memo.m4a" is "Audio" and "x.bin"
  // is "PDF". The viewer's attachmentKindLabel works the other way round and lets the extension
  // win, so the two are not interchangeable.
  EXPECT_EQ(attachments_window::typeLabel(GetParam().file, GetParam().mime), GetParam().label);
}

// For other types the extension decides: "jpeg" is short enough and is upper-cased, while "backup"
// with six characters is not. Without a usable extension the label is "File", and the subtype is
// not tried, so text/plain does not give "PLAIN".
INSTANTIATE_TEST_SUITE_P(
    Table, TypeLabelTest,
    ::testing::Values(TypeCase{"Pdf", "x.bin", "application/pdf", "PDF"},
                      TypeCase{"Image", "scan", "image/png", "Image"},
                      TypeCase{"Audio", "memo.m4a", "audio/mp4", "Audio"},
                      TypeCase{"ExtensionUpperCased", "photo.jpeg", "application/octet-stream", "JPEG"},
                      TypeCase{"OnlyDotAtTheStart", ".bashrc", "text/plain", "File"},
                      TypeCase{"SixCharacterExtension", "data.backup", "application/octet-stream", "File"},
                      TypeCase{"NoExtension", "README", "text/plain", "File"},
                      TypeCase{"TrailingDot", "name.", "text/plain", "File"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttachmentEntriesTest, KeysSubtitlesAndShownLabels) {
  TaskAtt att;
  att.id = "att-7";
  att.name = "Report.pdf";
  att.mime = "application/pdf";
  EXPECT_EQ(attachments_window::attachmentEntryKey(att), "a:att-7");
  EXPECT_EQ(attachments_window::fileSubtitle(att), "PDF");
  // Until a length is set the subtitle is the type alone. From here on the formatted size follows
  // it.
  att.len = 2048;
  EXPECT_EQ(attachments_window::fileSubtitle(att), "PDF · " + task_media::formatBytes(2048));
  DocLink link;
  link.docId = "123";
  EXPECT_EQ(attachments_window::attachmentEntryKey(link), "l:123");
  // A default recording gives an empty key, not a prefix with nothing behind it.
  EXPECT_EQ(attachments_window::attachmentEntryKey(MediaRecording{}), "");
  EXPECT_EQ(attachments_window::linkSubtitle("tasklist"), "Task list tile");
  EXPECT_EQ(attachments_window::linkSubtitle("flashcards"), "Flashcards tile");
  EXPECT_EQ(attachments_window::linkSubtitle("folder"), "Tile tile") << "every other kind is a Tile";
  EXPECT_EQ(attachments_window::shownLabel("  "), "Untitled");
  EXPECT_EQ(attachments_window::shownLabel("Plan"), "Plan");
}

struct NameCase {
  const char* name;
  const char* suggested;
  const char* safe;
};

// Runs safeFileName once for each row of the table below.
class SafeFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeFileNameTest, Name) {
  EXPECT_EQ(attachments_window::safeFileName(GetParam().suggested), GetParam().safe);
}

// In "../../etc/passwd" each slash becomes an underscore, a double dot shrinks to one and the dots
// at the front go, which leaves "_._etc_passwd". Control characters are dropped without a
// replacement. Device names match without regard to case and with an extension, so "com1.txt" gets
// an underscore, but "console.log" merely begins like one and stays. Where nothing is left the
// name is "File".
INSTANTIATE_TEST_SUITE_P(
    Table, SafeFileNameTest,
    ::testing::Values(NameCase{"Plain", "Report 2026.pdf", "Report 2026.pdf"},
                      NameCase{"PathSeparators", "../../etc/passwd", "_._etc_passwd"},
                      NameCase{"BackslashesAndDrive", "C:\\Windows\\win.ini", "C__Windows_win.ini"},
                      NameCase{"ControlCharacters", "a\nb\tc\x01.txt", "abc.txt"},
                      NameCase{"DotDotInside", "a..b", "a.b"}, NameCase{"ReservedDevice", "CON", "_CON"},
                      NameCase{"ReservedDeviceWithExtension", "com1.txt", "_com1.txt"},
                      NameCase{"NotReserved", "console.log", "console.log"},
                      NameCase{"TrailingDotsAndBlanks", "name. . ", "name"},
                      NameCase{"NothingLeft", "..", "File"}, NameCase{"Empty", "", "File"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttachmentEntriesTest, RenameTakesOnlyANewNonBlankName) {
  EXPECT_EQ(attachments_window::renameResult(std::nullopt, "a"), std::nullopt) << "cancelled";
  EXPECT_EQ(attachments_window::renameResult("   ", "a"), std::nullopt);
  // Both sides are trimmed before they are compared, so a difference in outer blanks is no rename.
  // An accepted name comes back trimmed too, as " b " shows.
  EXPECT_EQ(attachments_window::renameResult(" a ", "a "), std::nullopt) << "unchanged";
  EXPECT_EQ(attachments_window::renameResult(" b ", "a"), "b");
}

TEST(LocatePulseTest, RisesHoldsAndFades) {
  // The pulse is exactly 0 at both ends and for a position before the start, and exactly 1 at 0.3.
  // On the fade a small tolerance allows for rounding, and at 0.05 the value is only bounded,
  // which leaves the shape of the rise open.
  EXPECT_EQ(locate_pulse::level(0), 0);
  EXPECT_EQ(locate_pulse::level(1), 0);
  EXPECT_EQ(locate_pulse::level(-1), 0);
  EXPECT_EQ(locate_pulse::level(0.3), 1);
  EXPECT_NEAR(locate_pulse::level(0.775), 0.5, 1e-6);
  EXPECT_GT(locate_pulse::level(0.05), 0);
  EXPECT_LT(locate_pulse::level(0.05), 1);
}

// ---- location texts and place replies ----

struct SplitCase {
  const char* name;
  const char* location;
  const char* title;
  const char* subtitle;
};

// Runs splitLocation once for each row of the table below.
class SplitLocationTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLocationTest, Splits) {
  // Only the first comma parts the text and both halves are trimmed: " Cafe Nero , 12 High St,
  // Oxford " gives "Cafe Nero" and "12 High St, Oxford". A comma at the front leaves the title
  // empty and does not move the rest into it.
  const PlaceHit hit = location_picker::splitLocation(GetParam().location);
  EXPECT_EQ(hit.title, GetParam().title);
  EXPECT_EQ(hit.subtitle, GetParam().subtitle);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitLocationTest,
                         ::testing::Values(SplitCase{"TwoCommas", " Cafe Nero , 12 High St, Oxford ",
                                                     "Cafe Nero", "12 High St, Oxford"},
                                           SplitCase{"NoComma", "  Home  ", "Home", ""},
                                           SplitCase{"LeadingComma", ", Somewhere", "", "Somewhere"},
                                           SplitCase{"Empty", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocationPickerTest, HitValueJoinsTitleAndSubtitle) {
  EXPECT_EQ((PlaceHit{"Museum", "Main St"}).value(), "Museum, Main St");
  // An empty subtitle adds no comma, so splitting the value again gives the same hit.
  EXPECT_EQ((PlaceHit{"Museum", ""}).value(), "Museum");
}

TEST(LocationPickerTest, RecentRowsFollowTheQuery) {
  // Seven places, so that both limits cut something. Without a query "Gym" drops out as the
  // current location, six remain, and "Shop" falls to the limit of five.
  const QStringList suggestions{"Home", "Office, Main St", "Gym", "Park", "Library", "Pool", "Shop"};
  EXPECT_EQ(location_picker::recentRows(suggestions, "Gym", ""),
            (QStringList{"Home", "Office, Main St", "Park", "Library", "Pool"}))
      << "at most five, never the current location";
  // The query is trimmed to "o" and matched without regard to case, or "Office, Main St" would not
  // be found. Home, Office, Pool and Shop contain it, and the limit of three drops Shop.
  EXPECT_EQ(location_picker::recentRows(suggestions, "", " o "),
            (QStringList{"Home", "Office, Main St", "Pool"}))
      << "at most three containing the query";
  EXPECT_EQ(location_picker::recentRows(suggestions, "", "HOME"), QStringList{})
      << "a suggestion equal to the query is the typed row already";
}

TEST(LocationPickerTest, SessionTokenIs24BaseThirtySixDigits) {
  const QString token = location_picker::_newSession();
  ASSERT_EQ(token.size(), 24);
  for (const QChar c : token) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << c.toLatin1();
  // Two calls must not share a token. With 24 digits in base 36, a chance match is too unlikely to
  // upset the test.
  EXPECT_NE(token, location_picker::_newSession());
}

struct ReplyCase {
  const char* name;
  int status;
  const char* body;
  // No value means the reply could not be used, while an empty list is a proper answer with no
  // places in it. Both reply tables rest on this difference.
  std::optional<QList<PlaceHit>> hits;
};

// Runs _placesReply once for each row of the table below.
class PlacesReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PlacesReplyTest, Reads) {
  EXPECT_EQ(location_picker::_placesReply(GetParam().status, GetParam().body), GetParam().hits);
}

// An entry that is not an object, such as the 7, is skipped and the hits around it are kept, but a
// title that is not text makes the whole reply fail. A missing subtitle reads as empty, and null
// hits count as none.
INSTANTIATE_TEST_SUITE_P(
    Table, PlacesReplyTest,
    ::testing::Values(ReplyCase{"Hits", 200,
                                R"({"ok":true,"hits":[{"title":" A ","subtitle":"B "},7,{"title":"C"}]})",
                                QList<PlaceHit>{{"A", "B"}, {"C", ""}}},
                      ReplyCase{"NoHitsIsAnAnswer", 200, R"({"ok":true,"hits":[]})", QList<PlaceHit>{}},
                      ReplyCase{"NullHits", 200, R"({"ok":true,"hits":null})", QList<PlaceHit>{}},
                      ReplyCase{"ServerError", 500, R"({"ok":true,"hits":[]})", std::nullopt},
                      ReplyCase{"NotOk", 200, R"({"ok":false})", std::nullopt},
                      ReplyCase{"NotAnObject", 200, R"([1])", std::nullopt},
                      ReplyCase{"TitleNotText", 200, R"({"ok":true,"hits":[{"title":3}]})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes the same kind of rows as the table above, but through _photonReply, whose rules differ.
class PhotonReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PhotonReplyTest, Reads) {
  EXPECT_EQ(location_picker::_photonReply(GetParam().status, GetParam().body), GetParam().hits);
}

// Another status gives an empty list here, where _placesReply gives no value, and a feature that
// is not an object fails the reply instead of being skipped. Without a name, the street and number
// become the title, "Main St 5", and the subtitle starts at the county. The two "Park" features
// differ only in an empty street, so they give the same value and one row.
INSTANTIATE_TEST_SUITE_P(
    Table, PhotonReplyTest,
    ::testing::Values(
        ReplyCase{"NamedPlace", 200,
                  R"({"features":[{"properties":{"name":"Louvre","street":"Rue de Rivoli","housenumber":"99",
                      "city":"Paris","state":"Ile-de-France","country":"France"}}]})",
                  QList<PlaceHit>{{"Louvre", "Rue de Rivoli 99, Paris, Ile-de-France, France"}}},
        ReplyCase{"NoNameTakesTheStreet", 200,
                  R"({"features":[{"properties":{"street":"Main St","housenumber":"5","county":"Kent",
                      "country":"UK"}}]})",
                  QList<PlaceHit>{{"Main St 5", "Kent, UK"}}},
        ReplyCase{"NameEqualToTheCountryDropsIt", 200,
                  R"({"features":[{"properties":{"name":"Monaco","country":"Monaco"}}]})",
                  QList<PlaceHit>{{"Monaco", ""}}},
        ReplyCase{"SameValueTwiceGivesOneRow", 200,
                  R"({"features":[{"properties":{"name":"Park","city":"Bath"}},
                      {"properties":{"name":"Park","city":"Bath","street":""}}]})",
                  QList<PlaceHit>{{"Park", "Bath"}}},
        ReplyCase{"NoTitleIsSkipped", 200,
                  R"({"features":[{"properties":{"city":"Bath"}},{"properties":null}]})", QList<PlaceHit>{}},
        ReplyCase{"OtherStatusGivesNone", 503, "oops", QList<PlaceHit>{}},
        ReplyCase{"NotJsonFails", 200, "oops", std::nullopt},
        ReplyCase{"FeatureNotAnObjectFails", 200, R"({"features":[1]})", std::nullopt},
        ReplyCase{"PropertyNotTextFails", 200, R"({"features":[{"properties":{"name":5}}]})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocationPickerTest, AddressesOnTheConfiguredBases) {
  // The bases are shared by the whole process, so the test sets them back at its end. One has a
  // slash at its end and the other has none, and both must give an address with a single slash
  // before "api".
  location_picker::services().maker = QUrl("http://127.0.0.1:9/");
  location_picker::services().geocoder = QUrl("http://127.0.0.1:8");
  // The é becomes its two UTF-8 bytes, %C3%A9. The ampersand must be %26, or it would end the q
  // parameter early.
  EXPECT_EQ(location_picker::placesUrl("Café & bar", "s1").toString(QUrl::FullyEncoded),
            "http://127.0.0.1:9/api/places?q=Caf%C3%A9%20%26%20bar&s=s1");
  // The width is the caller's, while the height of 140 comes from staticMapUrl itself.
  EXPECT_EQ(location_picker::staticMapUrl("a b", 320).toString(QUrl::FullyEncoded),
            "http://127.0.0.1:9/api/staticmap?q=a%20b&w=320&h=140");
  EXPECT_EQ(location_picker::photonUrl("x y").toString(QUrl::FullyEncoded),
            "http://127.0.0.1:8/api/?q=x%20y&limit=6");
  // Only the query is compared, and it shows that the blanks around the address are trimmed before
  // encoding.
  EXPECT_EQ(location_picker::mapsSearchUrl(" 10 Downing St ").query(QUrl::FullyEncoded),
            "api=1&query=10%20Downing%20St");
  location_picker::services() = {};
}

// ---- scroll-away judgement ----

struct JudgeCase {
  const char* name;
  // The rows fill this by position, so a change in the order of Scene's fields would give them
  // another meaning without a compile error.
  scroll_away::Scene scene;
  bool away;
};

class ScrollAwayJudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(ScrollAwayJudgeTest, Judges) { EXPECT_EQ(scroll_away::judge(GetParam().scene), GetParam().away); }

// The first row is the one that scrolls away, and each of the next four flips a single flag of it,
// which is enough to stop that. The last row clears both the fourth and the fifth: once the fourth
// is false, the fifth is not looked at.
INSTANTIATE_TEST_SUITE_P(
    Table, ScrollAwayJudgeTest,
    ::testing::Values(JudgeCase{"HandScrollWithCutTitle", {false, true, true, true, true}, true},
                      JudgeCase{"TitleFits", {false, true, true, true, false}, false},
                      JudgeCase{"WheelOrKeyboard", {false, true, false, true, true}, false},
                      JudgeCase{"SmallStrip", {false, false, true, true, true}, false},
                      JudgeCase{"EditingTitle", {true, true, true, true, true}, false},
                      // While the actions are coming back no cut test is made.
                      JudgeCase{"ComingBackEvenIfTheTitleFits", {false, true, true, false, false}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollAwayTest, PageIsAQuarterOfTheRegionOrMore) {
  // 400 by 300 is 120,000, exactly a quarter of 800 by 600, and still counts. One pixel less in
  // height gives 119,600 and does not.
  EXPECT_TRUE(scroll_away::isPage({400, 300}, {800, 600}));
  EXPECT_FALSE(scroll_away::isPage({400, 299}, {800, 600}));
  EXPECT_FALSE(scroll_away::isPage({800, 40}, {800, 600})) << "a toolbar strip";
  EXPECT_FALSE(scroll_away::isPage({0, 0}, {800, 600})) << "not laid out";
}

TEST(ScrollAwayTest, CapsuleGrowsIntoTheFadedRoomButNoWiderThanTheTitle) {
  // Title area 200 of a 400 row; the title needs 350.
  EXPECT_EQ(scroll_away::capsuleWidth(200, 400, 1, 350, false), 200);
  // The third argument is how much of the actions still shows. At 0.5 the capsule takes half of
  // the 200 pixels beside the title area: 200 + 100 = 300. At 0 it would reach 400, but the title
  // needs only 350.
  EXPECT_EQ(scroll_away::capsuleWidth(200, 400, 0.5, 350, false), 300);
  EXPECT_EQ(scroll_away::capsuleWidth(200, 400, 0, 350, false), 350) << "never wider than needed";
  EXPECT_EQ(scroll_away::capsuleWidth(200, 400, 0, 350, true), 200) << "editing keeps the title area";
  // Both widths come out 16 below their base: 400 - 16 outside editing, and 250 - 16 = 234 while
  // editing. Since the first does not depend on the 250, the text keeps its width as the capsule
  // grows.
  EXPECT_EQ(scroll_away::titleWidth(400, 250, false), 384) << "fixed outside editing";
  EXPECT_EQ(scroll_away::titleWidth(400, 250, true), 234);
  EXPECT_TRUE(scroll_away::titleCut(350, 300, false));
  // A title one pixel wider than its room does not yet count as cut, and while editing none does.
  EXPECT_FALSE(scroll_away::titleCut(301, 300, false));
  EXPECT_FALSE(scroll_away::titleCut(350, 300, true));
  // At a width of 280 the fade takes up the last tenth, 28 pixels. A width of 20 is less than
  // that, and the stop stays at 0 instead of going negative.
  EXPECT_DOUBLE_EQ(scroll_away::fadeEndStop(280), 0.9);
  EXPECT_EQ(scroll_away::fadeEndStop(20), 0);
}

TEST(HandsTest, DownDragAndTheStaleLimit) {
  // Hands keeps its state in statics and takes the time from the installed clock, so the test puts
  // in its own clock and clears what earlier tests may have left.
  ManualClock clock;
  Clock::install(&clock);
  Hands::resetForTests();
  int changes = 0;
  const Subscription counted = Hands::changes().listen([&] { ++changes; });
  Hands::down(1, {10, 10}, true);
  EXPECT_TRUE(Hands::down());
  EXPECT_FALSE(Hands::dragging());
  Hands::move(1, {11, 10}, true);
  EXPECT_FALSE(Hands::dragging()) << "1 px is within the mouse slop";
  // The distance counts from where the pointer went down, not from the last move: this step is
  // only 0.5, but 11.5 - 10 = 1.5 is past the slop.
  Hands::move(1, {11.5, 10}, true);
  EXPECT_TRUE(Hands::dragging());
  // The one notification is from the down. The start of a drag sends none, so code that needs
  // dragging() has to ask for it.
  EXPECT_EQ(changes, 1) << "moves never notify";
  Hands::up(1);
  EXPECT_FALSE(Hands::down());

  Hands::down(2, {0, 0}, false);
  Hands::move(2, {17, 0}, false);
  EXPECT_FALSE(Hands::dragging()) << "a finger needs more than 18 px";
  Hands::move(2, {19, 0}, false);
  EXPECT_TRUE(Hands::dragging());
  // Its up never came: after 20 s it no longer counts, and the next down forgets it.
  clock.advance(Hands::kLiveMs);
  EXPECT_FALSE(Hands::down());
  EXPECT_FALSE(Hands::isDown(2));
  Hands::down(3, {0, 0}, true);
  EXPECT_TRUE(Hands::isDown(3));
  // Pointer 2 was dragging when it went stale, and the new down must not inherit that.
  EXPECT_FALSE(Hands::dragging());
  Hands::resetForTests();
  // The manual clock is a local of this test, so the global pointer to it has to go before the
  // test returns.
  Clock::install(nullptr);
}

// ---- the header's created date ----

TEST(DocHeaderTextTest, CreatedDateComesFromIdsInside2000To2100) {
  // The id is read as microseconds since 1970, and this one is midnight UTC at the start of 2000.
  // Both limits are exclusive: one microsecond later has a date, and the first instant of 2100 has
  // none.
  EXPECT_EQ(doc_header::createdOf("946684800000000"), std::nullopt);
  const auto first = doc_header::createdOf("946684800000001");
  ASSERT_TRUE(first);
  // Converted to UTC first, because west of Greenwich the local date would still be 31 December
  // 1999.
  EXPECT_EQ(first->toUTC().date(), QDate(2000, 1, 1));
  EXPECT_EQ(doc_header::createdOf("4102444800000000"), std::nullopt);
  EXPECT_EQ(doc_header::createdOf("note-1"), std::nullopt);
  EXPECT_EQ(doc_header::createdOf(""), std::nullopt);
  // Noon in local time, so the label's day is the same whatever zone the test runs in. The factor
  // of 1000 below turns milliseconds into the microseconds of an id.
  const QDateTime local(QDate(2026, 12, 3), QTime(12, 0), Qt::LocalTime);
  const QString id = QString::number(local.toMSecsSinceEpoch() * 1000);
  EXPECT_EQ(doc_header::createdLabel(doc_header::createdOf(id)), "3 Dec 2026");
  EXPECT_EQ(doc_header::createdLabel(std::nullopt), "");
  // The limit itself counts as wide.
  EXPECT_TRUE(doc_header::isWide(520));
  EXPECT_FALSE(doc_header::isWide(519.9));
  EXPECT_EQ(doc_header::capsuleWidthFor(100), 119);
}

// ---- trashing the open document ----

TEST(DocChromeTest, TrashQuestionCarriesAtMostOneSharingParagraph) {
  const QString plain = doc_header::trashQuestion("note", false, false);
  EXPECT_EQ(plain, "Move this note to the Trash? You can restore it from Trash later.");
  // The first flag stands for a document in a shared folder, the second for one that is itself the
  // root of a share. When both are set, the second decides the paragraph.
  EXPECT_TRUE(doc_header::trashQuestion("task list", true, false)
                  .endsWith("removed for everyone the folder is shared with."));
  const QString root = doc_header::trashQuestion("sketchpad", true, true);
  EXPECT_TRUE(root.contains("the people you shared it with keep their copy."));
  EXPECT_FALSE(root.contains("shared folder"))
      << "a share root inside a shared folder: only its own paragraph";
}

}  // namespace
