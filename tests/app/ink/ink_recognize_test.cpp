// Handwriting recognition against the loopback fake of the service.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

#include "base/clock.h"
#include "fake_handwriting.h"
#include "ink/ink_recognize.h"
#include "platform/kv_io.h"
#include "task_outcome.h"
#include "until.h"

namespace {

// A stroke without a shape counts as handwriting; the tests below show that one with a shape is
// left out of what is sent.
InkStrokePtr strokeOf(QList<QPointF> pts, std::optional<QString> shape = std::nullopt) {
  auto s = std::make_shared<InkStroke>();
  s->pts = std::move(pts);
  s->shape = std::move(shape);
  return s;
}

// A line of handwriting `width` wide whose top-left corner is at (x, y).
InkStrokePtr lineAt(double x, double y, double width) {
  // The middle point dips by 0.03, so the box has a height too. In thousandths plus the padding of
  // 10, a width of 0.1 gives a writing area 110 wide and 0.2 gives 210, which lets a test tell two
  // lines apart by area.
  return strokeOf({{x, y}, {x + width / 2, y + 0.03}, {x + width, y + 0.01}});
}

// The service's host is looked up in KV and the language comes from the default locale. Both
// outlive a test, so they are set up afresh before it and put back after it.
class RecognizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KV::resetForTests();
    // The expected request body holds "language":"en", so the result must not hang on the locale
    // of the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    fake.install();
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    KV::resetForTests();
  }

  std::shared_ptr<TaskOutcome<QStringList>> recognize(const InkStrokeList& strokes) {
    return fakes::finish(ink_recognize::recognizeHandwriting(strokes));
  }

  // Rethrowing is how the type held by the exception_ptr is found out. The texts in parentheses
  // match no expected message, so a comparison fails and prints which other outcome occurred.
  static QString failureOf(const std::shared_ptr<TaskOutcome<QStringList>>& outcome) {
    if (!outcome->failed()) return QStringLiteral("(no failure)");
    try {
      std::rethrow_exception(outcome->error);
    } catch (const HandwritingException& e) {
      return e.message;
    } catch (...) {
      return QStringLiteral("(another exception)");
    }
  }

  // GoogleTest builds a new fixture object for each test, so an answer set in one test does not
  // reach the next.
  FakeHandwriting fake;
};

TEST_F(RecognizeTest, ShapesAloneSendNothing) {
  // With no handwriting left after the shapes are taken out, the call succeeds with an empty list
  // instead of failing.
  const auto outcome = recognize({strokeOf({{0.1, 0.1}, {0.3, 0.2}}, QStringLiteral("rect"))});
  ASSERT_TRUE(outcome->succeeded());
  EXPECT_TRUE(outcome->value->isEmpty());
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(RecognizeTest, SendsOneLinesInkInThousandthsFromItsCorner) {
  // The corner is taken over both handwritten strokes, here (0.2, 0.3), so the lone point (0.25,
  // 0.3) is sent as 50 and 0. The shape reaches to (0.6, 0.6) and would stretch the box to 400 by
  // 300 if it were counted in.
  const auto outcome = recognize({strokeOf({{0.2, 0.3}, {0.3004, 0.35}}), strokeOf({{0.25, 0.3}}),
                                  strokeOf({{0.5, 0.5}, {0.6, 0.6}}, QStringLiteral("line"))});
  ASSERT_TRUE(outcome->succeeded());
  ASSERT_EQ(fake.requests().size(), 1);
  const FakeRequest& request = fake.requests().first();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/request?ime=handwriting&app=qen&dbg=0&cs=1&oe=UTF-8");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Without the shape; 100.4 rounds to 100, the box is 100 by 50 plus 10.
  EXPECT_EQ(QString::fromUtf8(request.body),
            QStringLiteral("{\"options\":\"enable_pre_space\",\"requests\":[{\"writing_guide\":"
                           "{\"writing_area_width\":110,\"writing_area_height\":60},"
                           "\"ink\":[[[0,100],[0,50],[]],[[50],[0],[]]],\"language\":\"en\"}]}"));
}

TEST_F(RecognizeTest, ALineOfOnePointHasAWritingAreaOfTen) {
  // The box of a single point is 0 by 0, so the padding alone gives the area its size.
  recognize({strokeOf({{0.4, 0.4}})});
  ASSERT_EQ(fake.seen.size(), 1);
  EXPECT_EQ(fake.seen[0].areaWidth, 10);
  EXPECT_EQ(fake.seen[0].areaHeight, 10);
  ASSERT_EQ(fake.seen[0].ink.size(), 1);
  EXPECT_EQ(fake.seen[0].ink[0].first, QList<qint64>{0});
  EXPECT_EQ(fake.seen[0].ink[0].second, QList<qint64>{0});
}

TEST_F(RecognizeTest, SendsTheLanguageOfTheLocaleWithChineseByScriptOrRegion) {
  struct Case {
    QLocale locale;
    const char* language;
  };
  // German is sent without its region. For Chinese the script goes before the region: China alone
  // gives zh_CN, but China with the traditional script gives zh_TW.
  const Case cases[] = {
      {QLocale(QLocale::German, QLocale::Germany), "de"},
      {QLocale(QLocale::Chinese, QLocale::China), "zh_CN"},
      {QLocale(QLocale::Chinese, QLocale::Singapore), "zh_CN"},
      {QLocale(QLocale::Chinese, QLocale::Taiwan), "zh_TW"},
      {QLocale(QLocale::Chinese, QLocale::HongKong), "zh_TW"},
      {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::China), "zh_TW"},
  };
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    // The outcome is ignored because the test is about the request. The list of seen requests
    // grows from case to case, hence last() below.
    recognize({lineAt(0.1, 0.1, 0.1)});
    ASSERT_FALSE(fake.seen.isEmpty());
    EXPECT_EQ(fake.seen.last().language, QString::fromLatin1(c.language)) << c.locale.name().toStdString();
  }
}

