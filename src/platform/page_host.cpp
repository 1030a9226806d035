// The page configuration a page project may keep beside its main script, read when the
// page host is made (a file that is absent or not valid JSON leaves the defaults):
//   page.json := { "title": text, "subtitle": text,
//                  "drawer": [ [item title, ...], ... ],   the drawer's lists
//                  "nightMode": bool }                      checks a "Dark Theme" item
// A file that is there but does not parse is named on stderr.
#include "platform/page_host.hpp"

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/content.hpp"
#include "platform/java_util.hpp"
#include "platform/layout_widgets.hpp"
#include "platform/material_widgets.hpp"
#include "platform/records.hpp"
#include "platform/text_view.hpp"
#include "platform/view_pager.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Ref;
using bridge::Value;

constexpr const char* kAccent = "#FF4081";
constexpr int32_t kAccentColor = static_cast<int32_t>(0xFFFF4081u);

class PageToolbar : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.TesselToolbar";
  Ref title_text, subtitle_text;
};

class WebIndicator : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.view.WebIndicator";
  int32_t color = kAccentColor;
};

class Page : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.Page";
  Ref web_view, web_indicator;
};

class UrlLoader : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.UrlLoader";
  explicit UrlLoader(PageHost* host) : host_(host) {}
  void load_url(const std::string& url) const {
    auto* page = static_cast<Page*>(host_->page(0).get());
    static_cast<WebView*>(page->web_view.get())->load_url(url);
  }

 private:
  PageHost* host_;  // owns the fragment that owns this loader
};

class Fragment : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.PageFragment";
  Ref url_loader;
};

class Colors : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.Colors";
};

class DrawerItem : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.DrawerItem";
  explicit DrawerItem(std::string t) : title(std::move(t)) {}
  std::string title;
  bool checked = false;
};

void journal(std::vector<Value> entry) { records().pagehost.push_back(std::move(entry)); }

template <typename T>
T& as(const Ref& r) {
  return static_cast<T&>(*r);
}

}  // namespace

void PageHost::read_page_config() {
  auto* ctx = dynamic_cast<Context*>(context_.get());
  if (ctx == nullptr) return;
  std::string path = ctx->script_dir() + "/page.json";
  std::ifstream in(path);
  if (!in) return;
  nlohmann::json cfg = nlohmann::json::parse(in, nullptr, false);
  if (!cfg.is_object()) {
    std::fprintf(stderr, "%s: not a JSON object; the page host keeps its defaults\n", path.c_str());
    return;
  }
  auto text = [&](const char* key, const Ref& view) {
    if (cfg.contains(key) && cfg[key].is_string())
      static_cast<TextView&>(*view).set_text(cfg[key].get<std::string>());
  };
  text("title", as<PageToolbar>(toolbar).title_text);
  text("subtitle", as<PageToolbar>(toolbar).subtitle_text);
  if (!cfg.contains("drawer") || !cfg["drawer"].is_array()) return;
  std::vector<std::vector<std::string>> lists;
  for (const auto& list : cfg["drawer"]) {
    if (!list.is_array()) continue;
    lists.emplace_back();
    for (const auto& item : list)
      if (item.is_string()) lists.back().push_back(item.get<std::string>());
  }
  set_drawer(lists);
  bool night = cfg.value("nightMode", false);
  for (const Value& l : as<ArrayList>(drawer_data).items())
    for (const Value& item : as<ArrayList>(l.as_object()).items())
      if (auto& d = as<DrawerItem>(item.as_object()); d.title == "Dark Theme") d.checked = night;
}

PageHost::PageHost(const Ref& context) : context_(context) {
  auto coordinator = bridge::make<CoordinatorLayout>(context);
  auto column = bridge::make<LinearLayout>(context);
  column->orientation = 1;
  auto bar = bridge::make<AppBarLayout>(context);
  auto search = bridge::make<EditText>(context);
  auto pager = bridge::make<ViewPager>(context);
  bar->add_view(search, -1, nullptr);
  column->add_view(bar, -1, nullptr);
  column->add_view(pager, -1, nullptr);  // index 1 of its parent, the app bar at 0
  coordinator->add_view(column, -1, nullptr);
  auto fab = bridge::make<View>(context);
  coordinator->add_view(fab, -1, nullptr);
  drawer_list = bridge::make<FrameLayout>(context);
  search_edit_text = search;
  view_pager = pager;
  coordinator_layout = coordinator;
  app_bar = bar;
  floating_button = fab;
  auto tb = bridge::make<PageToolbar>();
  tb->title_text = bridge::make<TextView>(context);
  tb->subtitle_text = bridge::make<TextView>(context);
  toolbar = tb;
  auto fragment = bridge::make<Fragment>();
  fragment->url_loader = bridge::make<UrlLoader>(this);
  current_fragment = fragment;
  colors = bridge::make<Colors>();
  drawer_data = bridge::make<ArrayList>();
  read_page_config();
}

Ref PageHost::page(int32_t n) {
  if (n < 0) return nullptr;
  while (pages_.size() <= static_cast<size_t>(n)) {
    auto p = bridge::make<Page>();
    p->web_view = bridge::make<WebView>(context_);
    p->web_indicator = bridge::make<WebIndicator>();
    pages_.push_back(p);
  }
  return pages_[static_cast<size_t>(n)];
}

