#pragma once
// The state of a recording's background job, preparing its waveform or
// transcribing it, as the players' job icons show it.

enum class AudioJobState { idle, busy, ready };
