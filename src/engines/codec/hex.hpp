// Hexadecimal text over byte strings: dumps with uppercase digits (optionally delimited),
// frames around runs of control characters, and packing of hex text back into bytes with
// validation. Pure functions; results are owned by the caller; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::codec {

// Appends each byte of in as two uppercase hex digits to *out, delim between bytes.
void hex_dump(std::string_view in, std::string_view delim, std::string* out);

// Copies in, writing every maximal run of control bytes (0-31 and 127) as "<" digits ">".
std::string hex_smart_dump(std::string_view in);

// Drops white space (space, \t, \n, \v, \f, \r), then turns digit pairs into bytes (either
// case accepted), replacing *out. Fails with InvalidArgument when the remaining length is odd
// (checked first) or at the first character that is not a hex digit.
Status hex_pack(std::string_view in, std::string* out);

// Copies in, replacing every "<" one-or-more-hex-digits ">" by the bytes hex_pack makes of the
// digits; fails with hex_pack's length error on a frame of odd length.
Status hex_smart_pack(std::string_view in, std::string* out);

}  // namespace korvane::codec
