#include "engines/render/surface.hpp"

#include "engines/render/pangocairo.hpp"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cmath>
#include <unordered_map>

namespace korvane::render {
namespace {

void set_colour(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

// Font options fixed so that the same input gives the same pixels on every machine with the
// same fonts: greyscale antialiasing, no hinting, unhinted metrics.
cairo_font_options_t* fixed_font_options() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    return o;
  }();
  return options;
}

PangoFontDescription* font_of(const TextStyle& style) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, style.family.empty() ? "sans-serif" : style.family.c_str());
  pango_font_description_set_weight(d, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(d, std::max(1.0f, style.size_px) * PANGO_SCALE);
  return d;
}

void configure(PangoLayout* layout, const std::string& text, const TextStyle& style, const TextLayout& how) {
  PangoFontDescription* d = font_of(style);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  std::string shown = text;
  if (how.single_line) std::replace(shown.begin(), shown.end(), '\n', ' ');
  pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
  if (how.width > 0 && (!how.single_line || how.ellipsize)) {
    pango_layout_set_width(layout, how.width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  int max_lines = how.single_line ? 1 : how.max_lines;
  if (how.ellipsize && how.width > 0) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (max_lines > 0) pango_layout_set_height(layout, -max_lines);
  }
}

// Lines shown and their height once max_lines cuts the layout.
TextSize extent(PangoLayout* layout, const TextLayout& how) {
  int max_lines = how.single_line ? 1 : how.max_lines;
  int count = pango_layout_get_line_count(layout);
  int shown = max_lines > 0 ? std::min(count, max_lines) : count;
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  TextSize s;
  s.lines = shown;
  int width = 0, height = 0;
  for (int i = 0; i < shown; ++i) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
    PangoRectangle r;
    pango_layout_line_get_extents(line, nullptr, &r);
    width = std::max(width, r.width);
  }
  if (shown == count) {
    height = logical.height;
  } else {
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    for (int i = 0; i < shown; ++i) {
      int y0, y1;
      pango_layout_iter_get_line_yrange(it, &y0, &y1);
      height = y1;
      pango_layout_iter_next_line(it);
    }
    pango_layout_iter_free(it);
  }
  s.width = static_cast<int32_t>(std::ceil(static_cast<double>(width) / PANGO_SCALE));
  s.height = static_cast<int32_t>(std::ceil(static_cast<double>(height) / PANGO_SCALE));
  return s;
}

PangoContext* measuring_context() {
  thread_local PangoContext* ctx = [] {
    PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_font_options(c, fixed_font_options());
    return c;
  }();
  return ctx;
}

