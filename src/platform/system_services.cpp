/*
 * Answers a program's calls to Android's system managers, such as connectivity, wifi, power,
 * wallpaper, downloads and SMS, from in-process objects. A class here holds the little state a
 * manager needs, a Declare object binds its Java names to lambdas or members, and a
 * SystemServiceRegistration ties a service name to the function that supplies the manager. State
 * shared between services lives in records(): the active network, the interfaces, wake locks,
 * queued downloads, sent messages and content rows; screen size and API level come from device().
 * Calls that would act on the outside world, such as enqueue and sendTextMessage, add a record
 * there instead. The classes are private to this unit, so outside code reaches them through the
 * registrations, content_resolver and wake_lock_held.
 */
#include "platform/system_services.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "bridge/declare.hpp"
#include "engines/http/http_client.hpp"
#include "platform/bitmap.hpp"
#include "platform/content.hpp"
#include "platform/drawable.hpp"
#include "platform/device.hpp"
#include "platform/java_util.hpp"
#include "platform/records.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;

// The null test comes first so that null stays null in a record and does not turn into text; other
// values are converted to a string.
Value text_or_null(const Value& v) { return v.is_null() ? Value() : Value(bridge::Conv<std::string>::from(v)); }

// --- connectivity and wifi ---

class NetworkInfo : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.net.NetworkInfo";
  // The type is fixed here, so an object the program keeps still describes the old network after
  // records().network changes. getActiveNetworkInfo makes a new one per call.
  explicit NetworkInfo(int32_t network_type) : type(network_type) {}
  int32_t type;  // 1 wifi, 0 mobile
  std::string type_name() const { return type == 1 ? "WIFI" : "MOBILE"; }
  std::string to_string() const override {
    return "[type: " + type_name() + "[], state: CONNECTED/CONNECTED, reason: (unspecified), extra: (none), " +
           "failover: false, available: true, roaming: false]";
  }
};

class ConnectivityManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.net.ConnectivityManager";
};

class WifiManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.net.wifi.WifiManager";
  // The switch is separate from records().network: wifi may be on while the active network is
  // mobile or there is none.
  bool enabled = true;
};

// The current connection as an app without location access sees it: the network's name and
// station address are hidden, the address is the first IPv4 one of an interface that is up and
// not loopback (0 when the wifi network is not the active one).
class WifiInfo : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.net.wifi.WifiInfo";
  // Connection state is a snapshot taken by getConnectionInfo. A WifiInfo held across a disconnect
  // goes on reporting connected, while its address is looked up afresh on each call.
  explicit WifiInfo(bool is_connected) : connected(is_connected) {}
  bool connected;
  int32_t ip_address() const;
  std::string to_string() const override {
    return std::string("SSID: <unknown ssid>, BSSID: 02:00:00:00:00:00, Supplicant state: ") +
           (connected ? "COMPLETED" : "DISCONNECTED");
  }
};

const Declare<NetworkInfo> kNetworkInfo("android.net.NetworkInfo", [](auto& c) {
  c.method("getType", [](NetworkInfo& n) { return n.type; });
  c.method("getTypeName", &NetworkInfo::type_name);
  c.method("getSubtype", [](NetworkInfo&) { return int32_t{0}; });
  // Constant answers suffice because getActiveNetworkInfo reports the lack of a network as a null
  // object, not as an unconnected one.
  c.method("isConnected", [](NetworkInfo&) { return true; });
  c.method("isConnectedOrConnecting", [](NetworkInfo&) { return true; });
  c.method("isAvailable", [](NetworkInfo&) { return true; });
  c.method("isRoaming", [](NetworkInfo&) { return false; });
  c.method("toString", [](NetworkInfo& n) { return n.to_string(); });
});

const Declare<ConnectivityManager> kConnectivityManager("android.net.ConnectivityManager", [](auto& c) {
  c.constant("TYPE_MOBILE", Value(int32_t{0}));
  c.constant("TYPE_WIFI", Value(int32_t{1}));
  c.constant("TYPE_ETHERNET", Value(int32_t{9}));
  c.constant("CONNECTIVITY_ACTION", Value("android.net.conn.CONNECTIVITY_CHANGE"));
  c.method("getActiveNetworkInfo", [](ConnectivityManager&) -> std::shared_ptr<NetworkInfo> {
    const std::string& n = records().network;
    if (n.empty()) return nullptr;
    // Any non-empty name other than "wifi" counts as mobile, type 0.
    return bridge::make<NetworkInfo>(n == "wifi" ? 1 : 0);
  });
});

