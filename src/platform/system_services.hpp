// System services beyond the window manager, each registered with getSystemService by its
// name: connectivity (with NetworkInfo and the host's network interfaces), wifi, power (wake
// locks), download, phone; SmsManager, TrafficStats and the content resolver. Each records
// what it was asked in records() for the `headless` module. The UI thread uses them, but for
// NetworkInterface, which any thread may list.
#pragma once

#include <string>

#include "bridge/value.hpp"

namespace korvane::platform {

// Context.getContentResolver(): the one resolver of the run.
bridge::Ref content_resolver();
// Whether a wake lock object is held now, and its level and tag.
bool wake_lock_held(const bridge::Ref& lock, int32_t* level, std::string* tag);

}  // namespace korvane::platform
