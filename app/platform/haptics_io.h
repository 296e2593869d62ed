#pragma once

namespace haptics_io {

// The platform's medium-impact haptic feedback; a desktop has none to give.
void pressHaptic();

}  // namespace haptics_io
