/*
 * Keeps a simulated page view's back-forward list and tells the script's clients that pages
 * loaded, without loading one. Opening a URL and stepping through the list share one path: the
 * list or the index changes, the url note is renewed, and notify_loaded posts the client callbacks
 * to the UI loop rather than calling them in place. The rest declares the Java classes to the
 * bridge; their methods read and change the WebView's fields directly. The settings object is a
 * plain store that navigation never consults, and some methods exist only from a given sdk level.
 */
#include "platform/web_view.hpp"

#include <map>

#include "bridge/invoke.hpp"
#include "platform/device.hpp"
#include "platform/ui_loop.hpp"

namespace korvane::platform {
namespace {

// WebSettings: the user agent and the switches scripts set and read back.
class WebSettings : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.webkit.WebSettings";
  std::string user_agent;  // empty: the default
  // Holds just what a script has set, keyed by getter name. Defaults stay in kSettings, so a new
  // object starts with an empty map.
  std::map<std::string, Value> values;
};

// Serves both the static getDefaultUserAgent and a settings object whose user_agent is empty, so
// the two answers agree.
std::string default_user_agent() {
  return "Mozilla/5.0 (Linux; Android; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/109.0.0.0 Mobile Safari/537.36";
}

}  // namespace

// The settings object is made once with the view, so each getSettings call hands out the same one
// and a value set through it is still there on the next call.
WebView::WebView(Ref context) : AbsoluteLayout(std::move(context)), settings(bridge::make<WebSettings>()) {}

// With entries A, B, C and index_ 0, loading D cuts the list to A, appends D and leaves index_ at
// 1, with nothing ahead of it.
void WebView::load_url(const std::string& url) {
  // The cut comes before the append, or the new URL would land behind the stale forward entries.
  // On an empty list index_ is -1 and the test is 0 < 0, so the first load skips it.
  if (index_ + 1 < static_cast<int32_t>(history_.size())) history_.resize(static_cast<size_t>(index_ + 1));
  history_.push_back(url);
  index_ = static_cast<int32_t>(history_.size()) - 1;
  note("url", quoted(url));
  notify_loaded();
}

// The URL and both clients are copied at the time of the call. The callbacks therefore report the
// entry that was current then, even if the view has moved on or its clients were replaced before
// the task runs.
void WebView::notify_loaded() {
  if (!client && !chrome_client) return;
  // The task holds this shared pointer, which keeps the view alive until the callbacks have run.
  // It also means the view must already be owned by a shared_ptr here, so this can't be called
  // from the constructor.
  auto view = std::static_pointer_cast<WebView>(shared_from_this());
  std::string page = url();
  Ref c = client, chrome = chrome_client;
  post_to_ui([view, page, c, chrome] {
    // The last, null argument fills the bitmap parameter that onPageStarted declares; there is no
    // page icon to give.
    if (c) bridge::call(c, "onPageStarted", {Value(view), Value(page), Value()});
    if (chrome) bridge::call(chrome, "onProgressChanged", {Value(view), Value(int32_t{100})});
    if (c) bridge::call(c, "onPageFinished", {Value(view), Value(page)});
  });
}

// With three entries and index_ 1, steps of -1 and 1 reach 0 and 2 and are allowed, while 2
// reaches 3 and is not. A step of 0 is allowed once anything has been loaded.
bool WebView::can_go(int32_t steps) const {
  // Added in 64 bits because steps comes straight from a script: a value near the int32_t limits
  // would overflow a 32-bit sum.
  int64_t to = int64_t{index_} + steps;
  return index_ >= 0 && to >= 0 && to < static_cast<int64_t>(history_.size());
}

// A step out of range changes nothing and tells no client, so index_ always stays on an existing
// entry.
void WebView::go(int32_t steps) {
  if (!can_go(steps)) return;
  index_ += steps;
  note("url", quoted(url()));
  notify_loaded();
}

