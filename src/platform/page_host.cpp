// The page configuration a page project may keep beside its main script, read when the
// page host is made (a file that is absent or not valid JSON leaves the defaults):
//   page.json := { "title": text, "subtitle": text,
//                  "drawer": [ [item title, ...], ... ],   the drawer's lists
//                  "nightMode": bool,                       checks a "Dark Theme" item
//                  "tabs": [ title, ... ],                  tabs under the toolbar
//                  "bottomNavigation": [ title, ... ],      a navigation bar under the pager
//                  "floatingActionButton": bool }           the button over the pager
// A file that is there but does not parse is named on stderr.
//
// The host's screen: the coordinator layout holds a column (the app bar with the toolbar, the
// search box and the tabs; the pager; the bottom navigation) and the floating action button.
// The toolbar shows the drawer's navigation button when there is a drawer, the title and
// subtitle, and the overflow button.
#include "platform/page_host.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/color_state_list.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/drawable.hpp"
#include "platform/java_enum.hpp"
#include "platform/resources.hpp"
#include "platform/typeface.hpp"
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

// The same colour in two forms, text for getColorAccent and a number with the opaque alpha byte FF
// in front for drawing. Change both together.
constexpr const char* kAccent = "#FF4081";
constexpr int32_t kAccentColor = static_cast<int32_t>(0xFFFF4081u);

// The host's theme (the Default_Light theme file's colours).
constexpr int32_t kPrimaryColor = static_cast<int32_t>(0xFF3F51B5u);
// As a signed 32-bit number, -1 is 0xFFFFFFFF: opaque white.
constexpr int32_t kWhite = -1;
// White at alpha 0xB3, 179 of 255 or about 70 percent, for the subtitle and the unselected tabs.
constexpr int32_t kWhiteMedium = static_cast<int32_t>(0xB3FFFFFFu);
// Black at alpha 0x8A, about 54 percent.
constexpr int32_t kInactiveText = static_cast<int32_t>(0x8A000000u);
// Black at alpha 0x1F, about 12 percent.
constexpr int32_t kDividerColor = static_cast<int32_t>(0x1F000000u);
// Android gravity bits: 0x11 is vertical centre 0x10 plus horizontal centre 0x01, 0x31 is top 0x30
// plus 0x01, and 0x800055 is bottom 0x50 plus end 0x800005.
constexpr int32_t kCenter = 0x11, kCenterVertical = 0x10, kTopCenter = 0x31, kBottomEnd = 0x800055;
constexpr int32_t kMatch = LayoutParams::kMatchParent, kWrap = LayoutParams::kWrapContent;

// Converts dp to whole pixels, rounding to the nearest: at density 2.625, 16dp is 42 pixels. Small
// values can round to 0 on a low density.
int32_t dp(double v) { return static_cast<int32_t>(std::lround(v * device().density)); }

// Sets the layout parameters and returns the view with its own type, so a view can be made and
// placed in one expression.
template <typename T>
std::shared_ptr<T> with_params(std::shared_ptr<T> v, Ref params) {
  v->set_layout_params(std::move(params));
  return v;
}

// The weight shares out space left over along the parent's direction; the callers pair a weight of
// 1 with a size of 0 in that direction.
Ref linear(int32_t w, int32_t h, float weight = 0) { return bridge::make<LinearParams>(w, h, weight); }

// A one-line text with its size in sp. It gets no layout parameters, so the caller sets them or
// leaves them to the parent.
std::shared_ptr<TextView> label(const Ref& ctx, float sp, int32_t color, bool bold, int32_t gravity) {
  auto t = bridge::make<TextView>(ctx);
  t->set_text_size(TypedValue::kComplexUnitSp, sp);
  t->text_color = color;
  t->gravity = gravity;
  t->single_line = true;
  if (bold) t->set_typeface(Typeface::default_from_style(Typeface::kBold));
  return t;
}

// A dot or a bar of an icon drawn in white.
std::shared_ptr<View> icon_part(const Ref& ctx, int32_t w, int32_t h, int32_t top, bool oval) {
  auto g = bridge::make<GradientDrawable>();
  g->shape = oval ? GradientDrawable::kOval : GradientDrawable::kRectangle;
  g->color = bridge::make<ColorStateList>(kWhite);
  auto part = bridge::make<View>(ctx);
  part->set_background(g);
  auto p = bridge::make<FrameParams>(w, h);
  // Centred across the icon and measured from its top, so the top margin alone decides how far
  // down the part sits.
  p->gravity = kTopCenter;
  p->top_margin = top;
  part->set_layout_params(p);
  return part;
}