void path_for(cairo_t* cr, const Rect& r, const Surface::Shape& s) {
  if (s.oval) {
    cairo_save(cr);
    cairo_translate(cr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    cairo_scale(cr, std::max(0.001f, r.width() / 2), std::max(0.001f, r.height() / 2));
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    return;
  }
  float rad[4] = {0, 0, 0, 0};
  if (s.radii.size() >= 8)
    for (int i = 0; i < 4; ++i) rad[i] = s.radii[i * 2];
  float limit = std::min(r.width(), r.height()) / 2;
  for (float& v : rad) v = std::clamp(v, 0.0f, std::max(0.0f, limit));
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.right - rad[1], r.top + rad[1], rad[1], -M_PI / 2, 0);
  cairo_arc(cr, r.right - rad[2], r.bottom - rad[2], rad[2], 0, M_PI / 2);
  cairo_arc(cr, r.left + rad[3], r.bottom - rad[3], rad[3], M_PI / 2, M_PI);
  cairo_arc(cr, r.left + rad[0], r.top + rad[0], rad[0], M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Plain text, printable ASCII, is measured from pango's own shaping of it, without a layout
// (no itemizing, no line breaking): shaped as the layout's one run would be, with the analysis
// pango's itemizer gives such text in that font (one for text with a letter, one for digits,
// spaces and signs only), its glyph widths summed as the line's extents sum them, each line as
// high as a one-line layout in the font. A text wider than its box is wrapped here only when
// pango would break it at spaces alone. Anything else (other characters, a glyph the font
// lacks, a word wider than a line, lines past max_lines) goes to the full layout.
class PlainFont {
 public:
  PlainFont(PangoContext* ctx, const TextStyle& style) : ctx_(ctx), desc_(font_of(style)) {
    PangoFontDescription* d = desc_;
    usable_ = analysis_of(ctx, d, "a", &latin_) && analysis_of(ctx, d, "1", &common_);
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, "a", 1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    line_height_ = logical.height;
    g_object_unref(layout);
    flags_ = pango_context_get_round_glyph_positions(ctx) ? PANGO_SHAPE_ROUND_POSITIONS : PANGO_SHAPE_NONE;
  }
  ~PlainFont() {
    for (PangoAnalysis* a : {&latin_, &common_})
      if (a->font) g_object_unref(a->font);
    pango_font_description_free(desc_);
  }
  PlainFont(const PlainFont&) = delete;
  PlainFont& operator=(const PlainFont&) = delete;

  // The width of n chars of printable ASCII at p in pango units, the last glyph's left out
  // when asked; -1 when a glyph is missing or a pair of them does not shape as two glyphs.
  // Glyph widths come from pango's shaping of each char alone and of each pair seen, kept:
  // a glyph's width is its advance with the pair adjustment to the glyph after it (rounded
  // as the context rounds), so in a pair "ab" a's share is width("ab") - width("b").
  int width(const char* p, size_t n, bool has_letter, bool but_last = false) {
    Tables& t = tables_[has_letter ? 1 : 0];
    int64_t w = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
      int share = t.share(*this, has_letter, p[i], p[i + 1]);
      if (share == kUnsafe) return -1;
      w += share;
    }
    int last = t.single(*this, has_letter, p[n - 1]);
    if (last == kUnsafe) return -1;
    if (!but_last) w += last;
    return static_cast<int>(w);
  }
  bool usable() const { return usable_; }
  int line_height() const { return line_height_; }

 private:
  // The analysis of the one run pango's itemizer makes of sample in the font described.
  static bool analysis_of(PangoContext* ctx, PangoFontDescription* d, const char* sample, PangoAnalysis* out) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_desc_new(d));
    GList* items = pango_itemize(ctx, sample, 0, static_cast<int>(std::strlen(sample)), attrs, nullptr);
    bool ok = items != nullptr && items->next == nullptr;
    if (ok) {
      auto* item = static_cast<PangoItem*>(items->data);
      ok = item->analysis.font != nullptr && item->analysis.extra_attrs == nullptr && item->analysis.level == 0;
      if (ok) {
        *out = item->analysis;
        g_object_ref(out->font);
      }
    }
    g_list_free_full(items, [](gpointer item) { pango_item_free(static_cast<PangoItem*>(item)); });
    pango_attr_list_unref(attrs);
    return ok;
  }

  static constexpr int kUnknown = INT32_MIN, kUnsafe = INT32_MIN + 1;
  static constexpr int kChars = 0x7F - 0x20;

  // True when pango's itemizer takes c from the font the text is shaped in (a font earlier
  // in the fallback list may have c though not the letters).
  bool takes_from_font(char c, bool has_letter) const {
    const char sample[2] = {c, 0};
    PangoAnalysis a{};
    bool same = analysis_of(ctx_, desc_, sample, &a) && a.font == (has_letter ? latin_ : common_).font;
    if (a.font) g_object_unref(a.font);
    return same;
  }

  // The width of the glyphs pango shapes n chars at p into, or kUnsafe unless one glyph per
  // char, each in the font.
  int shaped(const char* p, int n, bool has_letter) const {
    thread_local PangoGlyphString* glyphs = pango_glyph_string_new();
    pango_shape_with_flags(p, n, p, n, has_letter ? &latin_ : &common_, glyphs, flags_);
    if (glyphs->num_glyphs != n) return kUnsafe;
    for (int i = 0; i < n; ++i)
      if (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) return kUnsafe;
    return pango_glyph_string_get_width(glyphs);
  }

  // Widths for one of the two analyses, filled as chars and pairs are first met.
  struct Tables {
    std::vector<int> singles = std::vector<int>(kChars, kUnknown);
    std::vector<int> shares = std::vector<int>(kChars * kChars, kUnknown);
    int single(const PlainFont& f, bool has_letter, char c) {
      int& w = singles[static_cast<size_t>(c - 0x20)];
      if (w == kUnknown) w = f.takes_from_font(c, has_letter) ? f.shaped(&c, 1, has_letter) : kUnsafe;
      return w;
    }
    int share(const PlainFont& f, bool has_letter, char a, char b) {
      int& w = shares[static_cast<size_t>((a - 0x20) * kChars + (b - 0x20))];
      if (w != kUnknown) return w;
      const char pair[2] = {a, b};
      int both = f.shaped(pair, 2, has_letter), second = single(f, has_letter, b);
      return w = both == kUnsafe || second == kUnsafe ? kUnsafe : both - second;
    }
  };

  PangoContext* ctx_;  // the thread's measuring context, alive as long as the thread
  PangoFontDescription* desc_;
  PangoAnalysis latin_{}, common_{};
  Tables tables_[2];
  int line_height_ = 0;
  PangoShapeFlags flags_ = PANGO_SHAPE_NONE;
  bool usable_ = false;
};