// Android packs the address with its first byte lowest.
int32_t WifiInfo::ip_address() const {
  if (!connected) return 0;
  // Held for the whole walk, because the loops use references into the shared list and a change
  // from another thread would invalidate them.
  std::lock_guard<std::mutex> lock(records().network_interfaces_mu);
  for (const NetworkInterfaceRecord& r : records().network_interfaces) {
    if (!r.up || r.name == "lo") continue;
    for (const std::string& a : r.addresses) {
      in_addr addr{};
      if (inet_pton(AF_INET, a.substr(0, a.find('/')).c_str(), &addr) != 1) continue;
      // Drops loopback addresses on interfaces not named "lo". ntohl puts the first octet in the
      // top byte on any host, so the shift by 24 isolates it.
      if ((ntohl(addr.s_addr) >> 24) == 127) continue;
      const auto* b = reinterpret_cast<const unsigned char*>(&addr.s_addr);
      return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                  uint32_t{b[3]} << 24);
    }
  }
  // Reached when no interface that is up has a usable IPv4 address; the caller sees the same 0 as
  // for a WifiInfo that is not connected.
  return 0;
}

const Declare<WifiInfo> kWifiInfo("android.net.wifi.WifiInfo", [](auto& c) {
  c.method("getSSID", [](WifiInfo&) { return std::string("<unknown ssid>"); });
  c.method("getBSSID", [](WifiInfo&) { return std::string("02:00:00:00:00:00"); });
  c.method("getMacAddress", [](WifiInfo&) { return std::string("02:00:00:00:00:00"); });
  c.method("getIpAddress", [](WifiInfo& w) { return w.ip_address(); });
  c.method("getNetworkId", [](WifiInfo& w) { return int32_t{w.connected ? 0 : -1}; });
  c.method("getRssi", [](WifiInfo& w) { return int32_t{w.connected ? -50 : -127}; });
  c.method("getLinkSpeed", [](WifiInfo& w) { return int32_t{w.connected ? 72 : -1}; });
  c.method("getHiddenSSID", [](WifiInfo&) { return false; });
  c.method("toString", [](WifiInfo& w) { return w.to_string(); });
  c.constant("LINK_SPEED_UNITS", Value("Mbps"));
});

const Declare<WifiManager> kWifiManager("android.net.wifi.WifiManager", [](auto& c) {
  c.constant("WIFI_STATE_DISABLING", Value(int32_t{0}));
  c.constant("WIFI_STATE_DISABLED", Value(int32_t{1}));
  c.constant("WIFI_STATE_ENABLING", Value(int32_t{2}));
  c.constant("WIFI_STATE_ENABLED", Value(int32_t{3}));
  c.constant("WIFI_STATE_UNKNOWN", Value(int32_t{4}));
  c.method("isWifiEnabled", [](WifiManager& w) { return w.enabled; });
  // 3 and 1 are the WIFI_STATE_ENABLED and WIFI_STATE_DISABLED constants declared above; the
  // switch is instant, so the two in-between states are not reported.
  c.method("getWifiState", [](WifiManager& w) { return int32_t{w.enabled ? 3 : 1}; });
  // From level 29 an ordinary app may no longer switch wifi: the call answers false.
  c.method("setWifiEnabled", [](WifiManager& w, bool on) {
    // Returns before touching the switch, so on these levels both enabled and the active network
    // stay as they were.
    if (device().sdk >= 29) return false;
    w.enabled = on;
    // Switching wifi off also drops it as the active network, or getActiveNetworkInfo would still
    // report it. A mobile network is left alone, and switching wifi on again does not bring the
    // network back.
    if (!on && records().network == "wifi") records().network.clear();
    return true;
  });
  c.method("getConnectionInfo", [](WifiManager& w) {
    // Both conditions count: the network may be set to wifi while the switch is off, and the
    // result must then read as disconnected.
    return bridge::make<WifiInfo>(w.enabled && records().network == "wifi");
  });
  // Leaves the wifi network: the device has none until headless.setNetwork.
  c.method("disconnect", [](WifiManager&) {
    // False tells the caller nothing was left. The check also keeps a mobile connection from being
    // cleared by a call on the wifi manager.
    if (records().network != "wifi") return false;
    records().network.clear();
    return true;
  });
});

const SystemServiceRegistration kConnectivity("connectivity", [] { return one_service<ConnectivityManager>(); });
const SystemServiceRegistration kWifi("wifi", [] { return one_service<WifiManager>(); });

// --- network interfaces ---

class InetAddress : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.net.InetAddress";
  explicit InetAddress(std::string address) : text(std::move(address)) {}
  std::string text;
  std::string to_string() const override { return "/" + text; }
};

