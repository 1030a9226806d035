// android.webkit.MimeTypeMap: Android's table of file extensions and MIME types. An
// extension maps to one type; a type maps back to its first extension in the table.
#include <cctype>
#include <string>
#include <string_view>

#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

// Answers lookups between file extensions and MIME types from one constant table, in both
// directions, by scans that stop at the first matching row. Row order therefore carries meaning
// wherever several rows share a type. A key is lowercased before the scan, and a miss gives a null
// Value, which the two "has" methods turn into false. Taking the extension out of a URL is a
// separate text step that never looks at the table; a caller passes its result on to the lookup.
// The declaration at the end binds these functions to their Java names.
struct MimeRow {
  const char* extension;
  const char* type;
};

// The preferred extension of a type comes first.
constexpr MimeRow kMimeTable[] = {
    {"apk", "application/vnd.android.package-archive"},
    {"bin", "application/octet-stream"},
    {"ogx", "application/ogg"},
    {"pdf", "application/pdf"},
    {"rtf", "application/rtf"},
    {"epub", "application/epub+zip"},
    {"json", "application/json"},
    {"js", "application/javascript"},
    {"jar", "application/java-archive"},
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"xls", "application/vnd.ms-excel"},
    {"xlt", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"kml", "application/vnd.google-earth.kml+xml"},
    {"kmz", "application/vnd.google-earth.kmz"},
    {"xhtml", "application/xhtml+xml"},
    {"xht", "application/xhtml+xml"},
    {"rss", "application/rss+xml"},
    {"atom", "application/atom+xml"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tgz", "application/x-gtar-compressed"},
    {"tar", "application/x-tar"},
    {"gtar", "application/x-gtar"},
    {"7z", "application/x-7z-compressed"},
    {"rar", "application/rar"},
    {"bz2", "application/x-bzip2"},
    {"xz", "application/x-xz"},
    {"deb", "application/x-debian-package"},
    {"iso", "application/x-iso9660-image"},
    {"swf", "application/x-shockwave-flash"},
    {"torrent", "application/x-bittorrent"},
    {"crt", "application/x-x509-ca-cert"},
    {"der", "application/x-x509-ca-cert"},
    {"p12", "application/x-pkcs12"},
    {"pfx", "application/x-pkcs12"},
    {"sh", "application/x-sh"},
    {"tex", "application/x-tex"},
    {"ttf", "application/x-font-ttf"},
    {"otf", "font/otf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"srt", "application/x-subrip"},
    {"aac", "audio/aac"},
    {"amr", "audio/amr"},
    {"awb", "audio/amr-wb"},
    {"flac", "audio/flac"},
    {"imy", "audio/imelody"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"kar", "audio/midi"},
    {"xmf", "audio/midi"},
    {"mp3", "audio/mpeg"},
    {"mpga", "audio/mpeg"},
    {"mpega", "audio/mpeg"},
    {"m4a", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"m3u", "audio/x-mpegurl"},
    {"wma", "audio/x-ms-wma"},
    {"wav", "audio/x-wav"},
    {"ra", "audio/x-pn-realaudio"},
    {"rm", "audio/x-pn-realaudio"},
    {"bmp", "image/bmp"},
    {"gif", "image/gif"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"ico", "image/x-icon"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml"},
    {"tiff", "image/tiff"},
    {"tif", "image/tiff"},
    {"webp", "image/webp"},
    {"wbmp", "image/vnd.wap.wbmp"},
    {"dng", "image/x-adobe-dng"},
    {"psd", "image/vnd.adobe.photoshop"},
    {"ics", "text/calendar"},
    {"icz", "text/calendar"},
    {"csv", "text/comma-separated-values"},
    {"css", "text/css"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"shtml", "text/html"},
    {"md", "text/markdown"},
    {"txt", "text/plain"},
    {"asc", "text/plain"},
    {"text", "text/plain"},
    {"diff", "text/plain"},
    {"po", "text/plain"},
    {"rtx", "text/richtext"},
    {"tsv", "text/tab-separated-values"},
    {"xml", "text/xml"},
    {"h++", "text/x-c++hdr"},
    {"hpp", "text/x-c++hdr"},
    {"hh", "text/x-c++hdr"},
    {"hxx", "text/x-c++hdr"},
    {"c++", "text/x-c++src"},
    {"cpp", "text/x-c++src"},
    {"cc", "text/x-c++src"},
    {"cxx", "text/x-c++src"},
    {"h", "text/x-chdr"},
    {"c", "text/x-csrc"},
    {"java", "text/x-java"},
    {"py", "text/x-python"},
    {"vcs", "text/x-vcalendar"},
    {"vcf", "text/x-vcard"},
    {"jad", "text/vnd.sun.j2me.app-descriptor"},
    {"3gp", "video/3gpp"},
    {"3gpp", "video/3gpp"},
    {"3g2", "video/3gpp2"},
    {"avi", "video/avi"},
    {"dl", "video/dl"},
    {"dv", "video/dv"},
    {"fli", "video/fli"},
    {"m4v", "video/mp4"},
    {"mp4", "video/mp4"},
    {"ts", "video/mp2ts"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"mpe", "video/mpeg"},
    {"ogv", "video/ogg"},
    {"mov", "video/quicktime"},
    {"qt", "video/quicktime"},
    {"webm", "video/webm"},
    {"mkv", "video/x-matroska"},
    {"flv", "video/x-flv"},
    {"wmv", "video/x-ms-wmv"},
    {"asf", "video/x-ms-asf"},
    {"wvx", "video/x-ms-wvx"},
};

// Works on a copy, one byte at a time. The cast to unsigned char is needed because std::tolower is
// undefined for a negative value other than EOF, which a plain char above 0x7f can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Rows hold lower-case extensions without a dot, so "JPG" is folded to "jpg" and finds image/jpeg,
// while ".jpg" matches no row. A new row must keep to that form or it can't be found.
Value type_of(const std::string& ext) {
  std::string e = lower(ext);
  for (const MimeRow& r : kMimeTable)
    if (e == r.extension) return Value(r.type);
  // Reached for an unknown or empty extension; hasExtension relies on this being null.
  return Value();
}

// The first row of a type wins, so a round trip may change the extension: "m4a" gives audio/mpeg,
// which gives back "mp3". The whole text is compared, so a type with parameters, such as
// "text/html; charset=utf-8", finds no row.
Value extension_of(const std::string& type) {
  std::string t = lower(type);
  for (const MimeRow& r : kMimeTable)
    if (t == r.type) return Value(r.extension);
  return Value();
}

// Letters, digits and a few signs pass. The percent sign lets escaped names through, as in
// "my%20file.pdf"; a plain space or a plus sign does not pass, so "a.h++" yields no extension from
// a URL.
bool url_file_char(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) || std::string_view("_.-()%").find(ch) != std::string_view::npos;
}

// MimeTypeMap.getFileExtensionFromUrl: the text after the last '.' of the URL's last path
// segment (fragment and query cut), "" when that segment holds other characters.
std::string extension_from_url(std::string url) {
  // The fragment goes first because it may itself hold a question mark: "a.pdf?x#b?c" becomes
  // "a.pdf?x" here and "a.pdf" on the next line. A '#' at index 0 is kept, and "#a.txt" then fails
  // the character test.
  if (size_t hash = url.rfind('#'); hash != std::string::npos && hash > 0) url.resize(hash);
  // Must run before the search for the slash, since a query can hold one: "/a.pdf?p=/b.txt" would
  // otherwise give "txt" instead of "pdf".
  if (size_t q = url.rfind('?'); q != std::string::npos && q > 0) url.resize(q);
  size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // A URL ending in a slash has no file name and so no extension.
  if (name.empty()) return "";
  // One character outside the set rejects the whole name, even when it stands before the dot.
  for (char ch : name)
    if (!url_file_char(ch)) return "";
  // Only the text after the last dot counts, so "a.tar.gz" gives "gz". A trailing dot gives "", as
  // substr accepts a start equal to the length. The case is kept, so "A.PDF" gives "PDF", which
  // type_of folds later.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// Has no fields: the instance methods take it as their receiver and never read it, because the
// table is a constant shared by all.
class MimeTypeMap : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.webkit.MimeTypeMap";
};

const bridge::Declare<MimeTypeMap> kMimeTypeMap("android.webkit.MimeTypeMap", [](auto& c) {
  c.static_method("getSingleton", [] {
    // A local static is built on the first call, and C++ makes that initialisation happen once
    // even with several threads. Each later call returns the same object.
    static const std::shared_ptr<MimeTypeMap> map = bridge::make<MimeTypeMap>();
    return map;
  });
  // Gives an empty string when there is no extension, unlike the two lookups below, which give
  // null on a miss.
  c.static_method("getFileExtensionFromUrl", [](std::string url) { return extension_from_url(url); });
  c.method("getMimeTypeFromExtension", [](MimeTypeMap&, std::string ext) { return type_of(ext); });
  c.method("getExtensionFromMimeType", [](MimeTypeMap&, std::string type) { return extension_of(type); });
  // Runs the full lookup, so it agrees with getMimeTypeFromExtension on each input, including the
  // case folding.
  c.method("hasExtension", [](MimeTypeMap&, std::string ext) { return !type_of(ext).is_null(); });
  c.method("hasMimeType", [](MimeTypeMap&, std::string type) { return !extension_of(type).is_null(); });
});

}  // namespace
}  // namespace korvane::platform
