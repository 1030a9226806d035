// AVX2 forms of the codec loops. Only these functions are compiled for AVX2 (function target
// attributes), so the rest of the program keeps the baseline instruction set and the kernels
// run only after have_vector_kernels() said yes. Other processors get the stubs at the end.
#include "engines/codec/vector_kernels.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#define KORVANE_AVX2 __attribute__((target("avx2")))

namespace korvane::codec {
namespace {

// 6-bit values to characters of the URL-safe alphabet: the value picks an offset class
// (0-25, 26-51, 52-61, 62, 63) and the class's offset is added.
KORVANE_AVX2 inline __m256i base64_chars(__m256i idx) {
  __m256i cls = _mm256_subs_epu8(idx, _mm256_set1_epi8(51));  // 0 for 0-51, 1..12 above
  __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), idx);
  cls = _mm256_or_si256(cls, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  const __m256i offsets = _mm256_setr_epi8(
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '-' - 62, '_' - 63, 'A', 0, 0,
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '-' - 62, '_' - 63, 'A', 0, 0);
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, cls), idx);
}

}  // namespace

bool have_vector_kernels() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

KORVANE_AVX2 size_t vector_base64_encode(const unsigned char* in, size_t n, char* out) {
  // Per 32-bit lane the shuffle gathers the group's bytes as b1 b0 b2 b1; the masks and
  // multiplies then move the four 6-bit fields into the four bytes, first field lowest.
  const __m256i gather = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  size_t done = 0;
  for (; n - done >= 32; done += 24, out += 32) {
    const auto* p = reinterpret_cast<const __m128i*>(in + done);
    __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(p)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 12)), 1);
    v = _mm256_shuffle_epi8(v, gather);
    __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                    _mm256_set1_epi32(0x04000040));
    __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                    _mm256_set1_epi32(0x01000010));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), base64_chars(_mm256_or_si256(ac, bd)));
  }
  return done;
}

KORVANE_AVX2 size_t vector_base64_decode(const unsigned char* in, size_t n, char* out) {
  const __m256i pick = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  // Validity by nibbles: the high nibble names a kind of character row (bit per kind), the
  // low nibble the kinds of row in which it is not a character of the alphabet. Rows:
  // 1 = 0x2D '-', 2 = 0x30-0x39, 4 = 0x41-0x4F and 0x61-0x6F, 8 = 0x50-0x5A and 0x5F,
  // 16 = 0x70-0x7A, 32 = rows without characters.
  const __m256i kind_of_high = _mm256_setr_epi8(32, 32, 1, 2, 4, 8, 4, 16, 32, 32, 32, 32, 32,
                                                32, 32, 32, 32, 32, 1, 2, 4, 8, 4, 16, 32, 32,
                                                32, 32, 32, 32, 32, 32);
  const __m256i bad_kinds_of_low = _mm256_setr_epi8(37, 33, 33, 33, 33, 33, 33, 33, 33, 33, 35,
                                                    59, 59, 58, 59, 51, 37, 33, 33, 33, 33, 33,
                                                    33, 33, 33, 33, 35, 59, 59, 58, 59, 51);
  // Value offsets by high nibble; '_' takes entry 13 (its nibble 5 with bit 8 added).
  const __m256i offsets = _mm256_setr_epi8(0, 0, 62 - '-', 52 - '0', -'A', -'A', 26 - 'a',
                                           26 - 'a', 0, 0, 0, 0, 0, 63 - '_', 0, 0, 0, 0,
                                           62 - '-', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a',
                                           0, 0, 0, 0, 0, 63 - '_', 0, 0);
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  const __m256i eight = _mm256_set1_epi8(8);
  size_t done = 0;
  for (; n - done >= 48; done += 32, out += 24) {
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(c, 4), low4);
    __m256i lo = _mm256_and_si256(c, low4);
    __m256i bad = _mm256_and_si256(_mm256_shuffle_epi8(kind_of_high, hi),
                                   _mm256_shuffle_epi8(bad_kinds_of_low, lo));
    if (!_mm256_testz_si256(bad, bad)) break;
    __m256i under = _mm256_and_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('_')), eight);
    __m256i v = _mm256_add_epi8(c, _mm256_shuffle_epi8(offsets, _mm256_or_si256(hi, under)));
    // 6-bit fields a b c d become the 24-bit word a<<18 | b<<12 | c<<6 | d per 32-bit lane.
    __m256i ab_cd = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
    __m256i word = _mm256_madd_epi16(ab_cd, _mm256_set1_epi32(0x00011000));
    word = _mm256_shuffle_epi8(word, pick);  // 12 bytes at the start of each half
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(word));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(word, 1));
  }
  return done;
}