class InterfaceAddress : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.net.InterfaceAddress";
  // to_string dereferences the address without a test, so it must not be null;
  // getInterfaceAddresses passes a newly made one for each entry.
  explicit InterfaceAddress(std::shared_ptr<InetAddress> a) : address(std::move(a)) {}
  std::shared_ptr<InetAddress> address;
  std::string to_string() const override { return address->to_string(); }
};

class NetworkInterface : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.net.NetworkInterface";
  // Holds its own copy of the record, so its getters need no lock and keep answering with the
  // values from the time of the listing.
  explicit NetworkInterface(NetworkInterfaceRecord r) : rec(std::move(r)) {}
  NetworkInterfaceRecord rec;
  std::string to_string() const override { return "name:" + rec.name + " (" + rec.name + ")"; }
};

const Declare<InetAddress> kInetAddress("java.net.InetAddress", [](auto& c) {
  c.method("getHostAddress", [](InetAddress& a) { return a.text; });
  c.method("isLoopbackAddress", [](InetAddress& a) { return a.text.rfind("127.", 0) == 0 || a.text == "::1"; });
  c.method("toString", [](InetAddress& a) { return a.to_string(); });
});

const Declare<InterfaceAddress> kInterfaceAddress("java.net.InterfaceAddress", [](auto& c) {
  c.method("getAddress", [](InterfaceAddress& a) { return a.address; });
  c.method("toString", [](InterfaceAddress& a) { return a.to_string(); });
});

const Declare<NetworkInterface> kNetworkInterface("java.net.NetworkInterface", [](auto& c) {
  c.static_method("getNetworkInterfaces", [] {
    std::vector<NetworkInterfaceRecord> list;
    {
      // The list is copied under the mutex and the lock ends with this block, so the Java objects
      // below are built without holding it up for other threads.
      std::lock_guard<std::mutex> lock(records().network_interfaces_mu);
      list = records().network_interfaces;
    }
    std::vector<Value> items;
    // Moving out of r is fine because list is the local copy; the shared records keep their
    // contents.
    for (auto& r : list) items.emplace_back(bridge::make<NetworkInterface>(std::move(r)));
    return bridge::Java<"java.util.Enumeration">{bridge::make<ElementEnumeration>(std::move(items))};
  });
  c.method("getName", [](NetworkInterface& n) { return n.rec.name; });
  c.method("getDisplayName", [](NetworkInterface& n) { return n.rec.name; });
  c.method("isUp", [](NetworkInterface& n) { return n.rec.up; });
  c.method("isLoopback", [](NetworkInterface& n) { return n.rec.name == "lo"; });
  c.method("getInterfaceAddresses", [](NetworkInterface& n) {
    std::vector<Value> items;
    for (const std::string& a : n.rec.addresses)
      items.emplace_back(bridge::make<InterfaceAddress>(bridge::make<InetAddress>(a)));
    return bridge::Java<"java.util.List">{bridge::make<ArrayList>(std::move(items))};
  });
  c.method("getInetAddresses", [](NetworkInterface& n) {
    std::vector<Value> items;
    for (const std::string& a : n.rec.addresses) items.emplace_back(bridge::make<InetAddress>(a));
    return bridge::Java<"java.util.Enumeration">{bridge::make<ElementEnumeration>(std::move(items))};
  });
  c.method("toString", [](NetworkInterface& n) { return n.to_string(); });
});

// --- power ---

class WakeLock : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.PowerManager$WakeLock";
  WakeLock(int32_t lock_level, std::string lock_tag) : level(lock_level), tag(std::move(lock_tag)) {}
  int32_t level;
  std::string tag;
  // Number of outstanding acquires; the lock is held while it is above zero. With counting off,
  // acquire and release set it only to 1 or 0.
  int32_t count = 0;
  bool counted = true;
  // Counted, two acquires give 2 and need two releases. Uncounted, any number of acquires leaves
  // 1, so a single release frees the lock.
  void acquire() { count = counted ? count + 1 : 1; }
  void release() {
    // Checked before the subtraction, so the count cannot go below zero.
    if (count == 0) bridge::throw_java("java.lang.RuntimeException", "WakeLock under-locked " + tag);
    count = counted ? count - 1 : 0;
  }
};

class PowerManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.PowerManager";
};

const Declare<WakeLock> kWakeLock("android.os.PowerManager$WakeLock", [](auto& c) {
  c.method("acquire", &WakeLock::acquire);
  c.method("acquire", [](WakeLock& w, int64_t) { w.acquire(); });  // the timeout never passes in a run
  c.method("release", &WakeLock::release);
  // The release flags are ignored; this overload behaves like the plain release.
  c.method("release", [](WakeLock& w, int32_t) { w.release(); });
  c.method("isHeld", [](WakeLock& w) { return w.count > 0; });
  // Only the mode changes; the count is kept. A lock acquired three times and then switched to
  // uncounted is freed by the next release.
  c.method("setReferenceCounted", [](WakeLock& w, bool on) { w.counted = on; });
});

