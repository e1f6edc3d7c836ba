/*
 * Reopens the panel on each frame while the flag is set; collecting adds the reward to the saved
 * cash balance.
 */
#include "services/GetFreeCash.h"

#include <algorithm>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/prefs/PreferenceStore.h"
#include "state/Keys.h"

void GetFreeCash::onFrame() {
    if (iswached) tw::setActive(getfreecashPanel, true);
}

void GetFreeCash::GetButton() {
    // Cleared together with the hide: if it stayed set, onFrame would open the panel again.
    iswached = false;
    tw::setActive(getfreecashPanel, false);
    // Added in 64 bits so the clamp sees the true sum, not one that has already overflowed.
    int64_t sum = static_cast<int64_t>(tw::Engine::current().prefs().getInt(Keys::GameScore)) + odulsayı;
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    tw::Engine::current().prefs().setInt(Keys::GameScore, static_cast<int32_t>(sum));
}

void GetFreeCash::describe(tw::Describe<GetFreeCash>& d) {
    d.field("getfreecashPanel", &GetFreeCash::getfreecashPanel);
    d.field("iswached", &GetFreeCash::iswached);
    d.field("odulsayı", &GetFreeCash::odulsayı);
    d.op("GetButton", &GetFreeCash::GetButton);
}
