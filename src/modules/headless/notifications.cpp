// headless.notifications(): {id, tag, title, text, channelId, notification} per notification
// posted now (posted and not cancelled), in the order first posted.
#include "bridge/lua_bridge.hpp"
#include "modules/headless/headless.hpp"
#include "platform/notification_manager.hpp"
#include "platform/records.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Lists the posted notifications as a Lua array of tables, taking id, tag and the object from each
// record, and title, text and channel from notification_texts().
int headless_notifications(lua_State* L) {
  const auto& list = platform::records().notifications;
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    platform::NotificationTexts t = platform::notification_texts(list[i].notification);
    lua_createtable(L, 0, 6);
    lua_pushinteger(L, list[i].id);
    lua_setfield(L, -2, "id");
    // Holds pointers to avoid copying the values. Three of them point into t, so t has to stay in
    // scope until the loop below has pushed them.
    const std::pair<const char*, const bridge::Value*> texts[] = {
        {"tag", &list[i].tag}, {"title", &t.title}, {"text", &t.text}, {"channelId", &t.channel_id}};
    for (const auto& [name, v] : texts) {
      bl::push_value(L, *v);
      lua_setfield(L, -2, name);
    }
    bl::push_object(L, list[i].notification);
    lua_setfield(L, -2, "notification");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

}  // namespace

KORVANE_HEADLESS("notifications", headless_notifications);

}  // namespace korvane::modules
