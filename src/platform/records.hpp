// What the simulated platform was asked to show or start, kept for tests and tools (the
// `headless` module reads it): toasts, dialogs, started intents, the clipboard, broadcasts,
// pages opened, transitions, the page-host journal. Appended on the UI thread; read on the
// UI thread.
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
  bridge::Ref view;  // given to setView; null for a text toast
};

struct IntentRecord {
  bridge::Ref intent;
  int request_code = -1;
};

struct PageRecord {
  std::string name;
  bridge::Value arg;  // as the script passed it; null when none
};

// System services (system_services.cpp).
struct DownloadRecord {
  bridge::Value uri;
  int32_t allowed_network_types = -1;
  bridge::Value dir_type, sub_path, title, notification_visibility;  // null when not set
};

struct NotificationRecord {
  bridge::Value tag;  // null when posted without one
  int32_t id = 0;
  bridge::Ref notification;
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

  // Activities and the page host (content.cpp, page_host.cpp).
  std::vector<bridge::Ref> broadcasts;              // sendBroadcast
  std::vector<PageRecord> pages;                    // the page opener
  std::vector<std::pair<int32_t, int32_t>> transitions;  // overridePendingTransition(enter, exit)
  std::vector<bool> moved_to_back;                  // moveTaskToBack(nonRoot)
  int recreations = 0;                              // recreate()
  std::vector<std::vector<bridge::Value>> pagehost;  // the page-host journal, call name first
  // Theme styles applied, snack bars shown (window.cpp, snackbar.cpp).
  std::vector<int32_t> applied_styles;
  std::vector<bridge::Ref> snackbars;
  // System services, animators and web views (system_services.cpp, animator.cpp).
  bridge::Ref primary_clip;                 // the ClipData last set; null when empty
  std::string network = "wifi";             // the active network: "wifi", "mobile", "" for none
  std::vector<bridge::Ref> wake_locks;      // every wake lock made; the held ones are reported
  std::vector<DownloadRecord> downloads;    // DownloadManager.enqueue
  std::vector<SmsRecord> sms;               // SmsManager.sendTextMessage
  std::vector<NotificationRecord> notifications;  // posted and not cancelled (notification_manager.cpp)
  std::vector<bridge::Ref> animators;       // animators started
  // Rows of content by URI text (headless.addContent), each row column name -> text.
  std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> content;
  // The interfaces NetworkInterface lists; read from any thread, so under their mutex.
  std::mutex network_interfaces_mu;
  std::vector<NetworkInterfaceRecord> network_interfaces = {{"lo", true, {"127.0.0.1"}}};
};

Records& records();

}  // namespace korvane::platform
