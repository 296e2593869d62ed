#pragma once
// The AI proxy's vocabulary: model aliases, failure kinds and their
// exception, the transcription route the service reports, and the text rules
// around media requests (the wording of a speech request, the overrun test,
// the mending of a card side's proposed audio) and the lenient reading of a
// reply's JSON objects.
#include <QtCore/QString>
#include <optional>
#include <stdexcept>

#include "base/stored_json.h"

enum class GeminiKind { text, tts, image, sfx };

enum class GeminiErrorKind { disabled, unconfigured, overloaded, timeout, declined, other };

// Every failure of an AI request reaches its caller as this.
class GeminiException : public std::runtime_error {
 public:
  GeminiException(QString message, GeminiErrorKind kind)
      : std::runtime_error(message.toStdString()), message(std::move(message)), kind(kind) {}

  QString message;
  GeminiErrorKind kind;
};

// How the service wants recordings transcribed.
struct AiTranscribeRoute {
  QString longEngine = QStringLiteral("elevenlabs");
  qint64 geminiUpToMs = 0;

  // None unless the value is an object.
  static std::optional<AiTranscribeRoute> fromJson(const stored_json::Value& value);
  // The speech engine is never used.
  bool geminiOnly() const;
  // The AI route runs before the engine for this recording.
  bool geminiFirst(qint64 durationMs, bool retry) const;
};

namespace gemini_models {

// "qen-text", "qen-tts", "qen-image" or "qen-sfx".
QString aliasOf(GeminiKind kind);
// Batch work (parts of a recording, chunks of cards) stops at once on these.
bool stopsBatch(GeminiErrorKind kind);
// The kind of an error reply; code is the proxy's own error code, when it gave one.
GeminiErrorKind classifyGeminiError(int status, const QString& message, const std::optional<QString>& code);
// "GeminiKind.text" …, "GeminiErrorKind.declined" …
QString nameOf(GeminiKind kind);
QString nameOf(GeminiErrorKind kind);

// The speech request's text: the text itself, or with an accent directive for a language other than US
// English.
QString speechPrompt(const QString& text, const std::optional<QString>& language = std::nullopt);
// Speech this long for the text ran past what the words need (a model that went on talking).
bool speechOverran(const QString& text, double seconds);

// The audio one card side really gets.
struct AudioDirective {
  std::optional<QString> sound;
  std::optional<QString> speak;
  // The speech proposed only read out the card's question and was dropped.
  bool questionDropped = false;
};
AudioDirective mendAudioDirective(const QString& back, const QString& front, const QString& instructions,
                                  const std::optional<QString>& sound, const std::optional<QString>& speak);
bool asksForSpeech(const QString& instructions);
bool asksForSoundEffects(const QString& instructions);
// Lower case, every run of characters other than letters and digits one space, trimmed.
QString _norm(const QString& text);

// The string-keyed objects of the reply's JSON array, in order: a clean array, one wrapped in prose or
// fences, or the whole objects before the point where a cut-off array breaks. Never fails.
stored_json::Array replyJsonObjects(const QString& reply);

}  // namespace gemini_models
