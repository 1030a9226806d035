// Work the platform hands to the UI loop (dialog listeners, drawer state, View.post): the
// host installs the poster when a run starts. Without one (unit tests) work runs at once.
// post_to_ui may be called from the UI thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace korvane::platform {

using UiPoster = std::function<void(std::function<void()> fn, int64_t delay_ms)>;

void set_ui_poster(UiPoster poster);
void post_to_ui(std::function<void()> fn, int64_t delay_ms = 0);

// The UI loop's clock (milliseconds since the run started; virtual under --virtual-time),
// which SystemClock reads: the device booted when the run started. Without one, 0.
using UiClock = std::function<int64_t()>;
void set_ui_clock(UiClock clock);
int64_t ui_clock_ms();

}  // namespace korvane::platform