// True when pango may break text only after its spaces: letters, digits, single spaces, and
// points or commas between digits (3.14, 1,000), not starting with a space. (Pango may break a
// run of spaces inside it.)
bool breaks_only_at_spaces(const std::string& text) {
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  if (text.empty() || text[0] == ' ') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (letter || digit(i) || (c == ' ' && (i == 0 || text[i - 1] != ' '))) continue;
    if ((c == '.' || c == ',') && i > 0 && digit(i - 1) && digit(i + 1)) continue;
    return false;
  }
  return true;
}

// Pango's word wrapping of such a text into lines of at most room (pango units): each line
// takes the words that fit with the spaces after them, the last space of a line taking no
// room (but at the end of the text); a word wider than a line is broken between its chars.
// False when a glyph is missing or a word breaks next to a letter (the layout is left to
// measure it).
bool wrap_at_spaces(PlainFont& font, const std::string& text, bool has_letter, int64_t room, int* lines,
                    int* widest) {
  size_t n = text.size(), start = 0;
  *lines = 0;
  *widest = 0;
  while (start < n) {
    size_t next = start;
    int line_width = -1;
    for (size_t i = start; i < n;) {
      size_t word_end = text.find(' ', i);
      if (word_end == std::string::npos) word_end = n;
      size_t spaces_end = text.find_first_not_of(' ', word_end);
      if (spaces_end == std::string::npos) spaces_end = n;
      // A line ending here takes its spaces but for the last, which takes no room.
      const char* line = text.data() + start;
      int w = font.width(line, spaces_end - start, has_letter, spaces_end > word_end);
      if (w < 0) return false;
      if (w > room) break;
      // At the end of the text all its spaces count.
      line_width = spaces_end == n && spaces_end > word_end ? font.width(line, spaces_end - start, has_letter) : w;
      next = i = spaces_end;
    }
    if (line_width < 0) {
      // The first word is wider than a line: the line takes as many of its chars as fit, at
      // least one; the rest of the word starts the next line. (Only digits, points and commas
      // are broken here.)
      size_t word_end = std::min(n, text.find(' ', start));
      size_t k = 1;
      line_width = font.width(text.data() + start, 1, has_letter);
      while (line_width >= 0 && start + k < word_end) {
        int w = font.width(text.data() + start, k + 1, has_letter);
        if (w < 0 || w > room) {
          if (w < 0) line_width = -1;
          break;
        }
        line_width = w;
        ++k;
      }
      // Between two letters the layout adds a hyphen to the line: left to it.
      auto letter = [&](size_t i) { return (text[i] | 0x20) >= 'a' && (text[i] | 0x20) <= 'z'; };
      if (line_width < 0 || letter(start + k - 1) || letter(start + k)) return false;
      next = start + k;
    }
    ++*lines;
    *widest = std::max(*widest, line_width);
    start = next;
  }
  return true;
}

