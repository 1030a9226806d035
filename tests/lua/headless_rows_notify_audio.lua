-- The notification and audio services: notifications posted and cancelled as the manager is
-- asked, read back through headless.notifications(); stream volumes and the ringer mode.
require "import"
local t = require "support.check"
local headless = require "headless"
local Context = bridge.bindClass("android.content.Context")
local Notification = bridge.bindClass("android.app.Notification")

t.case("notifications posted, replaced by tag and id, cancelled", function()
  local nm = activity.getSystemService(Context.NOTIFICATION_SERVICE)
  local NM = bridge.bindClass("android.app.NotificationManager")
  nm.createNotificationChannel(bridge.bindClass("android.app.NotificationChannel")("news", "News", NM.IMPORTANCE_HIGH))
  t.eq(nm.getNotificationChannel("news").getImportance(), 4)
  local Builder = bridge.bindClass("android.app.Notification$Builder")
  local b = Builder(activity, "news").setContentTitle("Hello").setContentText("first").setAutoCancel(true)
  local first = b.build()
  t.eq(first.flags, Notification.FLAG_AUTO_CANCEL)
  t.eq(first.getChannelId(), "news")
  nm.notify(1, first)
  nm.notify("tagged", 1, b.setContentText("second").build())
  nm.notify(1, b.setContentText("third").build())   -- replaces the first: same (no) tag and id
  local got = headless.notifications()
  t.eq(#got, 2)
  t.eq(got[1].id, 1); t.eq(got[1].tag, nil); t.eq(got[1].text, "third"); t.eq(got[1].title, "Hello")
  t.eq(got[2].tag, "tagged"); t.eq(got[2].text, "second"); t.eq(got[2].channelId, "news")
  nm.cancel("tagged", 1)
  t.eq(#headless.notifications(), 1)
  nm.cancelAll()
  t.eq(#headless.notifications(), 0)
  t.raises("IllegalArgumentException", nm.notify, 2, nil)
end)

t.case("stream volumes and the ringer mode", function()
  local am = activity.getSystemService(Context.AUDIO_SERVICE)
  local AM = bridge.bindClass("android.media.AudioManager")
  t.eq(am.getStreamMaxVolume(AM.STREAM_MUSIC), 15)
  am.setStreamVolume(AM.STREAM_MUSIC, 11, 0)
  t.eq(am.getStreamVolume(AM.STREAM_MUSIC), 11)
  am.setStreamVolume(AM.STREAM_MUSIC, 99, 0)
  t.eq(am.getStreamVolume(AM.STREAM_MUSIC), 15, "clamped to the maximum")
  t.eq(am.getRingerMode(), AM.RINGER_MODE_NORMAL)
  am.setRingerMode(AM.RINGER_MODE_SILENT)
  t.eq(am.getRingerMode(), 0)
  t.raises("IllegalArgumentException", am.getStreamVolume, 42)
end)

t.done()
