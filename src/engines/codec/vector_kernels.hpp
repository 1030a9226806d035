// Wide kernels for the codec loops, used when the processor has them (AVX2 on x86-64, checked
// once at run time). Each kernel handles a prefix of its input in whole blocks and returns
// how much it consumed; the caller finishes the rest with the portable code. Stateless.
#pragma once

#include <cstddef>

namespace korvane::codec {

// True when the kernels below may be called on this machine.
bool have_vector_kernels();

// Base64-encodes whole 24-byte blocks while at least 32 input bytes remain (each load reads
// ahead); writes 32 characters per block. Returns the bytes consumed.
size_t vector_base64_encode(const unsigned char* in, size_t n, char* out);

// Decodes whole 32-character blocks made only of alphabet characters while at least 48
// characters remain (each store writes ahead); stops before the first block holding
// anything else. Writes 24 bytes per block. Returns the characters consumed.
size_t vector_base64_decode(const unsigned char* in, size_t n, char* out);

// Writes two uppercase hex digits per byte for whole 32-byte blocks. Returns bytes consumed.
size_t vector_hex_dump(const unsigned char* in, size_t n, char* out);

// Packs whole 64-digit blocks into 32 bytes each; returns the digits consumed, stopping
// before the first block that holds a character other than a hex digit.
size_t vector_hex_pack(const unsigned char* in, size_t n, char* out);

}  // namespace korvane::codec
