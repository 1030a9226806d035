// pango, cairo and the libraries under them (glib, harfbuzz, fontconfig, freetype, X11...)
// are opened on first use (engines/loader), so that the host's start-up does not map them for
// scripts that neither lay out text nor draw. Inside this namespace the library functions are
// called by their own names; the names below take the place of the global ones and call
// through a table resolved once. Safe to use from any thread.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include "engines/loader/shared_library.hpp"

namespace korvane::render {

// Every pango, cairo and gobject function the drawing code calls.
#define KORVANE_PANGOCAIRO_FUNCTIONS(X) \
  X(cairo_arc) \
  X(cairo_clip) \
  X(cairo_close_path) \
  X(cairo_create) \
  X(cairo_destroy) \
  X(cairo_fill) \
  X(cairo_font_options_create) \
  X(cairo_font_options_set_antialias) \
  X(cairo_font_options_set_hint_metrics) \
  X(cairo_font_options_set_hint_style) \
  X(cairo_get_source) \
  X(cairo_image_surface_create) \
  X(cairo_image_surface_create_from_png) \
  X(cairo_image_surface_get_data) \
  X(cairo_image_surface_get_format) \
  X(cairo_image_surface_get_height) \
  X(cairo_image_surface_get_stride) \
  X(cairo_image_surface_get_width) \
  X(cairo_move_to) \
  X(cairo_new_sub_path) \
  X(cairo_paint_with_alpha) \
  X(cairo_pattern_add_color_stop_rgba) \
  X(cairo_pattern_create_linear) \
  X(cairo_pattern_destroy) \
  X(cairo_pattern_set_extend) \
  X(cairo_pattern_set_filter) \
  X(cairo_rectangle) \
  X(cairo_restore) \
  X(cairo_save) \
  X(cairo_scale) \
  X(cairo_set_line_width) \
  X(cairo_set_source) \
  X(cairo_set_source_rgba) \
  X(cairo_set_source_surface) \
  X(cairo_status_to_string) \
  X(cairo_stroke) \
  X(cairo_surface_destroy) \
  X(cairo_surface_flush) \
  X(cairo_surface_mark_dirty) \
  X(cairo_surface_status) \
  X(cairo_translate) \
  X(g_list_free_full) \
  X(g_object_ref) \
  X(g_object_unref) \
  X(pango_attr_font_desc_new) \
  X(pango_attr_list_insert) \
  X(pango_attr_list_new) \
  X(pango_attr_list_unref) \
  X(pango_cairo_context_set_font_options) \
  X(pango_cairo_create_layout) \
  X(pango_cairo_font_map_get_default) \
  X(pango_cairo_show_layout) \
  X(pango_context_get_round_glyph_positions) \
  X(pango_font_description_free) \
  X(pango_font_description_new) \
  X(pango_font_description_set_absolute_size) \
  X(pango_font_description_set_family) \
  X(pango_font_description_set_style) \
  X(pango_font_description_set_weight) \
  X(pango_font_map_create_context) \
  X(pango_glyph_string_get_width) \
  X(pango_glyph_string_new) \
  X(pango_item_free) \
  X(pango_itemize) \
  X(pango_layout_context_changed) \
  X(pango_layout_get_context) \
  X(pango_layout_get_extents) \
  X(pango_layout_get_iter) \
  X(pango_layout_get_line_count) \
  X(pango_layout_get_line_readonly) \
  X(pango_layout_get_width) \
  X(pango_layout_iter_free) \
  X(pango_layout_iter_get_line_yrange) \
  X(pango_layout_iter_next_line) \
  X(pango_layout_line_get_extents) \
  X(pango_layout_new) \
  X(pango_layout_set_alignment) \
  X(pango_layout_set_ellipsize) \
  X(pango_layout_set_font_description) \
  X(pango_layout_set_height) \
  X(pango_layout_set_text) \
  X(pango_layout_set_width) \
  X(pango_layout_set_wrap) \
  X(pango_shape_with_flags)

struct PangoCairo {
#define KORVANE_PANGOCAIRO_POINTER(f) decltype(&::f) f = nullptr;
  KORVANE_PANGOCAIRO_FUNCTIONS(KORVANE_PANGOCAIRO_POINTER)
#undef KORVANE_PANGOCAIRO_POINTER
};

// The functions, loaded on the first call. Without the libraries the program ends there, with
// a message naming what is missing, as it would have at start-up had they been linked.
const PangoCairo& pangocairo();

#define KORVANE_PANGOCAIRO_FORWARD(f) \
  inline constexpr loader::Forward<&pangocairo, &PangoCairo::f> f{};
KORVANE_PANGOCAIRO_FUNCTIONS(KORVANE_PANGOCAIRO_FORWARD)
#undef KORVANE_PANGOCAIRO_FORWARD

}  // namespace korvane::render