const Declare<PowerManager> kPowerManager("android.os.PowerManager", [](auto& c) {
  // The last two entries are flags that a program combines with a level. FULL_WAKE_LOCK with
  // ACQUIRE_CAUSES_WAKEUP, for example, arrives as 0x1000001A, and newWakeLock stores that number
  // unsplit.
  const std::pair<const char*, int32_t> levels[] = {
      {"PARTIAL_WAKE_LOCK", 1},           {"SCREEN_DIM_WAKE_LOCK", 6},       {"SCREEN_BRIGHT_WAKE_LOCK", 10},
      {"FULL_WAKE_LOCK", 26},             {"PROXIMITY_SCREEN_OFF_WAKE_LOCK", 32},
      {"ACQUIRE_CAUSES_WAKEUP", 0x10000000}, {"ON_AFTER_RELEASE", 0x20000000}};
  for (const auto& [name, v] : levels) c.constant(name, Value(v));
  c.method("newWakeLock", [](PowerManager&, int32_t level, std::string tag) {
    auto w = bridge::make<WakeLock>(level, tag);
    // The new lock is recorded before it is acquired, so an entry in this list does not mean a
    // lock is held; wake_lock_held tells which ones are.
    records().wake_locks.push_back(w);
    return w;
  });
  c.method("isIgnoringBatteryOptimizations", [](PowerManager&, std::string) { return false; });
  c.method("isScreenOn", [](PowerManager&) { return true; });
  c.method("isInteractive", [](PowerManager&) { return true; });
});

const SystemServiceRegistration kPower("power", [] { return one_service<PowerManager>(); });

// --- vibrator and soft keyboard ---

class Vibrator : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.SystemVibrator";
};

// Programs name the abstract android.os.Vibrator, while the service object is the concrete
// SystemVibrator. The base has no C++ type of its own, hence the empty Declare<>.
const Declare<> kVibratorBase("android.os.Vibrator", [](auto& c) { c.abstract_class(); });

// The device vibrates without anything to observe.
const Declare<Vibrator> kVibrator("android.os.SystemVibrator", [](auto& c) {
  c.extends("android.os.Vibrator");
  c.method("hasVibrator", [](Vibrator&) { return true; });
  c.method("vibrate", [](Vibrator&, int64_t) {});
  c.method("vibrate", [](Vibrator&, bridge::Java<"long[]">, int32_t) {});
  c.method("cancel", [](Vibrator&) {});
  // Declared only from level 26, where Android added it, so that on lower levels the method is
  // absent as on a real device. The level is read when this declaration runs.
  if (device().sdk >= 26) c.method("hasAmplitudeControl", [](Vibrator&) { return false; });
});

// The soft keyboard: shown by showSoftInput, hidden by hideSoftInputFromWindow; each answers
// whether it changed anything.
class InputMethodManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.inputmethod.InputMethodManager";
  bool shown = false;
  // The old state is compared before it is overwritten: showing a keyboard already shown gives
  // false and leaves it shown.
  bool set_shown(bool on) {
    bool changed = shown != on;
    shown = on;
    return changed;
  }
};

const Declare<InputMethodManager> kInputMethodManager("android.view.inputmethod.InputMethodManager", [](auto& c) {
  c.constant("SHOW_IMPLICIT", Value(int32_t{1}));
  c.constant("SHOW_FORCED", Value(int32_t{2}));
  c.constant("HIDE_IMPLICIT_ONLY", Value(int32_t{1}));
  c.constant("HIDE_NOT_ALWAYS", Value(int32_t{2}));
  c.method("showSoftInput", [](InputMethodManager& m, bridge::Java<"android.view.View">, int32_t) { return m.set_shown(true); });
  c.method("hideSoftInputFromWindow", [](InputMethodManager& m, bridge::Java<"android.os.IBinder"> token, int32_t) {
    // A null window token hides nothing and answers false, even when the keyboard is up.
    return token.value ? m.set_shown(false) : false;
  });
  c.method("toggleSoftInput", [](InputMethodManager& m, int32_t, int32_t) { m.set_shown(!m.shown); });
  c.method("isActive", [](InputMethodManager& m) { return m.shown; });
  c.method("isAcceptingText", [](InputMethodManager& m) { return m.shown; });
});

const SystemServiceRegistration kVibratorService("vibrator", [] { return one_service<Vibrator>(); });
const SystemServiceRegistration kInputMethod("input_method", [] { return one_service<InputMethodManager>(); });

