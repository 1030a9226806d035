// Base64 over byte strings in the URL-safe alphabet ('-' for 62, '_' for 63), written with '='
// padding and no line breaks, read back by a tolerant decoder (padding optional). Pure
// functions; results are owned by the caller; safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::codec {

// Length of the encoding of n bytes: 4 characters per started group of 3 bytes.
constexpr size_t base64_encoded_size(size_t n) { return (n + 2) / 3 * 4; }

// Writes exactly base64_encoded_size(in.size()) characters to out.
void base64_encode(std::string_view in, char* out);
std::string base64_encode(std::string_view in);

// Decodes groups of four characters taken from the start as they are (nothing is skipped).
// In a group, a character outside the alphabet ('=' included) or a position past the end of
// the input counts as missing: the first two must be present, the third gives a second byte,
// the fourth a third byte. Replaces *out with the bytes; on a missing first or second
// character returns InvalidArgument naming the character and its 1-based position.
Status base64_decode(std::string_view in, std::string* out);

}  // namespace korvane::codec
