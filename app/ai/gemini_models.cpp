/*
 * Holds the rules by which AI requests are worded, routed and judged, as functions that keep no
 * state between calls apart from regular expressions compiled once. Before a speech request,
 * speechPrompt decides whether the text needs an accent directive, and speechOverran later tests
 * the length of the result. mendAudioDirective weighs a proposed sound and speech against the
 * user's instructions, using the two keyword tests and _norm. replyJsonObjects first parses a
 * reply's array as a whole and falls back to a character scan when that fails.
 */
#include "ai/gemini_models.h"

#include <QtCore/QRegularExpression>
#include <cmath>

// Members that are absent keep the struct's defaults, so an empty object still gives a usable
// route.
std::optional<AiTranscribeRoute> AiTranscribeRoute::fromJson(const stored_json::Value& value) {
  const stored_json::Object* object = value.asObject();
  if (!object) return std::nullopt;
  AiTranscribeRoute route;
  if (const stored_json::Value* engine = stored_json::memberOf(*object, u"long")) {
    const QString* text = engine->asString();
    // A value that is not a string is kept as its JSON text. That can't equal "elevenlabs", so
    // geminiOnly becomes true.
    route.longEngine = text ? *text : stored_json::jsonText(*engine);
  }
  if (const stored_json::Value* upTo = stored_json::memberOf(*object, u"geminiUpToMs"))
    if (const double* number = upTo->asNumber(); number && std::isfinite(*number))
      route.geminiUpToMs = qint64(std::trunc(*number));
  return route;
}

// The comparison is exact and case-sensitive; every other name, an empty one included, rules the
// engine out.
bool AiTranscribeRoute::geminiOnly() const { return longEngine != u"elevenlabs"; }

bool AiTranscribeRoute::geminiFirst(qint64 durationMs, bool retry) const {
  // The limit is inclusive: with 60000, a recording of 60000 ms goes to the AI first and one of
  // 60001 does not. A retry or a duration that is not positive goes to the engine, unless
  // geminiOnly holds, which overrides both. The default limit of 0 admits no duration.
  return geminiOnly() || (!retry && durationMs > 0 && durationMs <= geminiUpToMs);
}

QString gemini_models::aliasOf(GeminiKind kind) {
  switch (kind) {
    case GeminiKind::text:
      return QStringLiteral("qen-text");
    case GeminiKind::tts:
      return QStringLiteral("qen-tts");
    case GeminiKind::image:
      return QStringLiteral("qen-image");
    case GeminiKind::sfx:
      return QStringLiteral("qen-sfx");
  }
  // Reached only by a value outside the enumerators, since the switch covers each of them.
  return QStringLiteral("qen-text");
}

bool gemini_models::stopsBatch(GeminiErrorKind kind) {
  return kind == GeminiErrorKind::disabled || kind == GeminiErrorKind::unconfigured;
}

// The proxy's code is tested before the HTTP status because it is more exact: a 504 with code
// "timeout" is a timeout, while a 504 without a known code counts as overloaded.
GeminiErrorKind gemini_models::classifyGeminiError(int status, const QString& message,
                                                   const std::optional<QString>& code) {
  if (code == u"ai_disabled" || code == u"use_disabled") return GeminiErrorKind::disabled;
  if (code == u"not_configured") return GeminiErrorKind::unconfigured;
  if (code == u"busy" || code == u"unreachable") return GeminiErrorKind::overloaded;
  if (code == u"timeout") return GeminiErrorKind::timeout;
  if (code == u"blocked") return GeminiErrorKind::declined;
  if (status == 502 || status == 504) return GeminiErrorKind::overloaded;
  // A 503 alone does not settle the kind, so the message wording decides; without one of these
  // phrases it ends as other.
  if (status == 503) {
    const QString lower = message.toLower();
    if (lower.contains(u"overloaded") || lower.contains(u"high demand") || lower.contains(u"busy"))
      return GeminiErrorKind::overloaded;
  }
  return GeminiErrorKind::other;
}

QString gemini_models::nameOf(GeminiKind kind) {
  // Indexed by the enumerator's value, so the order must match GeminiKind, and a new enumerator
  // needs an entry here or the read runs past the end.
  static const char* const kNames[] = {"text", "tts", "image", "sfx"};
  return QStringLiteral("GeminiKind.") + QLatin1String(kNames[int(kind)]);
}

QString gemini_models::nameOf(GeminiErrorKind kind) {
  // Must stay in the order of GeminiErrorKind, for the same reason as the table above.
  static const char* const kNames[] = {"disabled", "unconfigured", "overloaded",
                                       "timeout",  "declined",     "other"};
  return QStringLiteral("GeminiErrorKind.") + QLatin1String(kNames[int(kind)]);
}