TEST_F(RecognizeTest, CandidatesAreTrimmedAndBlanksDropped) {
  fake.answer = [](const HandwritingRequest&) {
    return FakeHandwriting::success({QStringLiteral("  hello "), QString(), QStringLiteral("hallo")});
  };
  const auto outcome = recognize({lineAt(0.1, 0.1, 0.1)});
  ASSERT_TRUE(outcome->succeeded()) << failureOf(outcome).toStdString();
  EXPECT_EQ(*outcome->value, (QStringList{QStringLiteral("hello"), QStringLiteral("hallo")}));

  // When all candidates are blank the call still succeeds, with an empty list.
  fake.answer = [](const HandwritingRequest&) {
    return FakeHandwriting::success({QStringLiteral(" "), QString()});
  };
  const auto blank = recognize({lineAt(0.1, 0.1, 0.1)});
  ASSERT_TRUE(blank->succeeded());
  EXPECT_TRUE(blank->value->isEmpty());
}

TEST_F(RecognizeTest, SeveralLinesGiveOneTextOfTheirFirstCandidatesTopToBottom) {
  struct Case {
    const char* why;
    QStringList upper, lower;
    QStringList expected;
  };
  // A line that reads as nothing adds no empty row: the second case expects "second" without a
  // line break before it, and the third an empty list, not one empty text.
  const Case cases[] = {
      {"both lines read",
       {QStringLiteral("first"), QStringLiteral("fist")},
       {QStringLiteral("second")},
       {QStringLiteral("first\nsecond")}},
      {"the upper line reads as nothing", {}, {QStringLiteral("second")}, {QStringLiteral("second")}},
      {"neither line reads", {}, {}, {}},
  };
  for (const Case& c : cases) {
    // The upper line is the wider one: 0.2 of the page against 0.1.
    fake.answer = [&](const HandwritingRequest& line) {
      return FakeHandwriting::success(line.areaWidth == 210 ? c.upper : c.lower);
    };
    // The lower line, at y 0.3, is passed first, so the expected "first\nsecond" comes out only if
    // lines are ordered by position and not by their place in the list.
    const auto outcome = recognize({lineAt(0.1, 0.3, 0.1), lineAt(0.1, 0.1, 0.2)});
    ASSERT_TRUE(outcome->succeeded()) << c.why;
    EXPECT_EQ(*outcome->value, c.expected) << c.why;
  }
  // Three cases with two lines each, and one request per line.
  EXPECT_EQ(fake.requests().size(), 6);
}