// A 24dp icon: three bars (the drawer's navigation button) or three dots (the overflow button).
std::shared_ptr<FrameLayout> toolbar_icon(const Ref& ctx, bool dots, int32_t left, int32_t right) {
  auto icon = bridge::make<FrameLayout>(ctx);
  auto p = bridge::make<LinearParams>(dp(24), dp(24));
  p->left_margin = left;
  p->right_margin = right;
  icon->set_layout_params(p);
  // Both icons come out vertically centred in 24dp. The dots start at 4, 10 and 16dp and are 4dp
  // high, ending at 20; the bars start at 6, 11 and 16dp and are 2dp high, ending at 18.
  for (int i = 0; i < 3; ++i)
    icon->add_view(dots ? icon_part(ctx, dp(4), dp(4), dp(4 + 6 * i), true)
                        : icon_part(ctx, dp(18), dp(2), dp(6 + 5 * i), false), -1, nullptr);
  return icon;
}

// The page host's toolbar: 56dp, the title and subtitle between the icons.
class PageToolbar : public LinearLayout {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.TesselToolbar";
  using LinearLayout::LinearLayout;
  // Adds the texts and the overflow button (once the toolbar is held by a shared pointer).
  void build() {
    const Ref& ctx = context();
    gravity = kCenterVertical;
    set_padding(dp(16), 0, dp(16), 0);
    set_layout_params(linear(kMatch, dp(56)));
    // Width 0 with weight 1 gives the texts whatever the icons leave, which pushes the overflow
    // button to the right edge.
    auto texts = with_params(bridge::make<LinearLayout>(ctx), linear(0, kWrap, 1));
    texts->orientation = 1;
    auto title = label(ctx, 20, kWhite, true, kCenterVertical);
    auto subtitle = label(ctx, 14, kWhiteMedium, false, kCenterVertical);
    // Hidden so that it takes no height until page.json supplies a subtitle.
    subtitle->visibility = kGone;
    texts->add_view(title, -1, nullptr);
    texts->add_view(subtitle, -1, nullptr);
    // Kept as fields because read_page_config fills in the texts later and scripts reach them as
    // titleText and subtitleText.
    title_text = title;
    subtitle_text = subtitle;
    add_view(texts, -1, nullptr);
    add_view(toolbar_icon(ctx, true, dp(16), 0), -1, nullptr);
  }
  // The drawer's navigation button before the title, which then starts at 72dp.
  void show_navigation_button() {
    // The comma joins both actions under the one condition, so repeated calls add a single button.
    // Index 0 puts it before the texts, and the title's start follows from 16dp padding + 24dp
    // icon + 32dp margin = 72dp.
    if (!navigation_) navigation_ = toolbar_icon(context(), false, 0, dp(32)), add_view(navigation_, 0, nullptr);
  }
  Ref title_text, subtitle_text;

 private:
  Ref navigation_;
};

// Tabs under the toolbar: the first one selected, marked by the accent colour below it.
std::shared_ptr<LinearLayout> tab_strip(const Ref& ctx, const std::vector<std::string>& titles) {
  auto strip = with_params(bridge::make<LinearLayout>(ctx), linear(kMatch, dp(48)));
  for (size_t i = 0; i < titles.size(); ++i) {
    // Width 0 and weight 1 for each tab split the strip evenly, whatever the lengths of the
    // titles.
    auto tab = with_params(bridge::make<LinearLayout>(ctx), linear(0, kMatch, 1));
    tab->orientation = 1;
    // The text takes the height the indicator leaves, 48 - 2 = 46dp before rounding.
    auto text = with_params(label(ctx, 14, i == 0 ? kWhite : kWhiteMedium, true, kCenter), linear(kMatch, 0, 1));
    text->set_text(titles[i]);
    text->ellipsize = enum_constant("android.text.TextUtils$TruncateAt", "END");
    auto indicator = with_params(bridge::make<View>(ctx), linear(kMatch, dp(2)));
    // The other tabs keep an indicator without colour, so their titles stay level with the
    // selected one.
    if (i == 0) indicator->set_background_color(kAccentColor);
    tab->add_view(text, -1, nullptr);
    tab->add_view(indicator, -1, nullptr);
    strip->add_view(tab, -1, nullptr);
  }
  return strip;
}

