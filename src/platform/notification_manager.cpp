// The "notification" system service: android.app.NotificationManager over the notifications
// posted now (records().notifications, which `headless.notifications()` reads), Notification
// with its builder, and notification channels from level 26. Nothing is shown. UI thread.
#include <algorithm>
#include <map>

#include "bridge/declare.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/java_util.hpp"
#include "platform/notification_manager.hpp"
#include "platform/records.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;
using ContextArg = bridge::Java<"android.content.Context">;

// What a builder sets and a notification keeps.
struct NotificationContent {
  // A null channel_id also marks a notification whose builder was made without a channel;
  // getChannelId hands that null back as it is.
  Value title, text, channel_id;  // null where not set
  int32_t small_icon = 0;
  bool ongoing = false, auto_cancel = false;
};

class Notification : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.Notification";
  // content has to stay declared before flags: members are initialised in declaration order, and
  // flags is computed from the content already moved in. Ongoing together with auto-cancel gives 2
  // | 16 = 18, the same bits that FLAG_ONGOING_EVENT and FLAG_AUTO_CANCEL expose to scripts.
  explicit Notification(NotificationContent c)
      : content(std::move(c)), flags((content.ongoing ? 2 : 0) | (content.auto_cancel ? 16 : 0)) {}
  NotificationContent content;
  int32_t flags;
};

class NotificationBuilder : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.Notification$Builder";
  // The working copy that the setters change; build() copies it, so the builder and its
  // notifications share no state.
  NotificationContent n;
};

class NotificationChannel : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.NotificationChannel";
  NotificationChannel(std::string id, Value name, int32_t importance)
      : id(std::move(id)), name(std::move(name)), importance(importance) {}
  std::string id;
  Value name;
  int32_t importance;
};

class NotificationManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.NotificationManager";
  // Keyed by channel id. Channels live in the manager, not in records(), so cancelling
  // notifications leaves them alone.
  std::map<std::string, std::shared_ptr<NotificationChannel>> channels;
};

Value text_of(const bridge::CharSequence& s) { return Value(s.text); }

// Posting replaces the notification of the same tag and id, as Android does.
void post(Value tag, int32_t id, const std::shared_ptr<Notification>& n) {
  // Checked before the list is touched, so a failed post changes nothing.
  if (!n) bridge::throw_java("java.lang.IllegalArgumentException", "notification is null");
  auto& list = records().notifications;
  // Both the id and the tag have to match: id 1 without a tag and id 1 with tag "a" are two
  // separate entries.
  for (auto& r : list)
    if (r.id == id && java_equals(r.tag, tag)) {
      // Only the notification is swapped, so the entry keeps its place in the list.
      r.notification = n;
      return;
    }
  // A new tag and id pair goes to the end, which keeps the list in the order of first posting.
  list.push_back({std::move(tag), id, n});
}

void cancel(const Value& tag, int32_t id) {
  auto& list = records().notifications;
  // When nothing matches, the list stays as it was and no error is raised.
  std::erase_if(list, [&](const NotificationRecord& r) { return r.id == id && java_equals(r.tag, tag); });
}

const Declare<Notification> kNotification("android.app.Notification", [](auto& c) {
  c.implements("android.os.Parcelable");
  c.constant("FLAG_ONGOING_EVENT", Value(int32_t{2}));
  c.constant("FLAG_AUTO_CANCEL", Value(int32_t{16}));
  c.field("flags", &Notification::flags);
  // The API level is read while the class is being declared, not on each call, so the level must
  // be set before then.
  if (device().sdk >= 26) c.method("getChannelId", [](Notification& n) { return n.content.channel_id; });
});

// Shared by both constructors' builders. The setters write straight into b.n, so the last call for
// a property wins.
template <typename D>
void builder_members(D& c) {
  c.method("setContentTitle", [](NotificationBuilder& b, bridge::CharSequence s) { b.n.title = text_of(s); });
  c.method("setContentText", [](NotificationBuilder& b, bridge::CharSequence s) { b.n.text = text_of(s); });
  c.method("setSmallIcon", [](NotificationBuilder& b, int32_t icon) { b.n.small_icon = icon; });
  c.method("setOngoing", [](NotificationBuilder& b, bool on) { b.n.ongoing = on; });
  c.method("setAutoCancel", [](NotificationBuilder& b, bool on) { b.n.auto_cancel = on; });
  // Passes a copy of the content: setters called after build() do not reach a notification already
  // built.
  c.method("build", [](NotificationBuilder& b) { return bridge::make<Notification>(b.n); });  // may build again
}

