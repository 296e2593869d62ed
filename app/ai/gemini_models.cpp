#include "ai/gemini_models.h"

#include <cmath>

std::optional<AiTranscribeRoute> AiTranscribeRoute::fromJson(const stored_json::Value& value) {
  const stored_json::Object* object = value.asObject();
  if (!object) return std::nullopt;
  AiTranscribeRoute route;
  if (const stored_json::Value* engine = stored_json::memberOf(*object, u"long")) {
    if (const QString* text = engine->asString()) {
      route.longEngine = *text;
    } else {
      stored_json::Writer out;
      out.value(*engine);
      route.longEngine = out.text();
    }
  }
  if (const stored_json::Value* upTo = stored_json::memberOf(*object, u"geminiUpToMs"))
    if (const double* number = upTo->asNumber(); number && std::isfinite(*number))
      route.geminiUpToMs = qint64(std::trunc(*number));
  return route;
}

bool AiTranscribeRoute::geminiOnly() const { return longEngine != u"elevenlabs"; }

bool AiTranscribeRoute::geminiFirst(qint64 durationMs, bool retry) const {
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
  return QStringLiteral("qen-text");
}

bool gemini_models::stopsBatch(GeminiErrorKind kind) {
  return kind == GeminiErrorKind::disabled || kind == GeminiErrorKind::unconfigured;
}

GeminiErrorKind gemini_models::classifyGeminiError(int status, const QString& message,
                                                   const std::optional<QString>& code) {
  if (code == u"ai_disabled" || code == u"use_disabled") return GeminiErrorKind::disabled;
  if (code == u"not_configured") return GeminiErrorKind::unconfigured;
  if (code == u"busy" || code == u"unreachable") return GeminiErrorKind::overloaded;
  if (code == u"timeout") return GeminiErrorKind::timeout;
  if (code == u"blocked") return GeminiErrorKind::declined;
  if (status == 502 || status == 504) return GeminiErrorKind::overloaded;
  if (status == 503) {
    const QString lower = message.toLower();
    if (lower.contains(u"overloaded") || lower.contains(u"high demand") || lower.contains(u"busy"))
      return GeminiErrorKind::overloaded;
  }
  return GeminiErrorKind::other;
}