// Keeps the current entry alone: A, B, C at index 1 becomes B at index 0. The current URL is the
// same afterwards, so neither the note nor the clients need an update.
void WebView::clear_history() {
  if (index_ < 0) return;
  history_ = {history_[static_cast<size_t>(index_)]};
  index_ = 0;
}

namespace {

using bridge::Declare;

// Settings kept and read back, a row each: setter, getter, default.
struct SettingRow {
  const char* setter;
  // Doubles as the key the value is stored under, so two rows must not share a getter name.
  const char* getter;
  const char* type;  // "boolean", "int" or "java.lang.String"
  Value fallback;
};

// The int defaults match constants declared below: cache mode -1 is LOAD_DEFAULT and mixed content
// mode 1 is MIXED_CONTENT_NEVER_ALLOW.
const SettingRow kSettings[] = {
    {"setJavaScriptEnabled", "getJavaScriptEnabled", "boolean", Value(false)},
    {"setDomStorageEnabled", "getDomStorageEnabled", "boolean", Value(false)},
    {"setDatabaseEnabled", "getDatabaseEnabled", "boolean", Value(false)},
    {"setAllowFileAccess", "getAllowFileAccess", "boolean", Value(false)},
    {"setAllowContentAccess", "getAllowContentAccess", "boolean", Value(true)},
    {"setSupportZoom", "supportZoom", "boolean", Value(true)},
    {"setBuiltInZoomControls", "getBuiltInZoomControls", "boolean", Value(false)},
    {"setDisplayZoomControls", "getDisplayZoomControls", "boolean", Value(true)},
    {"setUseWideViewPort", "getUseWideViewPort", "boolean", Value(false)},
    {"setLoadWithOverviewMode", "getLoadWithOverviewMode", "boolean", Value(false)},
    {"setLoadsImagesAutomatically", "getLoadsImagesAutomatically", "boolean", Value(true)},
    {"setJavaScriptCanOpenWindowsAutomatically", "getJavaScriptCanOpenWindowsAutomatically", "boolean", Value(false)},
    {"setMediaPlaybackRequiresUserGesture", "getMediaPlaybackRequiresUserGesture", "boolean", Value(true)},
    {"setCacheMode", "getCacheMode", "int", Value(int32_t{-1})},
    {"setTextZoom", "getTextZoom", "int", Value(int32_t{100})},
    {"setMixedContentMode", "getMixedContentMode", "int", Value(int32_t{1})},
    {"setDefaultTextEncodingName", "getDefaultTextEncodingName", "java.lang.String", Value("UTF-8")},
};

const Declare<WebSettings> kWebSettings("android.webkit.WebSettings", [](auto& c) {
  c.constant("LOAD_DEFAULT", Value(int32_t{-1}));
  c.constant("LOAD_CACHE_ELSE_NETWORK", Value(int32_t{1}));
  c.constant("LOAD_NO_CACHE", Value(int32_t{2}));
  c.constant("LOAD_CACHE_ONLY", Value(int32_t{3}));
  c.constant("MIXED_CONTENT_ALWAYS_ALLOW", Value(int32_t{0}));
  c.constant("MIXED_CONTENT_NEVER_ALLOW", Value(int32_t{1}));
  c.constant("MIXED_CONTENT_COMPATIBILITY_MODE", Value(int32_t{2}));
  // Null is stored as an empty string, which the getter reads as "use the default", so passing
  // null undoes an earlier setting.
  c.method("setUserAgentString", [](WebSettings& s, Value ua) { s.user_agent = ua.is_null() ? "" : bridge::Conv<std::string>::from(ua); });
  c.method("getUserAgentString", [](WebSettings& s) { return s.user_agent.empty() ? default_user_agent() : s.user_agent; });
  c.static_method("getDefaultUserAgent", [](bridge::Java<"android.content.Context">) { return default_user_agent(); });
  // Each row yields a setter and getter pair. The closures own copies of the key and the default,
  // and the row's type serves as both the setter's parameter and the getter's result.
  for (const SettingRow& row : kSettings) {
    std::string key = row.getter;
    c.add_method(row.setter, {row.type}, "void", [key](const Ref& self, bridge::Args& a) {
      static_cast<WebSettings&>(*self).values[key] = a[0];
      return Value();
    });
    Value fallback = row.fallback;
    c.add_method(row.getter, {}, row.type, [key, fallback](const Ref& self, bridge::Args&) {
      auto& values = static_cast<WebSettings&>(*self).values;
      auto it = values.find(key);
      return it == values.end() ? fallback : it->second;
    });
  }
});

class HitTestResult : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.webkit.WebView$HitTestResult";
  HitTestResult(int32_t hit_type, Value hit_extra) : type(hit_type), extra(std::move(hit_extra)) {}
  int32_t type;
  Value extra;
};

