/*
 * Turns script values into the text that Java would show, and raises the cast failure used by the
 * typed declarations in the header.
 */
#include "bridge/declare.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvane::bridge {

// Java's Double.toString for the common range: "3.5", "1.0", "1.0E10".
std::string java_double_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  // Finds the shortest digits that read back as the same double; 17 are enough for every one. For
  // 3.5, one digit gives 4 and fails, two give 3.5.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  std::string s = buf;
  double a = std::fabs(d);
  if (a >= 1e-3 && a < 1e7) {
    // %g may choose an exponent here: 100 comes out as 1e+02. It is printed again in full, loses
    // its trailing zeros and ends as 100.0.
    if (s.find('e') != std::string::npos) {
      std::snprintf(buf, sizeof buf, "%.17f", d);
      s = buf;
      while (s.back() == '0') s.pop_back();
    }
    if (s.find('.') == std::string::npos) s += ".0";
    if (s.back() == '.') s += "0";
    return s;
  }
  size_t e = s.find('e');
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  int exp = e == std::string::npos ? 0 : std::atoi(s.c_str() + e + 1);
  // 12345678 arrives without an exponent; reprinting gives mantissa 1.2345678 and exponent 7, so
  // 1.2345678E7.
  if (e == std::string::npos) {  // large integral value printed in full by %g
    std::snprintf(buf, sizeof buf, "%.16e", d);
    std::string t = buf;
    size_t te = t.find('e');
    mant = t.substr(0, te);
    exp = std::atoi(t.c_str() + te + 1);
    while (mant.back() == '0') mant.pop_back();
  }
  if (mant.find('.') == std::string::npos) mant += ".0";
  if (mant.back() == '.') mant += "0";
  return mant + "E" + std::to_string(exp);
}

// Null becomes an empty string, so the receiving C++ function cannot tell the two apart.
std::string Conv<std::string>::from(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kString: return v.as_string();
    case Value::Kind::kObject: return v.as_object()->to_string();
    case Value::Kind::kNull: return std::string();
    case Value::Kind::kBoolean: return v.as_bool() ? "true" : "false";
    case Value::Kind::kInteger: return std::to_string(v.as_integer());
    case Value::Kind::kReal: return java_double_text(v.as_real());
  }
  return std::string();
}

// A null reference, or an object with no class set, is reported as java.lang.Object.
void throw_class_cast(const Ref& obj, const char* wanted) {
  std::string have = obj && obj->java_class() ? obj->java_class()->name() : "java.lang.Object";
  throw_java("java.lang.ClassCastException", have + " cannot be cast to " + wanted);
}

}  // namespace korvane::bridge
