#pragma once
// The rows picked in selection mode, in the order they were picked.
#include "base/picked_ids.h"

using TaskSelection = PickedIds;