KORVANE_AVX2 size_t vector_hex_dump(const unsigned char* in, size_t n, char* out) {
  const __m256i digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A',
                                          'B', 'C', 'D', 'E', 'F', '0', '1', '2', '3', '4', '5',
                                          '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  size_t done = 0;
  for (; n - done >= 32; done += 32, out += 64) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
    __m256i hi = _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), low4));
    __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, low4));
    __m256i first = _mm256_unpacklo_epi8(hi, lo);   // bytes 0-7 | 16-23
    __m256i second = _mm256_unpackhi_epi8(hi, lo);  // bytes 8-15 | 24-31
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_permute2x128_si256(first, second, 0x31));
  }
  return done;
}

KORVANE_AVX2 size_t vector_hex_pack(const unsigned char* in, size_t n, char* out) {
  // Validity by nibbles as for Base64: rows 1 = 0x30-0x39, 2 = 0x41-0x46 and 0x61-0x66,
  // 4 = rows without digits. A digit's value is its low nibble, plus 9 in the letter rows.
  const __m256i kind_of_high = _mm256_setr_epi8(4, 4, 4, 1, 2, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                                4, 4, 4, 1, 2, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4);
  const __m256i bad_kinds_of_low = _mm256_setr_epi8(6, 4, 4, 4, 4, 4, 4, 6, 6, 6, 7, 7, 7, 7, 7,
                                                    7, 6, 4, 4, 4, 4, 4, 4, 6, 6, 6, 7, 7, 7, 7,
                                                    7, 7);
  const __m256i letter_add = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  const __m256i weights = _mm256_set1_epi16(0x0110);  // first digit times 16, second times 1
  size_t done = 0;
  for (; n - done >= 64; done += 64, out += 32) {
    __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
    __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done + 32));
    __m256i hi0 = _mm256_and_si256(_mm256_srli_epi16(c0, 4), low4);
    __m256i hi1 = _mm256_and_si256(_mm256_srli_epi16(c1, 4), low4);
    __m256i lo0 = _mm256_and_si256(c0, low4);
    __m256i lo1 = _mm256_and_si256(c1, low4);
    __m256i bad = _mm256_or_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(kind_of_high, hi0),
                         _mm256_shuffle_epi8(bad_kinds_of_low, lo0)),
        _mm256_and_si256(_mm256_shuffle_epi8(kind_of_high, hi1),
                         _mm256_shuffle_epi8(bad_kinds_of_low, lo1)));
    if (!_mm256_testz_si256(bad, bad)) break;
    __m256i v0 = _mm256_add_epi8(lo0, _mm256_shuffle_epi8(letter_add, hi0));
    __m256i v1 = _mm256_add_epi8(lo1, _mm256_shuffle_epi8(letter_add, hi1));
    __m256i bytes = _mm256_packus_epi16(_mm256_maddubs_epi16(v0, weights),
                                        _mm256_maddubs_epi16(v1, weights));
    bytes = _mm256_permute4x64_epi64(bytes, 0xD8);  // lanes 0 2 1 3 put the halves in order
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  }
  return done;
}

}  // namespace korvane::codec

#else  // no wide kernels on this processor

namespace korvane::codec {

bool have_vector_kernels() { return false; }
size_t vector_base64_encode(const unsigned char*, size_t, char*) { return 0; }
size_t vector_base64_decode(const unsigned char*, size_t, char*) { return 0; }
size_t vector_hex_dump(const unsigned char*, size_t, char*) { return 0; }
size_t vector_hex_pack(const unsigned char*, size_t, char*) { return 0; }

}  // namespace korvane::codec

#endif
