// Fuzz harness: archives (database nodes, member objects under tag 7), fed arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_sink.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::fuzz::check_reader(data, size, korvane::orvex::nested::Dialect::kArchive);
  return 0;
}
