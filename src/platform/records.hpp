// What the simulated platform was asked to show or start, kept for tests and tools (the
// `headless` module reads it): toasts, dialogs, started intents, the clipboard. Appended on
// the UI thread; read on the UI thread.
#pragma once

#include <cstdint>
#include <string>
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

struct Records {
  std::vector<ToastRecord> toasts;
  std::vector<bridge::Ref> dialogs;
  std::vector<IntentRecord> intents;
  std::string clipboard;

  // Theme styles applied, snack bars shown (window.cpp, snackbar.cpp).
  std::vector<int32_t> applied_styles;
  std::vector<bridge::Ref> snackbars;
};

Records& records();

}  // namespace korvane::platform