// --- wallpaper ---

// The home screen's picture: the system's plain default (opaque, the screen's size when first
// asked) until setBitmap; clear() brings the default back.
class WallpaperManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.WallpaperManager";
  std::shared_ptr<Bitmap> current() {
    // Testing for a picture and making the default must be one step under the lock, or two threads
    // could each build one and get different bitmaps.
    std::lock_guard<std::mutex> lock(mu);
    if (!picture) {
      const DeviceConfig& d = device();
      // The screen size is read at this moment and then kept with the picture. Width and height
      // are widened to size_t before multiplying, so the pixel count is not computed in int.
      picture = bridge::make<Bitmap>(d.screen_width, d.screen_height,
                                         std::vector<uint32_t>(size_t(d.screen_width) * size_t(d.screen_height), kDefaultColor));
    }
    return picture;
  }
  // A null picture means "use the default": nothing is built here, and the next current() makes it
  // at the screen size of that time. Callers still holding the old bitmap keep it alive through
  // their own pointer.
  void set(std::shared_ptr<Bitmap> b) {
    std::lock_guard<std::mutex> lock(mu);
    picture = std::move(b);
  }
  static constexpr uint32_t kDefaultColor = 0xff263238;
  std::mutex mu;
  std::shared_ptr<Bitmap> picture;
};

// Both getInstance and the "wallpaper" service go through here, so the two routes are served the
// same way.
Value wallpaper_service() { return one_service<WallpaperManager>(); }

const Declare<WallpaperManager> kWallpaperManager("android.app.WallpaperManager", [](auto& c) {
  c.static_method("getInstance", [](bridge::Java<"android.content.Context">) { return wallpaper_service(); });
  c.method("getDrawable", [](WallpaperManager& w) {
    // Each call wraps the current bitmap in a new drawable. There is a default to fall back on, so
    // neither this nor peekDrawable returns null.
    return bridge::Java<"android.graphics.drawable.Drawable">{bridge::make<BitmapDrawable>(w.current())};
  });
  c.method("peekDrawable", [](WallpaperManager& w) {
    return bridge::Java<"android.graphics.drawable.Drawable">{bridge::make<BitmapDrawable>(w.current())};
  });
  c.method("setBitmap", [](WallpaperManager& w, std::shared_ptr<Bitmap> b) {
    // Null must be refused here because set(nullptr) has the meaning of clear().
    if (!b) bridge::throw_java("java.lang.NullPointerException", "bitmap is null");
    w.set(b);
  });
  c.method("clear", [](WallpaperManager& w) { w.set(nullptr); });
  c.method("getDesiredMinimumWidth", [](WallpaperManager&) { return int32_t{device().screen_width}; });
  c.method("getDesiredMinimumHeight", [](WallpaperManager&) { return int32_t{device().screen_height}; });
  c.method("isWallpaperSupported", [](WallpaperManager&) { return true; });
});

const SystemServiceRegistration kWallpaper("wallpaper", [] { return wallpaper_service(); });

// --- downloads ---

class DownloadRequest : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.DownloadManager$Request";
  // Filled in step by step by the request's setters and read once by enqueue.
  DownloadRecord rec;
};

class DownloadManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.DownloadManager";
  int64_t next_id = 1;
};

using RequestRef = std::shared_ptr<DownloadRequest>;

// Lets a setter return the very object it was called on, so calls can be chained. shared_from_this
// needs an object already owned by a shared_ptr, which the constructor below ensures with
// make_shared.
RequestRef self_of(DownloadRequest& r) { return std::static_pointer_cast<DownloadRequest>(r.shared_from_this()); }