// The bottom navigation: a divider, then the items' titles, the first one selected.
std::shared_ptr<LinearLayout> bottom_navigation(const Ref& ctx, const std::vector<std::string>& titles) {
  auto bar = with_params(bridge::make<LinearLayout>(ctx), linear(kMatch, kWrap));
  bar->orientation = 1;
  bar->set_background_color(kWhite);
  // At least one pixel: on a density of 0.75, half a dp is 0.375 and would round to nothing.
  auto divider = with_params(bridge::make<View>(ctx), linear(kMatch, std::max(1, dp(0.5))));
  divider->set_background_color(kDividerColor);
  bar->add_view(divider, -1, nullptr);
  auto items = with_params(bridge::make<LinearLayout>(ctx), linear(kMatch, dp(56)));
  for (size_t i = 0; i < titles.size(); ++i) {
    // The first item stands out by size and colour, 14sp in the primary colour against 12sp in
    // grey.
    auto item = with_params(label(ctx, i == 0 ? 14 : 12, i == 0 ? kPrimaryColor : kInactiveText, false, kCenter),
                            linear(0, kMatch, 1));
    item->set_text(titles[i]);
    items->add_view(item, -1, nullptr);
  }
  bar->add_view(items, -1, nullptr);
  return bar;
}

// The floating action button: an accent circle with a plus, 16dp from the bottom right.
std::shared_ptr<TextView> floating_action_button(const Ref& ctx) {
  auto fab = label(ctx, 28, kWhite, false, kCenter);
  fab->set_text("+");
  auto circle = bridge::make<GradientDrawable>();
  circle->shape = GradientDrawable::kOval;
  circle->color = bridge::make<ColorStateList>(kAccentColor);
  fab->set_background(circle);
  // These parameters fit a child of the coordinator layout, which is where the constructor adds
  // the button.
  auto p = bridge::make<CoordinatorParams>(dp(56), dp(56));
  p->gravity = kBottomEnd;
  p->set_margins(dp(16), dp(16), dp(16), dp(16));
  fab->set_layout_params(p);
  // Hidden until the configuration asks for it.
  fab->visibility = View::kGone;
  return fab;
}

std::vector<std::string> texts_of(const nlohmann::json& cfg, const char* key) {
  std::vector<std::string> out;
  // The key is tested first because reading a missing key of a const JSON object is undefined. A
  // value that is not an array gives an empty list, and entries that are not text are skipped:
  // ["A", 1, "B"] gives A and B.
  if (cfg.contains(key) && cfg[key].is_array())
    for (const auto& t : cfg[key])
      if (t.is_string()) out.push_back(t.get<std::string>());
  return out;
}

class WebIndicator : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.view.WebIndicator";
  // Only stored and read back by setColor and getColor; nothing is drawn from it in this class.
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
    // Asking for page 0 creates it when needed, so a URL can be loaded before any script has
    // touched a page.
    auto* page = static_cast<Page*>(host_->page(0).get());
    static_cast<WebView*>(page->web_view.get())->load_url(url);
  }

 private:
  // A plain pointer, since a shared one would close a circle of host, fragment and loader that
  // never gets freed. The loader may be used only while its host is alive.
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

// Adds one call to the page host records: the method's name first, then its arguments.
void journal(std::vector<Value> entry) { records().pagehost.push_back(std::move(entry)); }

// Unchecked, so the reference must be non-null and hold a T.
template <typename T>
T& as(const Ref& r) {
  return static_cast<T&>(*r);
}

}  // namespace