namespace {

// Compiled at first use, then only read.
const QRegularExpression& usEnglish() {
  // Anchored at both ends, so the whole name must match: "American English" and "en-US" do,
  // "British English" does not. The caller trims first, as surrounding spaces would prevent a
  // match.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^(english|english \((us|usa|u\.s\.|united states|american)\)|(us|u\.s\.|american) )"
                     R"(english|en-us)$)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& speechAsk() {
  // Word boundaries keep "say" from matching inside "essay". The Unicode option makes accented
  // letters count as word characters, so no boundary falls beside them.
  static const QRegularExpression pattern(
      QStringLiteral(R"(\b(pronounc\w*|say|said|saying|speak\w*|spoken|read (it )?(out|aloud)|aloud|voice|)"
                     R"(accent|narrat\w*|tts)\b)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

const QRegularExpression& soundAsk() {
  // Whole words only, so "engine" matches but "engineer" does not.
  static const QRegularExpression pattern(
      QStringLiteral(
          R"(\b(sounds?|noises?|sfx|sound[- ]?effects?|barks?|barking|meows?|moos?|roars?|chirps?|)"
          R"(tweets?|howls?|neighs?|oinks?|quacks?|hiss(es)?|buzz(es)?|growls?|squeaks?|ribbits?|)"
          R"(calls?|cries|songs?|engine|siren|instruments?)\b)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

// Returning the text unchanged also tells Gemini::speak that no directive was added. "French" with
// "bonjour" gives "Say in a native French accent: bonjour".
QString gemini_models::speechPrompt(const QString& text, const std::optional<QString>& language) {
  const QString lang = language ? language->trimmed() : QString();
  if (lang.isEmpty() || usEnglish().match(lang).hasMatch()) return text;
  return QStringLiteral("Say") + QStringLiteral(" in a native ") + lang + QStringLiteral(" accent: ") + text;
}

bool gemini_models::speechOverran(const QString& text, double seconds) {
  static const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
  const QString t = text.trimmed();
  // Splitting an empty string yields one empty piece, so the empty text is counted as zero words
  // separately.
  const double words = t.isEmpty() ? 0 : double(t.split(spaces).size());
  const double chars = double(t.toUcs4().size());
  // The larger estimate counts, so text written without spaces is not taken for one word. "good
  // morning" has 2 words and 12 characters, 12 / 6 = 2, so the limit is 0.9 * 2 + 1.6 = 3.4
  // seconds. Thirty characters without a space count as 5 and allow 6.1.
  const double expected = chars / 6 < words ? words : chars / 6;
  return seconds > 0.9 * expected + 1.6;
}

QString gemini_models::_norm(const QString& text) {
  static const QRegularExpression others(QStringLiteral(R"([^\p{L}\p{N}]+)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  // Trimming comes last because punctuation at either end has turned into a space by then: "What's
  // this?" becomes "what s this".
  return text.toLower().replace(others, QStringLiteral(" ")).trimmed();
}

bool gemini_models::asksForSpeech(const QString& instructions) {
  return speechAsk().match(instructions).hasMatch();
}

bool gemini_models::asksForSoundEffects(const QString& instructions) {
  return soundAsk().match(instructions).hasMatch();
}

gemini_models::AudioDirective gemini_models::mendAudioDirective(const QString& back, const QString& front,
                                                                const QString& instructions,
                                                                const std::optional<QString>& sound,
                                                                const std::optional<QString>& speak) {
  const std::optional<QString> speech = trimmedOrNone(speak);
  const std::optional<QString> effect = trimmedOrNone(sound);
  if (!speech) return AudioDirective{.sound = effect, .speak = std::nullopt};
  const bool wantsSpeech = asksForSpeech(instructions);
  // When only a sound was asked for, no speech survives. A proposed effect wins; otherwise the
  // speech text names the subject, so "dog" becomes "The natural, realistic sound of dog".
  if (asksForSoundEffects(instructions) && !wantsSpeech) {
    if (effect) return AudioDirective{.sound = effect, .speak = std::nullopt};
    return AudioDirective{.sound = QStringLiteral("The natural, realistic sound of ") + *speech,
                          .speak = std::nullopt};
  }
  const QString said = _norm(*speech);
  const bool same = said == _norm(front) || said == _norm(back);
  // A speech text that repeats the card's question is not what the user asked to hear.
  if (wantsSpeech && same && speech->contains(u'?'))
    return AudioDirective{.sound = effect, .speak = std::nullopt, .questionDropped = true};
  return AudioDirective{.sound = effect, .speak = speech};
}

stored_json::Array gemini_models::replyJsonObjects(const QString& reply) {
  stored_json::Array objects;
  const qsizetype start = reply.indexOf(u'[');
  if (start < 0) return objects;
  const qsizetype end = reply.lastIndexOf(u']');
  if (start < end) {
    // The span from the first '[' to the last ']' drops prose and fences around the array. If the
    // prose has brackets of its own the parse may fail, and the scan below takes over.
    if (std::optional<stored_json::Value> whole =
            stored_json::parse(QStringView(reply).mid(start, end - start + 1));
        whole && whole->asArray()) {
      for (const stored_json::Value& entry : *whole->asArray())
        if (entry.asObject()) objects.push_back(entry);
      return objects;
    }
  }
  // A damaged array: every whole object up to the break.
  bool inString = false;
  // Tracks a backslash inside a string, so that an escaped quote does not end it. Braces and
  // brackets within strings are not counted.
  bool escaped = false;
  int depth = 0;
  qsizetype objectStart = -1;
  for (qsizetype at = start + 1; at < reply.size(); ++at) {
    const QChar c = reply[at];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == u'\\')
        escaped = true;
      else if (c == u'"')
        inString = false;
      continue;
    }
    if (c == u'"') {
      inString = true;
    } else if (c == u'{') {
      // Only an outermost brace marks a start; nested objects stay part of the one that holds
      // them.
      if (depth == 0) objectStart = at;
      ++depth;
    } else if (c == u'}' && depth >= 1) {
      if (--depth == 0 && objectStart >= 0) {
        std::optional<stored_json::Value> object =
            stored_json::parse(QStringView(reply).mid(objectStart, at - objectStart + 1));
        // A piece that does not parse is skipped and the scan goes on. For [{"a":1},{"b": the
        // first object is kept, while the second never returns to depth 0 and is left out.
        if (object && object->asObject()) objects.push_back(std::move(*object));
        objectStart = -1;
      }
    } else if (c == u']' && depth == 0) {
      // The array's own closing bracket ends the scan, so objects in the prose after it are
      // ignored.
      break;
    }
  }
  return objects;
}
