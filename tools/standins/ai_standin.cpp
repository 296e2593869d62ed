/*
 * Picks a generator for each AI request by its URL path alone and hands the request on unchanged;
 * paths it does not claim go to the proxy's own routing.
 */
#include "ai_standin.h"

#include "media_generator.h"
#include "speech_engine.h"
#include "text_generator.h"

namespace ai_standin {

FakeResponse answer(const FakeAiProxy& proxy, const FakeRequest& request) {
  const QString& path = request.path;
  if (path == u"/api/ai/transcribe") return speech_engine::transcribe(request);
  if (path.endsWith(u"/qen-text:generateContent")) return text_generator::answer(request);
  if (path.endsWith(u"/qen-tts:generateContent")) return media_generator::speech(request);
  if (path.endsWith(u"/qen-sfx:generateContent")) return media_generator::sound(request);
  if (path.endsWith(u"/qen-image:generateContent")) return media_generator::image(request);
  // Must stay below the four named models: this suffix matches their paths too and would turn them
  // into 404s.
  if (path.endsWith(u":generateContent"))
    return FakeAiProxy::error(404, QStringLiteral("not_found"), QStringLiteral("No such model"));
  return proxy.routeDefault(request);
}

}  // namespace ai_standin