void PageHost::read_page_config() {
  auto* ctx = dynamic_cast<Context*>(context_.get());
  // Without a Context there is no script directory to look in, so the defaults stay.
  if (ctx == nullptr) return;
  std::string path = ctx->script_dir() + "/page.json";
  std::ifstream in(path);
  if (!in) return;
  // With exceptions turned off, broken JSON yields a discarded value that is not an object, so the
  // single test below catches it along with valid JSON of the wrong kind.
  nlohmann::json cfg = nlohmann::json::parse(in, nullptr, false);
  if (!cfg.is_object()) {
    std::fprintf(stderr, "%s: not a JSON object; the page host keeps its defaults\n", path.c_str());
    return;
  }
  // Sets a view's text only when the key holds a string; otherwise the view keeps what it has.
  auto text = [&](const char* key, const Ref& view) {
    if (cfg.contains(key) && cfg[key].is_string())
      static_cast<TextView&>(*view).set_text(cfg[key].get<std::string>());
  };
  auto& tb = as<PageToolbar>(toolbar);
  text("title", tb.title_text);
  text("subtitle", tb.subtitle_text);
  auto& subtitle = static_cast<TextView&>(*tb.subtitle_text);
  // An empty subtitle in the file leaves the line hidden, just like a missing one.
  if (!subtitle.text().empty()) subtitle.visibility = View::kVisible;
  // Added last to the app bar, so the tabs come after the toolbar and the search box.
  if (auto tabs = texts_of(cfg, "tabs"); !tabs.empty()) as<ViewGroup>(app_bar).add_view(tab_strip(context_, tabs), -1, nullptr);
  // The pager's parent is the column, and adding at its end places the bar below the pager, which
  // gives up the height through its weight. The pager must therefore already be attached when this
  // runs.
  if (auto items = texts_of(cfg, "bottomNavigation"); !items.empty())
    as<ViewGroup>(as<View>(view_pager).parent_ref()).add_view(bottom_navigation(context_, items), -1, nullptr);
  if (cfg.value("floatingActionButton", false)) as<View>(floating_button).visibility = View::kVisible;
  // Leaving at this point also skips nightMode, which has an effect only on drawer items.
  if (!cfg.contains("drawer") || !cfg["drawer"].is_array()) return;
  std::vector<std::vector<std::string>> lists;
  for (const auto& list : cfg["drawer"]) {
    // An entry that is not a list is dropped, but a list without any text stays as an empty one.
    if (!list.is_array()) continue;
    lists.emplace_back();
    for (const auto& item : list)
      if (item.is_string()) lists.back().push_back(item.get<std::string>());
  }
  // Has to come before the night mode step, which looks through the items this call creates.
  set_drawer(lists);
  // Applied to each item titled exactly "Dark Theme", in whichever list it stands; other items
  // stay unchecked.
  bool night = cfg.value("nightMode", false);
  for (const Value& l : as<ArrayList>(drawer_data).items())
    for (const Value& item : as<ArrayList>(l.as_object()).items())
      if (auto& d = as<DrawerItem>(item.as_object()); d.title == "Dark Theme") d.checked = night;
}

PageHost::PageHost(const Ref& context) : context_(context) {
  auto coordinator = bridge::make<CoordinatorLayout>(context);
  coordinator->set_layout_params(bridge::make<LayoutParams>(kMatch, kMatch));
  auto column = bridge::make<LinearLayout>(context);
  // The value 1 is vertical, so the app bar, the pager and any bottom bar stack downwards.
  column->orientation = 1;
  column->set_layout_params(bridge::make<CoordinatorParams>(kMatch, kMatch));
  auto bar = with_params(bridge::make<AppBarLayout>(context), linear(kMatch, kWrap));
  bar->set_background_color(kPrimaryColor);
  auto tb = bridge::make<PageToolbar>(context);
  tb->build();
  // The search box takes the toolbar's place while a search is typed; hidden at first.
  auto search = with_params(bridge::make<EditText>(context), linear(kMatch, kWrap));
  search->visibility = View::kGone;
  // Height 0 with weight 1 makes the pager fill what the bars leave.
  auto pager = with_params(bridge::make<ViewPager>(context), linear(kMatch, 0, 1));
  bar->add_view(tb, -1, nullptr);
  bar->add_view(search, -1, nullptr);
  column->add_view(bar, -1, nullptr);
  column->add_view(pager, -1, nullptr);  // index 1 of its parent, the app bar at 0
  coordinator->add_view(column, -1, nullptr);
  auto fab = floating_action_button(context);
  // Added after the column, so the button is drawn on top of the pager.
  coordinator->add_view(fab, -1, nullptr);
  drawer_list = bridge::make<FrameLayout>(context);
  search_edit_text = search;
  view_pager = pager;
  coordinator_layout = coordinator;
  app_bar = bar;
  floating_button = fab;
  toolbar = tb;
  auto fragment = bridge::make<Fragment>();
  // The loader just stores the pointer, which is why passing this from an unfinished constructor
  // works.
  fragment->url_loader = bridge::make<UrlLoader>(this);
  current_fragment = fragment;
  colors = bridge::make<Colors>();
  // Starts as an empty list, so getDrawerData returns a list even when no drawer is configured.
  drawer_data = bridge::make<ArrayList>();
  // Must stay last: it dereferences the toolbar, app bar, pager and floating button fields set
  // above, and it replaces the empty drawer list.
  read_page_config();
}