bool measure_plain_text(const std::string& text, const TextStyle& style, const TextLayout& how, TextSize* out) {
  constexpr size_t kLongest = 256;
  if (text.empty() || text.size() > kLongest) return false;
  bool has_letter = false;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
    has_letter |= (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  }
  thread_local std::unordered_map<std::string, std::unique_ptr<PlainFont>> fonts;
  std::string key(reinterpret_cast<const char*>(&style.size_px), sizeof style.size_px);
  key += static_cast<char>((style.bold ? 1 : 0) | (style.italic ? 2 : 0));
  key += style.family;
  auto it = fonts.find(key);
  if (it == fonts.end()) it = fonts.emplace(key, std::make_unique<PlainFont>(measuring_context(), style)).first;
  PlainFont& font = *it->second;
  if (!font.usable()) return false;
  int widest = font.width(text.data(), text.size(), has_letter), lines = 1;
  if (widest < 0) return false;
  bool boxed = how.width > 0 && (!how.single_line || how.ellipsize);
  int64_t room = boxed ? static_cast<int64_t>(how.width) * PANGO_SCALE : INT64_MAX;
  if (widest > room) {
    if (how.single_line || !breaks_only_at_spaces(text)) return false;
    if (!wrap_at_spaces(font, text, has_letter, room, &lines, &widest)) return false;
    // Lines past the limit are cut by the layout, and a last line whose spaces run past the
    // box is cut when an ellipsis is asked for.
    if (how.max_lines > 0 && lines > how.max_lines) return false;
    if (how.ellipsize && widest > room) return false;
  }
  out->width = static_cast<int32_t>(std::ceil(static_cast<double>(widest) / PANGO_SCALE));
  out->height = static_cast<int32_t>(std::ceil(static_cast<double>(font.line_height()) * lines / PANGO_SCALE));
  out->lines = lines;
  return true;
}

}  // namespace

TextSize measure_text_with_layout(const std::string& text, const TextStyle& style, const TextLayout& how) {
  // A fresh layout for each text: a reused one keeps width, height and ellipsis settings.
  PangoLayout* layout = pango_layout_new(measuring_context());
  configure(layout, text, style, how);
  TextSize s = extent(layout, how);
  g_object_unref(layout);
  return s;
}

TextSize measure_text(const std::string& text, const TextStyle& style, const TextLayout& how) {
  // Layout passes measure the same texts again and again (each pass, and twice in a pass for
  // weights): the sizes found are kept per thread, the table emptied when it grows large.
  thread_local std::unordered_map<std::string, TextSize> cache;
  std::string key;
  key.reserve(text.size() + style.family.size() + 32);
  key.append(reinterpret_cast<const char*>(&style.size_px), sizeof style.size_px);
  key.append(reinterpret_cast<const char*>(&how.width), sizeof how.width);
  key.append(reinterpret_cast<const char*>(&how.max_lines), sizeof how.max_lines);
  key += static_cast<char>((style.bold ? 1 : 0) | (style.italic ? 2 : 0) | (how.ellipsize ? 4 : 0) |
                           (how.single_line ? 8 : 0));
  key += style.family;
  key += '\0';
  key += text;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  TextSize s;
  if (!measure_plain_text(text, style, how, &s)) s = measure_text_with_layout(text, style, how);
  if (cache.size() >= 8192) cache.clear();
  cache.emplace(std::move(key), s);
  return s;
}

struct Surface::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::vector<float> alpha{1.0f};
};

Surface::Surface(int32_t width, int32_t height) : impl_(std::make_unique<Impl>()), width_(width), height_(height) {
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
  impl_->cr = cairo_create(impl_->surface);
}

Surface::~Surface() {
  cairo_destroy(impl_->cr);
  cairo_surface_destroy(impl_->surface);
}

void Surface::save() {
  cairo_save(impl_->cr);
  impl_->alpha.push_back(impl_->alpha.back());
}

void Surface::restore() {
  cairo_restore(impl_->cr);
  if (impl_->alpha.size() > 1) impl_->alpha.pop_back();
}

void Surface::clip(const Rect& r) {
  cairo_rectangle(impl_->cr, r.left, r.top, r.width(), r.height());
  cairo_clip(impl_->cr);
}

void Surface::translate(float dx, float dy) { cairo_translate(impl_->cr, dx, dy); }