const Declare<DownloadRequest> kDownloadRequest("android.app.DownloadManager$Request", [](auto& c) {
  c.constructor([](bridge::Java<"android.net.Uri", Value> uri) {
    // A request without a Uri is refused at construction, so each record that enqueue takes from
    // one made here has a non-null uri.
    if (uri.value.is_null()) bridge::throw_java("java.lang.NullPointerException", "uri is null");
    auto r = std::make_shared<DownloadRequest>();
    r->rec.uri = uri.value;
    return r;
  });
  c.constant("NETWORK_MOBILE", Value(int32_t{1}));
  c.constant("NETWORK_WIFI", Value(int32_t{2}));
  c.constant("VISIBILITY_VISIBLE", Value(int32_t{0}));
  c.constant("VISIBILITY_VISIBLE_NOTIFY_COMPLETED", Value(int32_t{1}));
  c.constant("VISIBILITY_HIDDEN", Value(int32_t{2}));
  c.constant("VISIBILITY_VISIBLE_NOTIFY_ONLY_COMPLETION", Value(int32_t{3}));
  c.method("setAllowedNetworkTypes", [](DownloadRequest& r, int32_t t) {
    r.rec.allowed_network_types = t;
    return self_of(r);
  });
  c.method("setDestinationInExternalPublicDir", [](DownloadRequest& r, std::string dir, std::string sub) {
    // Directory type and sub path are kept apart as given; no path is built and no folder is made
    // here.
    r.rec.dir_type = Value(dir);
    r.rec.sub_path = Value(sub);
    return self_of(r);
  });
  c.method("setTitle", [](DownloadRequest& r, bridge::CharSequence t) {
    r.rec.title = Value(t.text);
    return self_of(r);
  });
  c.method("setNotificationVisibility", [](DownloadRequest& r, int32_t v) {
    r.rec.notification_visibility = Value(v);
    return self_of(r);
  });
  // This setter and the four after it accept their arguments so that chained calls work, but keep
  // nothing: description, MIME type, headers and the roaming and metered choices do not reach the
  // record.
  c.method("setDescription", [](DownloadRequest& r, bridge::CharSequence) { return self_of(r); });
  c.method("setMimeType", [](DownloadRequest& r, std::string) { return self_of(r); });
  c.method("addRequestHeader", [](DownloadRequest& r, std::string, std::string) { return self_of(r); });
  c.method("setAllowedOverRoaming", [](DownloadRequest& r, bool) { return self_of(r); });
  c.method("setAllowedOverMetered", [](DownloadRequest& r, bool) { return self_of(r); });
});

const Declare<DownloadManager> kDownloadManager("android.app.DownloadManager", [](auto& c) {
  c.constant("ACTION_DOWNLOAD_COMPLETE", Value("android.intent.action.DOWNLOAD_COMPLETE"));
  c.constant("EXTRA_DOWNLOAD_ID", Value("extra_download_id"));
  // Recorded; nothing is downloaded. The id counts up from 1.
  c.method("enqueue", [](DownloadManager& m, RequestRef r) {
    if (!r) bridge::throw_java("java.lang.NullPointerException", "request is null");
    // The record is added as it stands now. Setters called on the request afterwards do not change
    // the entry, and enqueuing the same request twice gives two entries with ids of their own.
    records().downloads.push_back(r->rec);
    return m.next_id++;
  });
});

const SystemServiceRegistration kDownload("download", [] { return one_service<DownloadManager>(); });

// --- telephony and SMS ---

class TelephonyManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.telephony.TelephonyManager";
};

class SmsManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.telephony.SmsManager";
};

const Declare<TelephonyManager> kTelephonyManager("android.telephony.TelephonyManager", [](auto& c) {
  // From level 29 only privileged apps read the device id.
  c.method("getDeviceId", [](TelephonyManager&) -> std::string {
    // The refusal depends on the level alone; no permission is looked up here.
    if (device().sdk >= 29)
      bridge::throw_java("java.lang.SecurityException",
                         "getDeviceId: The user " + std::to_string(10000) + " does not meet the requirements to access device identifiers.");
    return "000000000000000";
  });
  // This and the next two answers belong together: no SIM, no phone radio and an empty operator
  // name describe a device without telephony. Change them as a set.
  c.method("getSimState", [](TelephonyManager&) { return int32_t{1}; });  // SIM_STATE_ABSENT
  c.method("getPhoneType", [](TelephonyManager&) { return int32_t{0}; });  // PHONE_TYPE_NONE
  c.method("getNetworkOperatorName", [](TelephonyManager&) { return std::string(); });
});

const SystemServiceRegistration kPhone("phone", [] { return one_service<TelephonyManager>(); });

const Declare<SmsManager> kSmsManager("android.telephony.SmsManager", [](auto& c) {
  // one_service hands back a generic value, so the object is cast to its real type. The cast is
  // unchecked and relies on the template argument being the same SmsManager.
  c.static_method("getDefault", [] { return std::static_pointer_cast<SmsManager>(one_service<SmsManager>().as_object()); });
  // Recorded; nothing is sent.
  c.method("sendTextMessage", [](SmsManager&, Value dest, Value sc, Value text, bridge::Java<"android.app.PendingIntent", Value> sent,
                                 bridge::Java<"android.app.PendingIntent", Value> delivered) {
    // The arguments are taken as plain values so that null reaches these checks; null is tested
    // before the conversion. The destination is checked first, so its error wins when both it and
    // the text are empty.
    if (dest.is_null() || bridge::Conv<std::string>::from(dest).empty())
      bridge::throw_java("java.lang.IllegalArgumentException", "Invalid destinationAddress");
    if (text.is_null() || bridge::Conv<std::string>::from(text).empty())
      bridge::throw_java("java.lang.IllegalArgumentException", "Invalid message body");
    // The service centre may be null and is recorded as null. The two PendingIntents are stored
    // untouched and are not fired here. The order of the values must follow the record's fields.
    records().sms.push_back({text_or_null(dest), text_or_null(sc), text_or_null(text), sent.value, delivered.value});
  });
});