const Declare<HitTestResult> kHitTestResult("android.webkit.WebView$HitTestResult", [](auto& c) {
  const std::pair<const char*, int32_t> types[] = {
      {"UNKNOWN_TYPE", 0}, {"ANCHOR_TYPE", 1}, {"PHONE_TYPE", 2}, {"GEO_TYPE", 3}, {"EMAIL_TYPE", 4},
      {"IMAGE_TYPE", 5}, {"IMAGE_ANCHOR_TYPE", 6}, {"SRC_ANCHOR_TYPE", 7}, {"SRC_IMAGE_ANCHOR_TYPE", 8},
      {"EDIT_TEXT_TYPE", 9}};
  for (const auto& [name, v] : types) c.constant(name, Value(v));
  c.method("getType", [](HitTestResult& h) { return h.type; });
  c.method("getExtra", [](HitTestResult& h) { return h.extra; });
});

// A script's callback is reached by this method's name; evaluateJavascript below is the caller.
const Declare<> kValueCallback("android.webkit.ValueCallback", [](auto& c) {
  c.interface_class();
  c.add_abstract("onReceiveValue", {"java.lang.Object"});
});

using ClientArg = bridge::Java<"android.webkit.WebViewClient">;
using ChromeArg = bridge::Java<"android.webkit.WebChromeClient">;

// The page's clients. A script's table or function may stand for one: it answers the methods
// it has; the rest do what the platform's defaults do (nothing; links load in the view itself).
class WebViewClient : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.webkit.WebViewClient";
};

class WebChromeClient : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.webkit.WebChromeClient";
};

using ViewArg = bridge::Java<"android.webkit.WebView">;
using BitmapArg = bridge::Java<"android.graphics.Bitmap">;

// The bodies are the defaults for methods a script leaves out. notify_loaded calls onPageStarted
// and onPageFinished by name, so a change to their names or parameter order has to be made in both
// places.
const Declare<WebViewClient> kWebViewClient("android.webkit.WebViewClient", [](auto& c) {
  c.overridable_class();
  c.template constructor<>();
  c.method("shouldOverrideUrlLoading", [](WebViewClient&, ViewArg, std::string) { return false; });
  c.method("onPageStarted", [](WebViewClient&, ViewArg, std::string, BitmapArg) {});
  c.method("onPageFinished", [](WebViewClient&, ViewArg, std::string) {});
  c.method("onLoadResource", [](WebViewClient&, ViewArg, std::string) {});
  c.method("onReceivedError", [](WebViewClient&, ViewArg, int32_t, std::string, std::string) {});
});

const Declare<WebChromeClient> kWebChromeClient("android.webkit.WebChromeClient", [](auto& c) {
  c.overridable_class();
  c.template constructor<>();
  c.method("onProgressChanged", [](WebChromeClient&, ViewArg, int32_t) {});
  c.method("onReceivedTitle", [](WebChromeClient&, ViewArg, std::string) {});
  c.method("onReceivedIcon", [](WebChromeClient&, ViewArg, BitmapArg) {});
});

