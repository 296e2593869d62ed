#pragma once
// The AI proxy's vocabulary: model aliases, failure kinds and their
// exception, and the transcription route the service reports.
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

}  // namespace gemini_models
