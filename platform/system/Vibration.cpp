#include "platform/system/Vibration.h"

namespace tw {

void Vibration::pulse() { ++count; }

} // namespace tw
