/*
 * Makes and hands out typefaces. Named families come from a table with one object per family and
 * style, so equal requests give the same object; a font file gives a new object for each call. The
 * Java constants and static methods go through these same helpers.
 */
#include "platform/typeface.hpp"

#include <array>
#include <filesystem>
#include <fstream>

namespace korvane::platform {
namespace {

// Unusable input falls back instead of failing: a style outside 0..3 becomes normal, and an
// unknown family becomes sans-serif.
std::shared_ptr<Typeface> family_typeface(const std::string& family, int32_t style) {
  static const char* const families[] = {"sans-serif", "serif", "monospace"};
  static std::array<std::array<std::shared_ptr<Typeface>, 4>, 3> made;
  if (style < 0 || style > 3) style = Typeface::kNormal;
  // The search stops at the last index at the latest, so the check after it tells a real match
  // from running out: "serif" stops at 1, while "fantasy" reaches 2, differs from "monospace" and
  // goes back to 0.
  size_t f = 0;
  while (f < 2 && family != families[f]) ++f;
  if (family != families[f]) f = 0;
  auto& slot = made[f][static_cast<size_t>(style)];
  if (!slot) slot = bridge::make<Typeface>(families[f], style);
  return slot;
}

// The first bytes of the font files the platform loads: TrueType, OpenType, TrueType
// collections, WOFF and WOFF2.
bool looks_like_font(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  // A file that cannot be opened or has fewer than four bytes is no font.
  if (!in.read(head, 4)) return false;
  std::string tag(head, 4);
  // The first tag begins with a zero byte, so its length is given; as a C string it would be
  // empty.
  return tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" || tag == "ttcf" || tag == "wOFF" ||
         tag == "wOF2";
}

// Typeface.createFromFile: a typeface of the font at path; a file that is no font gives the
// default typeface; a missing one raises as the platform does, naming the absolute path.
std::shared_ptr<Typeface> create_from_file(const std::string& path) {
  // With an error code these calls report failure without throwing a C++ exception; the path is
  // then used as given.
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) abs = path;
  // A directory is not a regular file either and raises the same exception.
  if (!std::filesystem::is_regular_file(abs, ec)) bridge::throw_java("java.lang.RuntimeException", "Font asset not found " + abs);
  if (!looks_like_font(abs)) return family_typeface("sans-serif", Typeface::kNormal);
  // The absolute path serves as the family name.
  return bridge::make<Typeface>(abs, Typeface::kNormal);
}

}  // namespace

std::shared_ptr<Typeface> Typeface::default_from_style(int32_t style) { return family_typeface("sans-serif", style); }

std::string Typeface::to_string() const {
  static const char* const names[] = {"normal", "bold", "italic", "bold_italic"};
  // The mask keeps the index within the four names. A serif typeface of style 1 reads "serif
  // bold".
  return family_ + " " + names[style_ & 3];
}

namespace {

using bridge::Declare;
using bridge::Value;

const Declare<Typeface> kTypeface("android.graphics.Typeface", [](auto& c) {
  c.constant("NORMAL", Value(Typeface::kNormal));
  c.constant("BOLD", Value(Typeface::kBold));
  c.constant("ITALIC", Value(Typeface::kItalic));
  c.constant("BOLD_ITALIC", Value(Typeface::kBoldItalic));
  // The same object as SANS_SERIF and defaultFromStyle(0), so comparing them by identity holds.
  c.constant("DEFAULT", Value(family_typeface("sans-serif", 0)));
  c.constant("DEFAULT_BOLD", Value(family_typeface("sans-serif", 1)));
  c.constant("SANS_SERIF", Value(family_typeface("sans-serif", 0)));
  c.constant("SERIF", Value(family_typeface("serif", 0)));
  c.constant("MONOSPACE", Value(family_typeface("monospace", 0)));
  c.static_method("defaultFromStyle", [](int32_t style) { return Typeface::default_from_style(style); });
  c.static_method("create", [](std::string family, int32_t style) { return family_typeface(family, style); });
  c.static_method("create", [](std::shared_ptr<Typeface> t, int32_t style) {
    // A null typeface means the default family.
    return family_typeface(t ? t->family() : "sans-serif", style);
  });
  c.static_method("createFromFile", [](std::string path) { return create_from_file(path); });
  c.static_method("createFromFile", [](bridge::Java<"java.io.File", Value> file) {
    // Checked before the conversion to a path, so null raises the Java exception.
    if (file.value.is_null()) bridge::throw_java("java.lang.NullPointerException", "file is null");
    return create_from_file(bridge::Conv<std::string>::from(file.value));
  });
  c.method("getStyle", &Typeface::style);
  // Styles are bits: bold italic is 3 = 1 | 2, so both isBold and isItalic hold for it.
  c.method("isBold", [](Typeface& self) { return (self.style() & Typeface::kBold) != 0; });
  c.method("isItalic", [](Typeface& self) { return (self.style() & Typeface::kItalic) != 0; });
});

}  // namespace
}  // namespace korvane::platform
