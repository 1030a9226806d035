// What the simulated platform was asked to show or start, kept for tests and tools (the
// `headless` module reads it): toasts, dialogs, started intents, the clipboard. Appended on
// the UI thread; read on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/value.hpp"

namespace korvane::platform {

struct ToastRecord {
  std::string text;
  int duration = 0;
  int gravity = 0;
  int x = 0;
  int y = 0;
};

struct IntentRecord {
  bridge::Ref intent;
  int request_code = -1;
};

// System services (system_services.cpp).
struct DownloadRecord {
  bridge::Value uri;
  int32_t allowed_network_types = -1;
  bridge::Value dir_type, sub_path, title, notification_visibility;  // null when not set
};

struct SmsRecord {
  bridge::Value destination, service_center, text, sent_intent, delivery_intent;  // null where null
};

struct NetworkInterfaceRecord {
  std::string name;
  bool up = true;
  std::vector<std::string> addresses;
};

struct Records {
  std::vector<ToastRecord> toasts;
  std::vector<bridge::Ref> dialogs;
  std::vector<IntentRecord> intents;
  std::string clipboard;

  // System services, animators and web views (system_services.cpp, animator.cpp).
  bridge::Ref primary_clip;                 // the ClipData last set; null when empty
  std::string network = "wifi";             // the active network: "wifi", "mobile", "" for none
  std::vector<bridge::Ref> wake_locks;      // every wake lock made; the held ones are reported
  std::vector<DownloadRecord> downloads;    // DownloadManager.enqueue
  std::vector<SmsRecord> sms;               // SmsManager.sendTextMessage
  std::vector<bridge::Ref> animators;       // animators started
  // Rows of content by URI text (headless.addContent), each row column name -> text.
  std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> content;
  // The interfaces NetworkInterface lists; read from any thread, so under their mutex.
  std::mutex network_interfaces_mu;
  std::vector<NetworkInterfaceRecord> network_interfaces = {{"lo", true, {"127.0.0.1"}}};
};

Records& records();

}  // namespace korvane::platform