void Surface::set_alpha(float a) { impl_->alpha.back() *= std::clamp(a, 0.0f, 1.0f); }

namespace {

uint32_t faded(uint32_t argb, float alpha) {
  uint32_t a = static_cast<uint32_t>(std::lround(((argb >> 24) & 0xFF) * alpha));
  return (a << 24) | (argb & 0xFFFFFF);
}

}  // namespace

void Surface::shape(const Rect& r, const Shape& s) {
  cairo_t* cr = impl_->cr;
  float a = impl_->alpha.back();
  // The outline sits half a stroke inside the bounds so the stroke ends at them.
  Rect inner = r;
  float half = s.stroke_width / 2;
  inner.left += half, inner.top += half, inner.right -= half, inner.bottom -= half;
  if (!s.gradient.empty()) {
    double rad = s.gradient_angle_deg * M_PI / 180;
    double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    double dx = std::cos(rad) * r.width() / 2, dy = std::sin(rad) * r.height() / 2;
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - dx, cy - dy, cx + dx, cy + dy);
    size_t n = s.gradient.size();
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = faded(s.gradient[i], a);
      cairo_pattern_add_color_stop_rgba(p, n == 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1),
                                        ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                        ((c >> 24) & 0xFF) / 255.0);
    }
    path_for(cr, inner, s);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  } else if ((s.fill >> 24) != 0) {
    path_for(cr, inner, s);
    set_colour(cr, faded(s.fill, a));
    cairo_fill(cr);
  }
  if (s.stroke_width > 0 && (s.stroke >> 24) != 0) {
    path_for(cr, inner, s);
    set_colour(cr, faded(s.stroke, a));
    cairo_set_line_width(cr, s.stroke_width);
    cairo_stroke(cr);
  }
}

void Surface::fill_rect(const Rect& r, uint32_t argb) {
  cairo_rectangle(impl_->cr, r.left, r.top, r.width(), r.height());
  set_colour(impl_->cr, faded(argb, impl_->alpha.back()));
  cairo_fill(impl_->cr);
}

void Surface::shadow(const Rect& r, float radius, float elevation) {
  if (elevation <= 0) return;
  Shape s;
  s.radii.assign(8, radius);
  // A few widening layers of faint black, moved down by half the elevation.
  int steps = std::clamp(static_cast<int>(std::ceil(elevation)), 1, 8);
  for (int i = steps; i >= 1; --i) {
    float grow = elevation * static_cast<float>(i) / static_cast<float>(steps) / 2;
    Rect g{r.left - grow, r.top - grow + elevation / 2, r.right + grow, r.bottom + grow + elevation / 2};
    s.fill = static_cast<uint32_t>(std::lround(60.0 / steps)) << 24;
    std::fill(s.radii.begin(), s.radii.end(), radius + grow);
    shape(g, s);
  }
}

void Surface::image(const uint32_t* argb, int32_t width, int32_t height, const Rect& dst) {
  if (width <= 0 || height <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      uint32_t a = c >> 24;
      auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
      row[x] = (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
    }
  }
  cairo_surface_mark_dirty(img);
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.width(), dst.height());
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  cairo_scale(cr, dst.width() / width, dst.height() / height);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // no fading at the edges
  cairo_paint_with_alpha(cr, impl_->alpha.back());
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