TEST_F(RecognizeTest, EveryFailureHasItsText) {
  const QString offline = QStringLiteral("Handwriting recognition needs an internet connection.");
  const QString unreadable = QStringLiteral("Could not read that handwriting.");
  // Status and body are captured by value, since the answer is called long after reply() has
  // returned.
  const auto reply = [](int status, QByteArray body) {
    return [status, body](const HandwritingRequest&) { return FakeResponse{status, {}, body}; };
  };
  struct Case {
    const char* why;
    FakeHandwriting::Answer answer;
    QString message;
  };
  // The 403 case carries a well-formed success body, so the status has to be judged before the
  // body. In the list ["a",7] one bad candidate spoils the answer, though "a" alone would be
  // readable.
  const Case cases[] = {
      {"a server error", reply(503, "busy"), QStringLiteral("Recognition failed (503).")},
      {"a refused request", reply(403, "[\"SUCCESS\",[[\"x\",[\"a\"]]]]"),
       QStringLiteral("Recognition failed (403).")},
      {"another first element", reply(200, "[\"FAILED_TO_PARSE_REQUEST_BODY\"]"), unreadable},
      {"no results", reply(200, "[\"SUCCESS\"]"), unreadable},
      {"results that are no list", reply(200, "[\"SUCCESS\",{}]"), unreadable},
      {"a result without candidates", reply(200, "[\"SUCCESS\",[[\"x\"]]]"), unreadable},
      {"a candidate that is no text", reply(200, "[\"SUCCESS\",[[\"x\",[\"a\",7]]]]"), unreadable},
      {"not JSON", reply(200, "<html>"), unreadable},
      {"bytes that are not UTF-8", reply(200, "[\"SUCCESS\",[[\"x\",[\"\xff\"]]]]"), unreadable},
      {"a dropped connection", [](const HandwritingRequest&) { return FakeResponse::dropped(); }, offline},
  };
  for (const Case& c : cases) {
    fake.answer = c.answer;
    EXPECT_EQ(failureOf(recognize({lineAt(0.1, 0.1, 0.1)})), c.message) << c.why;
  }
}

TEST_F(RecognizeTest, OneFailingLineFailsTheWholeCall) {
  // The upper line, 210 wide, fails while the other one is read; the text that did arrive is not
  // handed out.
  fake.answer = [](const HandwritingRequest& line) {
    return line.areaWidth == 210 ? FakeResponse::json(500, QStringLiteral("{}"))
                                 : FakeHandwriting::success({QStringLiteral("fine")});
  };
  EXPECT_EQ(failureOf(recognize({lineAt(0.1, 0.3, 0.1), lineAt(0.1, 0.1, 0.2)})),
            QStringLiteral("Recognition failed (500)."));
}

TEST_F(RecognizeTest, NoServiceOrAPlainHttpHostIsNoConnection) {
  const QString offline = QStringLiteral("Handwriting recognition needs an internet connection.");
  const QString hosts[] = {
      QStringLiteral("http://127.0.0.1:%1").arg(fakes::closedPort()),
      QStringLiteral("http://example.com"),  // never in the clear outside this machine
      QStringLiteral("ftp://127.0.0.1"),
  };
  for (const QString& host : hosts) {
    // This replaces the host for the call, so the fake's request list staying empty shows that no
    // case falls back to the fake.
    KV::set(QString::fromUtf16(ink_recognize::kHostKey), host);
    EXPECT_EQ(failureOf(recognize({lineAt(0.1, 0.1, 0.1)})), offline) << host.toStdString();
  }
  EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(RecognizeTest, GivesUpAfterTwelveSeconds) {
  ManualClock clock;
  Clock::install(&clock);
  fake.answer = [](const HandwritingRequest&) { return FakeResponse::never(); };
  // The outcome is watched rather than run to its end, because the test has to look at it while
  // the call is still waiting.
  const auto outcome = watch(ink_recognize::recognizeHandwriting({lineAt(0.1, 0.1, 0.1)}));
  // The clock may move only once the request has arrived. Time advanced before the call began to
  // wait would not count towards its limit.
  ASSERT_TRUE(until([&] { return fake.requests().size() == 1; }));
  clock.advance(11'999);
  // Pending events are run so that a timeout coming too early would show here; the limit is
  // reached at 11,999 + 1 = 12,000 ms.
  QCoreApplication::processEvents();
  EXPECT_FALSE(outcome->done);
  clock.advance(1);
  ASSERT_TRUE(until([&] { return outcome->done; }));
  // The installed clock is a local of this test, so it is taken out before the scope ends.
  Clock::install(nullptr);
  EXPECT_EQ(failureOf(outcome), QStringLiteral("Handwriting recognition needs an internet connection."));
}

}  // namespace
