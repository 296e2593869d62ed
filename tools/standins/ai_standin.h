#pragma once
// The AI proxy's stand-in behind ./run.sh, route by route: transcription by
// PocketSphinx, text by the card generator, speech by espeak-ng, sound
// effects and images made here; the upload routes as the fake answers them.
#include "fake_ai_proxy.h"

namespace ai_standin {

// The answer to a request the proxy has let through.
FakeResponse answer(const FakeAiProxy& proxy, const FakeRequest& request);

}  // namespace ai_standin
