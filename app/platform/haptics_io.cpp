#include "platform/haptics_io.h"

namespace haptics_io {

void pressHaptic() {}

}  // namespace haptics_io
