// What the simulated platform was asked to show or start, kept for tests and tools (the
// `headless` module reads it): toasts, dialogs, started intents, the clipboard, broadcasts,
// pages opened, transitions, the page-host journal. Appended on the UI thread; read on the
// UI thread.
#pragma once

#include <cstdint>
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
};

Records& records();

}  // namespace korvane::platform
