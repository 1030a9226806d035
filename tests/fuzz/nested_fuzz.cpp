// Fuzz harness: the nested encoding of record values, fed arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_sink.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::fuzz::check_reader(data, size, korvane::orvex::nested::Dialect::kValue);
  return 0;
}