const Declare<WebView> kWebView("android.webkit.WebView", [](auto& c) {
  c.extends("android.widget.AbsoluteLayout");
  view_constructors<WebView>(c);
  c.method("loadUrl", &WebView::load_url);
  // The map of extra headers is accepted and dropped, since no request is sent.
  c.method("loadUrl", [](WebView& w, std::string url, bridge::Java<"java.util.Map">) { w.load_url(url); });
  c.method("getUrl", [](WebView& w) { return w.url().empty() ? Value() : Value(w.url()); });
  c.method("canGoBack", [](WebView& w) { return w.can_go(-1); });
  c.method("canGoForward", [](WebView& w) { return w.can_go(1); });
  c.method("canGoBackOrForward", [](WebView& w, int32_t steps) { return w.can_go(steps); });
  // reload, stopLoading, goBack, goForward, clearHistory and findAll: each carried out is
  // recorded with its arguments.
  c.method("goBack", [](WebView& w) {
    // go returns nothing and ignores an impossible step, so the check is made here too: without it
    // a goBack that did not happen would still be recorded.
    if (!w.can_go(-1)) return;
    w.go(-1);
    w.record("goBack", {});
  });
  c.method("goForward", [](WebView& w) {
    if (!w.can_go(1)) return;
    w.go(1);
    w.record("goForward", {});
  });
  c.method("goBackOrForward", [](WebView& w, int32_t steps) {
    if (!w.can_go(steps)) return;
    w.go(steps);
  });
  c.method("reload", [](WebView& w) {
    w.record("reload", {});
    w.notify_loaded();
  });
  c.method("stopLoading", [](WebView& w) { w.record("stopLoading", {}); });
  c.method("clearHistory", [](WebView& w) {
    w.clear_history();
    w.record("clearHistory", {});
  });
  // The page has no text: nothing is found.
  c.method("findAll", [](WebView& w, std::string text) {
    w.record("findAll", {Value(text)});
    return int32_t{0};
  });
  c.method("findAllAsync", [](WebView&, std::string) {});
  c.method("getSettings", [](WebView& w) { return bridge::Java<"android.webkit.WebSettings">{w.settings}; });
  // Each call makes a new object from the view's current hit_type and hit_extra, so a result a
  // script already holds does not change later.
  c.method("getHitTestResult", [](WebView& w) { return bridge::make<HitTestResult>(w.hit_type, w.hit_extra); });
  // There is no document to take a title from, so the URL stands for it; before the first load the
  // title is null, as the URL is.
  c.method("getTitle", [](WebView& w) { return w.url().empty() ? Value() : Value(w.url()); });
  // Agrees with the 100 that notify_loaded reports to the chrome client.
  c.method("getProgress", [](WebView&) { return int32_t{100}; });
  c.method("setWebViewClient", [](WebView& w, ClientArg client) { w.client = client.value; });
  c.method("setWebChromeClient", [](WebView& w, ChromeArg client) { w.chrome_client = client.value; });
  if (device().sdk >= 26) {
    c.method("getWebViewClient", [](WebView& w) { return ClientArg{w.client}; });
    c.method("getWebChromeClient", [](WebView& w) { return ChromeArg{w.chrome_client}; });
  }
  c.method("addJavascriptInterface", [](WebView&, Value, std::string) {});
  c.method("destroy", [](WebView&) {});
  // evaluateJavascript (from level 19): the page runs no scripts, so the callback receives
  // "null" on the UI loop.
  if (device().sdk >= 19)
    c.method("evaluateJavascript", [](WebView&, std::string, bridge::Java<"android.webkit.ValueCallback"> cb) {
      // The callback is optional. Without one there is nobody to answer, so no task is posted.
      if (!cb.value) return;
      bridge::Ref callback = cb.value;
      // The argument is the four-letter text "null", not a null value: Android hands the result
      // over as JSON text.
      post_to_ui([callback] { bridge::call(callback, "onReceiveValue", {Value("null")}); });
    });
});

}  // namespace

}  // namespace korvane::platform