void Surface::text(const std::string& text, const TextStyle& style, const TextLayout& how, const Rect& box,
                   int32_t gravity, uint32_t argb) {
  if (text.empty()) return;
  cairo_t* cr = impl_->cr;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), fixed_font_options());
  pango_layout_context_changed(layout);
  TextLayout fit = how;
  if (fit.width <= 0) fit.width = static_cast<int32_t>(box.width());
  configure(layout, text, style, fit);
  // START and END carry LEFT and RIGHT in their low bits (left-to-right text).
  int horizontal = gravity & 0x07, vertical = gravity & 0x70;
  pango_layout_set_alignment(layout, horizontal == 0x01   ? PANGO_ALIGN_CENTER
                                     : horizontal == 0x05 ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT);
  TextSize size = extent(layout, fit);
  float y = box.top;
  if (vertical == 0x10) y = box.top + (box.height() - static_cast<float>(size.height)) / 2;
  else if (vertical == 0x50) y = box.bottom - static_cast<float>(size.height);
  cairo_save(cr);
  cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
  cairo_clip(cr);
  set_colour(cr, faded(argb, impl_->alpha.back()));
  int max_lines = fit.single_line ? 1 : fit.max_lines;
  if (max_lines > 0 && pango_layout_get_line_count(layout) > max_lines) {
    // Lines past the limit are not drawn.
    cairo_rectangle(cr, box.left, y, box.width(), static_cast<float>(size.height));
    cairo_clip(cr);
  }
  // A layout without a width (one line, not cut) is placed in the box by the gravity itself.
  float x = box.left;
  if (pango_layout_get_width(layout) < 0) {
    if (horizontal == 0x01) x = box.left + (box.width() - static_cast<float>(size.width)) / 2;
    else if (horizontal == 0x05) x = box.right - static_cast<float>(size.width);
  }
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void Surface::outline(const Rect& r, uint32_t argb, float line_width) {
  cairo_t* cr = impl_->cr;
  cairo_rectangle(cr, r.left + line_width / 2, r.top + line_width / 2, r.width() - line_width, r.height() - line_width);
  set_colour(cr, argb);
  cairo_set_line_width(cr, line_width);
  cairo_stroke(cr);
}

namespace {

// The pixels of a cairo ARGB32 surface as 0xAARRGGBB, not premultiplied.
std::vector<uint32_t> unpremultiplied(cairo_surface_t* s) {
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t c = row[x];
      uint32_t a = alpha ? c >> 24 : 0xFF;
      if (a == 0xFF) {
        out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c | 0xFF000000u;
        continue;
      }
      auto un = [a](uint32_t v) { return a == 0 ? 0u : std::min(255u, (v * 255 + a / 2) / a); };
      out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          (a << 24) | (un((c >> 16) & 0xFF) << 16) | (un((c >> 8) & 0xFF) << 8) | un(c & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::vector<uint32_t> Surface::pixels() const { return unpremultiplied(impl_->surface); }

namespace {

// Writes RGBA rows at zlib's fastest level: a screen's picture is mostly flat colour, so the
// file is hardly larger and it is written several times faster than at the default level.
bool write_rgba_png(FILE* f, const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Status Surface::write_png(const std::string& path) const {
  std::vector<uint32_t> px = pixels();
  std::vector<uint8_t> rgba(px.size() * 4);
  for (size_t i = 0; i < px.size(); ++i) {
    rgba[i * 4] = static_cast<uint8_t>(px[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(px[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(px[i]);
    rgba[i * 4 + 3] = static_cast<uint8_t>(px[i] >> 24);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return Status::IoError(path + ": " + std::strerror(errno));
  int32_t w = std::max(1, width_), h = std::max(1, height_);
  bool ok = write_rgba_png(f, rgba, w, h);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::remove(path.c_str());
    return Status::IoError(path + ": the PNG could not be written");
  }
  return Status::Ok();
}

Status compare_png(const std::string& a, const std::string& b, int64_t* differing) {
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  Status result;
  if (cairo_surface_status(sa) != CAIRO_STATUS_SUCCESS) {
    result = Status::IoError(a + ": " + cairo_status_to_string(cairo_surface_status(sa)));
  } else if (cairo_surface_status(sb) != CAIRO_STATUS_SUCCESS) {
    result = Status::IoError(b + ": " + cairo_status_to_string(cairo_surface_status(sb)));
  } else {
    int wa = cairo_image_surface_get_width(sa), ha = cairo_image_surface_get_height(sa);
    int wb = cairo_image_surface_get_width(sb), hb = cairo_image_surface_get_height(sb);
    if (wa != wb || ha != hb) {
      *differing = std::max(static_cast<int64_t>(wa) * ha, static_cast<int64_t>(wb) * hb);
    } else {
      std::vector<uint32_t> pa = unpremultiplied(sa), pb = unpremultiplied(sb);
      int64_t n = 0;
      for (size_t i = 0; i < pa.size(); ++i)
        if (pa[i] != pb[i]) ++n;
      *differing = n;
    }
  }
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return result;
}

}  // namespace korvane::render