const Declare<NotificationBuilder> kBuilder("android.app.Notification$Builder", [](auto& c) {
  c.constructor([](ContextArg) { return bridge::make<NotificationBuilder>(); });
  // The constructor that takes a channel id exists from level 26, as channels do; the id is not
  // checked against the channels created so far.
  if (device().sdk >= 26)
    c.constructor([](ContextArg, std::string channel) {
      auto b = bridge::make<NotificationBuilder>();
      b->n.channel_id = Value(channel);
      return b;
    });
  builder_members(c);
});

const Declare<NotificationChannel> kChannel("android.app.NotificationChannel", [](auto& c) {
  // Below level 26 the class is left without a constructor or methods.
  if (device().sdk < 26) return;
  c.constructor([](std::string id, bridge::CharSequence name, int32_t importance) {
    return bridge::make<NotificationChannel>(id, Value(name.text), importance);
  });
  c.method("getId", [](NotificationChannel& ch) { return ch.id; });
  c.method("getName", [](NotificationChannel& ch) { return ch.name; });
  c.method("getImportance", [](NotificationChannel& ch) { return ch.importance; });
});

const Declare<NotificationManager> kManager("android.app.NotificationManager", [](auto& c) {
  const std::pair<const char*, int32_t> importances[] = {
      {"IMPORTANCE_NONE", 0}, {"IMPORTANCE_MIN", 1}, {"IMPORTANCE_LOW", 2},
      {"IMPORTANCE_DEFAULT", 3}, {"IMPORTANCE_HIGH", 4}};
  for (const auto& [name, v] : importances) c.constant(name, Value(v));
  // The untagged overload uses a null tag, and so does cancel(id), which is why the two find the
  // same entry.
  c.method("notify", [](NotificationManager&, int32_t id, std::shared_ptr<Notification> n) { post(Value(), id, n); });
  c.method("notify", [](NotificationManager&, Value tag, int32_t id, std::shared_ptr<Notification> n) {
    // A null tag is kept null, not converted to text, so notify(null, 1, n) and notify(1, n)
    // address the same entry. Other tags are stored as strings.
    post(tag.is_null() ? Value() : Value(bridge::Conv<std::string>::from(tag)), id, n);
  });
  c.method("cancel", [](NotificationManager&, int32_t id) { cancel(Value(), id); });
  c.method("cancel", [](NotificationManager&, Value tag, int32_t id) {
    cancel(tag.is_null() ? Value() : Value(bridge::Conv<std::string>::from(tag)), id);
  });
  // Empties the list for tagged and untagged entries alike.
  c.method("cancelAll", [](NotificationManager&) { records().notifications.clear(); });
  if (device().sdk >= 26) {
    c.method("createNotificationChannel", [](NotificationManager& m, std::shared_ptr<NotificationChannel> ch) {
      if (!ch) bridge::throw_java("java.lang.NullPointerException", "channel is null");
      // Creating a channel with an id already in the map replaces the earlier one. The map shares
      // the script's object and makes no copy.
      m.channels[ch->id] = ch;
    });
    c.method("getNotificationChannel", [](NotificationManager& m, std::string id) {
      auto it = m.channels.find(id);
      // An unknown id gives null, not an exception.
      return it == m.channels.end() ? Value() : Value(it->second);
    });
  }
  if (device().sdk >= 24) c.method("areNotificationsEnabled", [](NotificationManager&) { return true; });
});

const SystemServiceRegistration kNotificationService("notification", [] { return one_service<NotificationManager>(); });

}  // namespace

// The notification's texts for the headless reader.
NotificationTexts notification_texts(const bridge::Ref& n) {
  // The cast gives null both for a null reference and for an object of another class, so either
  // case returns three null values.
  auto* note = dynamic_cast<Notification*>(n.get());
  if (note == nullptr) return {};
  return {note->content.title, note->content.text, note->content.channel_id};
}

}  // namespace korvane::platform
