/*
 * Turns one generateContent request into a reply computed from the request alone. The prompt is
 * joined from the parts of the first content and any PDF there is read to text; the prompt's
 * opening words then choose between topic cards, PDF cards, write-backs and custom edits. Inputs
 * such as the count, the topic and the instructions are cut out by fixed phrases, so these
 * literals must match the wording of the program's prompts. Each branch writes a JSON array, which
 * goes back as the candidate's text. PDF reading is a coroutine, which the otherwise synchronous
 * path waits for by running the event loop.
 */
#include "text_generator.h"

#include <QCoro/QCoroTask>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include "ai/gemini_models.h"
#include "base/stored_json.h"
#include "fake_ai_proxy.h"
#include "pdf/pdf_js_io.h"

namespace text_generator {

namespace {

// Sentences beyond this number are ignored, so a long PDF gives at most 40 cards.
constexpr int kMaxPdfCards = 40;
constexpr int kPdfReadMs = 20'000;

// Reports through references to the caller's locals, so that a plain loop can watch for the end of
// a coroutine.
QCoro::Task<> finishInto(QCoro::Task<QString> task, QString& out, bool& done) {
  try {
    out = co_await task;
  } catch (const std::exception&) {
    // A failed read becomes empty text; done is set after the catch, so success and failure both
    // end the caller's wait.
    out.clear();
  }
  done = true;
}

// The task's text once the event loop has run it to its end; empty on a failure or after the limit.
QString runToEnd(QCoro::Task<QString> task) {
  QString out;
  bool done = false;
  auto running = finishInto(std::move(task), out, done);
  // The loop handles whatever events are pending, in slices of up to 20 ms, and checks the
  // deadline between them. Other work of this thread can therefore run inside this call.
  const QDeadlineTimer limit(kPdfReadMs);
  while (!done && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done ? out : QString();
}

// The bytes are taken by value so that the coroutine keeps its own copy across its suspensions.
QCoro::Task<QString> readPdfText(QByteArray pdf) {
  const PdfJsDocPtr doc = co_await pdf_js_io::openPdf(pdf);
  QStringList pages;
  for (int page = 1; page <= doc->pageCount(); ++page) {
    auto reading = pdf_js_io::pdfPageTextContent(doc, page);
    const PdfPageTextPtr text = co_await reading;
    // A page without text still adds an empty entry. Pages are joined by a single line break,
    // which alone does not end a sentence: one without a closing mark runs on into the next page.
    pages.append(text ? text->text() : QString());
  }
  doc->close();
  co_return pages.join(u'\n');
}

// The text between the first `open` and the next `close` after it; empty when either is missing.
QString between(const QString& text, const QString& open, const QString& close) {
  const qsizetype start = text.indexOf(open);
  if (start < 0) return {};
  const qsizetype from = start + open.size();
  const qsizetype end = text.indexOf(close, from);
  return end < 0 ? QString() : text.mid(from, end - from);
}

// The JSON array that ends the prompt: its request items.
stored_json::Array trailingItems(const QString& prompt) {
  // The last line that starts with a bracket is taken, so earlier bracketed lines do not matter.
  // Skipping one character drops the line break and keeps the bracket.
  const qsizetype open = prompt.lastIndexOf(QStringLiteral("\n["));
  if (open < 0) return {};
  const auto parsed = stored_json::parse(QStringView(prompt).mid(open + 1));
  return parsed && parsed->asArray() ? *parsed->asArray() : stored_json::Array{};
}

// A missing member and one that is no string both read as empty, so callers need no checks of
// their own.
QString textOf(const stored_json::Value& item, QStringView name) {
  const stored_json::Value* value = item.member(name);
  return value && value->asString() ? *value->asString() : QString();
}

struct Card {
  QString front;
  QString back;
};

// The sentence with its last word asked for.
Card cardOf(const QString& sentence) {
  // Needs at least one word, or removeLast has nothing to remove; callers pass only results of
  // sentences(), which have three or more. The closing mark goes with the last word: "Glaciers are
  // rivers of ice." asks "Glaciers are rivers of …?".
  QStringList words = sentence.split(u' ', Qt::SkipEmptyParts);
  words.removeLast();
  return {words.join(u' ') + QStringLiteral(" …?"), sentence};
}

// The media fields the instructions ask for, on the side they name.
struct MediaAsk {
  bool speech = false;
  bool image = false;
  bool sound = false;
  // At most one of the two side flags is set. When the instructions name both sides or neither,
  // both stay false and each medium keeps its default side.
  bool frontOnly = false;
  bool backOnly = false;
  bool any() const { return speech || image || sound; }
};

MediaAsk mediaAskOf(const QString& instructions) {
  // Whole words count, so "frontier" does not name the front, while "illustrative" does ask for a
  // picture.
  static const QRegularExpression picture(
      QStringLiteral(R"(\b(images?|pictures?|illustrat\w*|photos?|drawings?)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression front(QStringLiteral(R"(\bfront\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression back(QStringLiteral(R"(\bback\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
  const bool saysFront = front.match(instructions).hasMatch();
  const bool saysBack = back.match(instructions).hasMatch();
  return MediaAsk{.speech = gemini_models::asksForSpeech(instructions),
                  .image = picture.match(instructions).hasMatch(),
                  .sound = gemini_models::asksForSoundEffects(instructions),
                  .frontOnly = saysFront && !saysBack,
                  .backOnly = saysBack && !saysFront};
}

// Speech of the front on the front, a picture and a sound of it on the back, unless the
// instructions name the other side only. A front that asks a question is not what a voice
// should say: its answer, the back, is spoken instead, as the prompt tells a model.
void writeMedia(stored_json::Writer& out, const MediaAsk& ask, const QString& front, const QString& back) {
  if (ask.image)
    out.key(ask.frontOnly ? u"front_image_prompt" : u"back_image_prompt")
        .string(QStringLiteral("A picture of ") + front);
  // Only the spoken text changes here, not its side: the answer may stand under front_speak_text.
  // With a blank back the question itself is spoken.
  const QString spoken = front.contains(u'?') && !back.trimmed().isEmpty() ? back : front;
  if (ask.speech) out.key(ask.backOnly ? u"back_speak_text" : u"front_speak_text").string(spoken);
  if (ask.sound)
    out.key(ask.frontOnly ? u"front_sound" : u"back_sound").string(QStringLiteral("The sound of ") + front);
}

QString cardsJson(const QList<Card>& cards, const MediaAsk& media = {}) {
  stored_json::Writer out;
  out.beginArray();
  for (const Card& card : cards) {
    out.beginObject().key(u"front").string(card.front).key(u"back").string(card.back);
    writeMedia(out, media, card.front, card.back);
    out.endObject();
  }
  out.endArray();
  return out.text();
}

QString topicReply(const QString& prompt) {
  // A missing or unreadable number converts to 0 and is raised to 1, so at least one card is asked
  // for.
  const int count = std::max(1, between(prompt, QStringLiteral("Create "), QStringLiteral(" ")).toInt());
  const QString topic =
      between(prompt, QStringLiteral("for this request:\n\""), QStringLiteral("\"\nFollow"));
  QSet<QString> existing;
  const QString guard =
      between(prompt, QStringLiteral("create entirely different ones:\n"), QStringLiteral("\n"));
  // Listed fronts are stored as they stand but looked up in lower case, so the prompt has to list
  // them in lower case. A guard that is absent or does not parse excludes nothing.
  if (const auto listed = stored_json::parse(guard); listed && listed->asArray())
    for (const stored_json::Value& front : *listed->asArray())
      if (front.asString()) existing.insert(*front.asString());
  QList<Card> cards;
  // Recording each accepted front also keeps repeats out within this reply.
  const auto add = [&](const Card& card) {
    if (cards.size() < count && !existing.contains(card.front.toLower())) {
      existing.insert(card.front.toLower());
      cards.append(card);
    }
  };
  for (const QString& sentence : sentences(topic)) add(cardOf(sentence));
  // Numbers already used are skipped, and the loop ends because k keeps giving new fronts. The
  // topic is filled in last, so a "%1" inside it stays as typed.
  for (int k = 1; cards.size() < count; ++k)
    add({QStringLiteral("What is point %1 of \"%2\"?").arg(k).arg(topic),
         QStringLiteral("Point %1 of \"%2\", as the stand-in writes it.").arg(k).arg(topic)});
  return cardsJson(cards, mediaAskOf(topic));
}

QString pdfReply(const QString& text, const QString& instructions) {
  QList<Card> cards;
  for (const QString& sentence : sentences(text)) {
    // Without usable sentences the reply is an empty array; unlike topic cards, nothing is topped
    // up.
    if (cards.size() == kMaxPdfCards) break;
    cards.append(cardOf(sentence));
  }
  return cardsJson(cards, mediaAskOf(instructions));
}

QString editsReply(const QString& prompt, bool custom) {
  const QString instructions =
      between(prompt, QStringLiteral("instructions for these cards:\n\""), QStringLiteral("\"\n"));
  const MediaAsk media = custom ? mediaAskOf(instructions) : MediaAsk{};
  stored_json::Writer out;
  out.beginArray();
  for (const stored_json::Value& item : trailingItems(prompt)) {
    const stored_json::Value* index = item.member(u"i");
    // The position is echoed so that the program can match edits to cards; an item without a
    // numeric one gets no edit.
    if (!index || !index->asNumber()) continue;
    const QString front = custom ? textOf(item, u"current_front") : textOf(item, u"front");
    const QString current = textOf(item, u"current_back");
    // A custom edit of "Po"/"Italy" with "Shorter" gives "Italy (Shorter)", and with an empty back
    // it builds on the front. A write-back gives "Italy (improved)", or "The answer to …" when the
    // back is empty.
    const QString back =
        custom ? (current.isEmpty() ? front : current) + QStringLiteral(" (") + instructions + u')'
        : current.isEmpty() ? QStringLiteral("The answer to \"") + front + QStringLiteral("\".")
                            : current + QStringLiteral(" (improved)");
    out.beginObject().key(u"i").integer(qint64(*index->asNumber()));
    // An instruction that attaches media changes no text.
    if (media.any())
      writeMedia(out, media, front.isEmpty() ? current : front, current);
    else
      out.key(u"back").string(back);
    out.endObject();
  }
  out.endArray();
  return out.text();
}

}  // namespace

QStringList sentences(const QString& text) {
  // The lookbehind leaves the mark with its sentence and needs white space after it, so "3.5" is
  // not split. A blank line also ends a sentence, while a single line break becomes a space.
  static const QRegularExpression ends(QStringLiteral("(?<=[.!?])\\s+|\\n\\s*\\n"));
  QStringList out;
  for (QString sentence : text.split(ends, Qt::SkipEmptyParts)) {
    sentence = sentence.simplified();
    if (sentence.split(u' ', Qt::SkipEmptyParts).size() >= 3) out.append(sentence);
  }
  return out;
}

QString pdfText(const QByteArray& pdf) { return runToEnd(readPdfText(pdf)); }

QString reply(const QString& prompt, const QString& pdf) {
  // The order is free, as no opening is a prefix of another; any unknown prompt is treated as a
  // topic.
  if (prompt.startsWith(QStringLiteral("These are fronts of flashcards"))) return editsReply(prompt, false);
  if (prompt.startsWith(QStringLiteral("These are flashcards"))) return editsReply(prompt, true);
  if (prompt.startsWith(QStringLiteral("Create detailed study flashcards")))
    return pdfReply(
        pdf,
        between(prompt, QStringLiteral("(follow them for every card — content, sides, language, media):\n\""),
                QStringLiteral("\"\n")));
  return topicReply(prompt);
}

FakeResponse answer(const FakeRequest& request) {
  const auto body = stored_json::parse(QString::fromUtf8(request.body));
  const stored_json::Value* contents = body ? body->member(u"contents") : nullptr;
  if (!contents || !contents->asArray() || contents->asArray()->empty())
    return FakeAiProxy::error(400, QStringLiteral("bad_request"), QStringLiteral("No contents."));
  const stored_json::Value* parts = contents->asArray()->front().member(u"parts");
  QString prompt;
  QString pdf;
  if (parts && parts->asArray()) {
    for (const stored_json::Value& part : *parts->asArray()) {
      // Texts are joined without a separator, and the PDF may come before or after them. With
      // several PDFs the last one counts.
      prompt += textOf(part, u"text");
      if (const stored_json::Value* inline_ = part.member(u"inline_data"))
        if (textOf(*inline_, u"mime_type") == u"application/pdf")
          pdf = pdfText(QByteArray::fromBase64(textOf(*inline_, u"data").toLatin1()));
    }
  }
  return FakeAiProxy::candidate(reply(prompt, pdf));
}

}  // namespace text_generator
