// What the headless reader needs of a posted notification. The notifications posted now are
// records().notifications (records.hpp); UI thread.
#pragma once

#include "bridge/value.hpp"

namespace korvane::platform {

struct NotificationTexts {
  bridge::Value title, text, channel_id;  // null where not set
};

// The texts a notification was built with; all null for an object that is none.
NotificationTexts notification_texts(const bridge::Ref& notification);

}  // namespace korvane::platform