void PageHost::set_drawer(const std::vector<std::vector<std::string>>& lists) {
  std::vector<Value> outer;
  for (const auto& list : lists) {
    std::vector<Value> items;
    for (const std::string& t : list) items.emplace_back(bridge::make<DrawerItem>(t));
    outer.emplace_back(bridge::make<ArrayList>(std::move(items)));
  }
  drawer_data = bridge::make<ArrayList>(std::move(outer));
}

std::shared_ptr<PageHost> page_host_of(const Ref& activity) {
  auto* a = dynamic_cast<Activity*>(activity.get());
  if (a == nullptr) return nullptr;
  if (!a->page_host) a->page_host = bridge::make<PageHost>(activity);
  return std::static_pointer_cast<PageHost>(a->page_host);
}

namespace {

void ref_field(bridge::ClassBuilder& c, const char* name, const char* type, Ref PageHost::*member) {
  c.add_field(name, type, [member](const Ref& self) { return Value(as<PageHost>(self).*member); });
}

const Declare<PageHost> kPageHost("com.android.korvane.core.ui.UiManager", [](auto& c) {
  ref_field(c, "searchEditText", EditText::kJavaName, &PageHost::search_edit_text);
  ref_field(c, "viewPager", ViewPager::kJavaName, &PageHost::view_pager);
  ref_field(c, "coordinatorLayout", CoordinatorLayout::kJavaName, &PageHost::coordinator_layout);
  ref_field(c, "appBarLayout", AppBarLayout::kJavaName, &PageHost::app_bar);
  ref_field(c, "floatingActionButton", View::kJavaName, &PageHost::floating_button);
  ref_field(c, "toolbar", PageToolbar::kJavaName, &PageHost::toolbar);
  ref_field(c, "currentFragment", Fragment::kJavaName, &PageHost::current_fragment);
  c.add_field("currentPage", Page::kJavaName, [](const Ref& self) { return Value(as<PageHost>(self).page(0)); });
  c.method("getPage", [](PageHost& h, int32_t n) {
    Ref p = h.page(n);
    if (!p) bridge::throw_java("java.lang.IndexOutOfBoundsException", "Index: " + std::to_string(n));
    return bridge::Java<"com.android.korvane.core.ui.Page">{p};
  });
  c.method("getColors", [](PageHost& h) { return bridge::Java<"com.android.korvane.core.ui.Colors">{h.colors}; });
  c.method("getDrawerData", [](PageHost& h) { return bridge::Java<"java.util.List">{h.drawer_data}; });
});

const Declare<PageToolbar> kToolbar("com.android.korvane.core.ui.TesselToolbar", [](auto& c) {
  c.add_field("titleText", TextView::kJavaName, [](const Ref& self) { return Value(as<PageToolbar>(self).title_text); });
  c.add_field("subtitleText", TextView::kJavaName,
              [](const Ref& self) { return Value(as<PageToolbar>(self).subtitle_text); });
});

const Declare<Page> kPage("com.android.korvane.core.ui.Page", [](auto& c) {
  c.add_field("webView", WebView::kJavaName, [](const Ref& self) { return Value(as<Page>(self).web_view); });
  c.add_field("webIndicator", WebIndicator::kJavaName,
              [](const Ref& self) { return Value(as<Page>(self).web_indicator); });
});

const Declare<WebIndicator> kWebIndicator("com.android.korvane.core.ui.view.WebIndicator", [](auto& c) {
  c.method("setColor", [](WebIndicator& w, int32_t color) { w.color = color; });
  c.method("getColor", [](WebIndicator& w) { return w.color; });
});

const Declare<Fragment> kFragment("com.android.korvane.core.ui.PageFragment", [](auto& c) {
  c.add_field("urlLoader", UrlLoader::kJavaName, [](const Ref& self) { return Value(as<Fragment>(self).url_loader); });
});

const Declare<UrlLoader> kUrlLoader("com.android.korvane.core.ui.UrlLoader", [](auto& c) {
  c.method("loadUrl", &UrlLoader::load_url);
});

const Declare<Colors> kColors("com.android.korvane.core.ui.Colors", [](auto& c) {
  c.method("getColorAccent", [](Colors&) { return std::string(kAccent); });
  c.method("getColorPrimary", [](Colors&) { return std::string("#3F51B5"); });
  c.method("getColorPrimaryDark", [](Colors&) { return std::string("#303F9F"); });
});

const Declare<DrawerItem> kDrawerItem("com.android.korvane.core.ui.DrawerItem", [](auto& c) {
  c.method("getTitle", [](DrawerItem& d) { return d.title; });
  c.method("isChecked", [](DrawerItem& d) { return d.checked; });
  c.method("setChecked", [](DrawerItem& d, bool b) { d.checked = b; });
});

const Declare<> kTesselUtil("com.android.korvane.core.util.TesselUtil", [](auto& c) {
  c.static_method("changeTheme", [](Value dir, std::string file) {
    journal({Value("changeTheme"), Value(bridge::Conv<std::string>::from(dir)), Value(file)});
  });
  c.static_method("setNightMode", [](bool night) { journal({Value("setNightMode"), Value(night)}); });
});

}  // namespace
}  // namespace korvane::platform