Ref PageHost::page(int32_t n) {
  // Tested before the cast to size_t, where a negative number would turn huge. getPage makes an
  // IndexOutOfBoundsException of the null.
  if (n < 0) return nullptr;
  // Fills every gap up to n: page(2) on a new host creates pages 0, 1 and 2. Pages are kept, so
  // the same number returns the same object later.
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
  // Puts a new list in place, so a script still holding the earlier one does not see the change.
  drawer_data = bridge::make<ArrayList>(std::move(outer));
  // The button is added for a drawer with lists and is not taken away again by a later empty one.
  if (!lists.empty()) as<PageToolbar>(toolbar).show_navigation_button();
}

std::shared_ptr<PageHost> page_host_of(const Ref& activity) {
  auto* a = dynamic_cast<Activity*>(activity.get());
  // Anything but an Activity has no page host, null included.
  if (a == nullptr) return nullptr;
  // Made on first request and stored on the activity, so later calls return the same host with its
  // views and pages.
  if (!a->page_host) a->page_host = bridge::make<PageHost>(activity);
  return std::static_pointer_cast<PageHost>(a->page_host);
}

namespace {

// Takes a pointer to the member, not its value, so each read returns what the host holds at that
// moment.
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
  // The current page is always number 0, created on the first read if need be.
  c.add_field("currentPage", Page::kJavaName, [](const Ref& self) { return Value(as<PageHost>(self).page(0)); });
  c.method("getPage", [](PageHost& h, int32_t n) {
    Ref p = h.page(n);
    if (!p) bridge::throw_java("java.lang.IndexOutOfBoundsException", "Index: " + std::to_string(n));
    return bridge::Java<"com.android.korvane.core.ui.Page">{p};
  });
  c.method("getColors", [](PageHost& h) { return bridge::Java<"com.android.korvane.core.ui.Colors">{h.colors}; });
  // Returns the host's own list, so checking an item through it is seen by the next caller.
  c.method("getDrawerData", [](PageHost& h) { return bridge::Java<"java.util.List">{h.drawer_data}; });
});

const Declare<PageToolbar> kToolbar("com.android.korvane.core.ui.TesselToolbar", [](auto& c) {
  // Being a LinearLayout to Java as well, it offers scripts the inherited view methods.
  c.extends("android.widget.LinearLayout");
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
  // Goes to the web view of page 0, the same page that currentPage returns.
  c.method("loadUrl", &UrlLoader::load_url);
});

const Declare<Colors> kColors("com.android.korvane.core.ui.Colors", [](auto& c) {
  c.method("getColorAccent", [](Colors&) { return std::string(kAccent); });
  // The text form of kPrimaryColor without its alpha byte; the two have to be changed together.
  c.method("getColorPrimary", [](Colors&) { return std::string("#3F51B5"); });
  c.method("getColorPrimaryDark", [](Colors&) { return std::string("#303F9F"); });
});

const Declare<DrawerItem> kDrawerItem("com.android.korvane.core.ui.DrawerItem", [](auto& c) {
  c.method("getTitle", [](DrawerItem& d) { return d.title; });
  c.method("isChecked", [](DrawerItem& d) { return d.checked; });
  // Changes only the item's own state; no night mode entry is journalled.
  c.method("setChecked", [](DrawerItem& d, bool b) { d.checked = b; });
});

// These calls have no effect on the views or colours: each is written to the page host records,
// where it can be checked later.
const Declare<> kTesselUtil("com.android.korvane.core.util.TesselUtil", [](auto& c) {
  c.static_method("changeTheme", [](Value dir, std::string file) {
    // The directory is turned into text first, so the record holds plain strings whatever kind of
    // object the script passed.
    journal({Value("changeTheme"), Value(bridge::Conv<std::string>::from(dir)), Value(file)});
  });
  c.static_method("setNightMode", [](bool night) { journal({Value("setNightMode"), Value(night)}); });
});

}  // namespace
}  // namespace korvane::platform