// --- traffic ---

template <typename C>
void traffic_members(C& c) {
  c.constant("UNSUPPORTED", Value(int32_t{-1}));
  c.static_method("getTotalRxBytes", [] { return static_cast<int64_t>(http::received_bytes()); });
  // The uid is ignored: whichever one is asked for, the answer is the HTTP client's own count, the
  // same as the total.
  c.static_method("getUidRxBytes", [](int32_t) { return static_cast<int64_t>(http::received_bytes()); });
  c.static_method("getTotalTxBytes", [] { return static_cast<int64_t>(http::sent_bytes()); });
  c.static_method("getUidTxBytes", [](int32_t) { return static_cast<int64_t>(http::sent_bytes()); });
  // The mobile interfaces carry the run's traffic only while the active network is mobile.
  c.static_method("getMobileRxBytes", [] {
    return records().network == "mobile" ? static_cast<int64_t>(http::received_bytes()) : int64_t{0};
  });
  c.static_method("getMobileTxBytes", [] {
    return records().network == "mobile" ? static_cast<int64_t>(http::sent_bytes()) : int64_t{0};
  });
}

// The same static members are declared under two class names. The generic lambda is needed because
// traffic_members is a template on the type of c.
const Declare<> kTrafficStats("android.net.TrafficStats", [](auto& c) { traffic_members(c); });
const Declare<> kZadTrafficStats("android.zad.TrafficStats", [](auto& c) { traffic_members(c); });

// --- content resolver ---

class Cursor : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.database.CursorWrapper";
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
  // Runs from -1 (before the first row) to the row count (after the last); only values in between
  // name a row. A new cursor starts at -1, so the first moveToNext lands on row 0.
  int32_t position = -1;
  bool closed = false;

  void check_open() const {
    if (closed) bridge::throw_java("android.database.StaleDataException", "Attempting to access a closed CursorWindow.");
  }
  bool move_to(int32_t p) {
    check_open();
    auto n = static_cast<int32_t>(rows.size());
    // Out-of-range moves stop at the nearer end and return false. With 3 rows, 7 becomes 3 and -5
    // becomes -1, so repeated moveToNext calls cannot run past 3. With no rows, moveToFirst gives
    // position 0, which equals the count, and so returns false.
    position = std::clamp(p, -1, n);
    return position >= 0 && position < n;
  }
  int32_t column_index(const std::string& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return static_cast<int32_t>(i);
    // -1 is the plain "not found" answer of getColumnIndex; getColumnIndexOrThrow turns it into an
    // exception. Names are compared exactly, including case.
    return -1;
  }
  Value at(int32_t column) const {
    check_open();
    // Covers both ends, so reading before the first moveToNext or after the last row throws
    // instead of indexing the vector.
    if (position < 0 || position >= static_cast<int32_t>(rows.size()))
      bridge::throw_java("android.database.CursorIndexOutOfBoundsException",
                         "Index " + std::to_string(position) + " requested, with a size of " + std::to_string(rows.size()));
    if (column < 0 || column >= static_cast<int32_t>(columns.size()))
      bridge::throw_java("java.lang.IllegalStateException", "Couldn't read row " + std::to_string(position) + ", col " +
                                                                std::to_string(column) + " from CursorWindow.");
    // The column was checked against columns, not against the row itself, so each row must have
    // one value per column; query builds them that way.
    return rows[static_cast<size_t>(position)][static_cast<size_t>(column)];
  }
};

class ContentResolver : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ContentResolver";
};

std::vector<std::string> strings(const Value& v) {
  std::vector<std::string> out;
  // Null or a value that is not a list gives an empty result, so query has to test for a null
  // projection separately.
  if (auto* l = dynamic_cast<bridge::ListLike*>(v.object_or_null().get()))
    for (const Value& e : l->elements()) out.push_back(bridge::Conv<std::string>::from(e));
  return out;
}

const Declare<> kCursorIface("android.database.Cursor", [](auto& c) { c.interface_class(); });

const Declare<Cursor> kCursor("android.database.CursorWrapper", [](auto& c) {
  c.implements("android.database.Cursor");
  c.method("getCount", [](Cursor& k) {
    k.check_open();
    return static_cast<int32_t>(k.rows.size());
  });
  c.method("getPosition", [](Cursor& k) { return k.position; });
  c.method("moveToFirst", [](Cursor& k) { return k.move_to(0); });
  c.method("moveToLast", [](Cursor& k) { return k.move_to(static_cast<int32_t>(k.rows.size()) - 1); });
  c.method("moveToNext", [](Cursor& k) { return k.move_to(k.position + 1); });
  c.method("moveToPrevious", [](Cursor& k) { return k.move_to(k.position - 1); });
  c.method("moveToPosition", [](Cursor& k, int32_t p) { return k.move_to(p); });
  // An empty cursor counts as after the last row even at its starting position of -1, so a loop
  // that runs until isAfterLast ends at once.
  c.method("isAfterLast", [](Cursor& k) { return k.rows.empty() || k.position >= static_cast<int32_t>(k.rows.size()); });
  c.method("getColumnCount", [](Cursor& k) { return static_cast<int32_t>(k.columns.size()); });
  c.method("getColumnName", [](Cursor& k, int32_t i) {
    if (i < 0 || i >= static_cast<int32_t>(k.columns.size()))
      bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException", "index=" + std::to_string(i));
    return k.columns[static_cast<size_t>(i)];
  });
  c.method("getColumnIndex", [](Cursor& k, std::string name) { return k.column_index(name); });
  c.method("getColumnIndexOrThrow", [](Cursor& k, std::string name) {
    int32_t i = k.column_index(name);
    if (i < 0) bridge::throw_java("java.lang.IllegalArgumentException", "column '" + name + "' does not exist");
    return i;
  });
  // Returns the value itself rather than a string, so a null cell reaches Java as null.
  c.method("getString", [](Cursor& k, int32_t i) { return k.at(i); });
  c.method("isNull", [](Cursor& k, int32_t i) { return k.at(i).is_null(); });
  // Only sets the flag. Moves, reads and getCount throw from then on, while the position and the
  // column names can still be read. Closing twice does no harm.
  c.method("close", [](Cursor& k) { k.closed = true; });
  c.method("isClosed", [](Cursor& k) { return k.closed; });
});

const Declare<ContentResolver> kContentResolver("android.content.ContentResolver", [](auto& c) {
  // A cursor over the rows headless.addContent gave the URI (the projection picks and orders
  // columns; a column no row has reads as null); null for any other URI.
  c.method("query", [](ContentResolver&, bridge::Java<"android.net.Uri", Value> uri, bridge::Java<"java.lang.String[]", Value> projection,
                       Value, bridge::Java<"java.lang.String[]", Value>, Value) -> std::shared_ptr<Cursor> {
    if (uri.value.is_null()) bridge::throw_java("java.lang.NullPointerException", "uri is null");
    // The lookup is by the Uri's full text, so it must equal the registered one exactly.
    // Selection, its arguments and the sort order are ignored: rows come back in stored order.
    auto it = records().content.find(bridge::Conv<std::string>::from(uri.value));
    if (it == records().content.end()) return nullptr;
    auto cur = bridge::make<Cursor>();
    cur->columns = strings(projection.value);
    // Without a projection the columns are all the names found in the rows, in order of first
    // appearance: a row with _id and name followed by one with _id and phone gives _id, name,
    // phone. An empty but non-null projection stays at zero columns.
    if (projection.value.is_null())
      for (const auto& row : it->second)
        for (const auto& [name, text] : row)
          if (std::find(cur->columns.begin(), cur->columns.end(), name) == cur->columns.end()) cur->columns.push_back(name);
    for (const auto& row : it->second) {
      std::vector<Value> values;
      for (const std::string& col : cur->columns) {
        // Starts as null and stays so when the row lacks this column, which keeps each row as long
        // as the column list, as Cursor::at requires.
        Value v;
        for (const auto& [name, text] : row)
          if (name == col) v = Value(text);
        values.push_back(v);
      }
      cur->rows.push_back(std::move(values));
    }
    return cur;
  });
});

}  // namespace

bridge::Ref content_resolver() {
  // Made on the first call and kept for the process, so callers get the same object each time; C++
  // makes the initialisation of a local static thread-safe.
  static const bridge::Ref resolver = bridge::make<ContentResolver>();
  return resolver;
}

// Lets code outside this unit, which cannot name WakeLock, inspect a lock through a generic
// reference. An empty reference or an object of another type gives false, because the dynamic_cast
// then yields null. level and tag are written only when the result is true, and must point to
// valid storage in that case.
bool wake_lock_held(const bridge::Ref& lock, int32_t* level, std::string* tag) {
  auto* w = dynamic_cast<WakeLock*>(lock.get());
  if (w == nullptr || w->count == 0) return false;
  *level = w->level;
  *tag = w->tag;
  return true;
}

}  // namespace korvane::platform
