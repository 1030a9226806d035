// Codec engine throughput on 1 MB of random bytes, next to a plain copy of the same bytes
// made in the same run. Bytes/s are counted on the raw side (the bytes encoded or produced).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "engines/codec/base64.hpp"
#include "engines/codec/hex.hpp"

namespace {

constexpr size_t kSize = 1 << 20;

// The static local is filled on the first call only, so its cost stays out of later cases. The
// fixed seed 42 gives every run and every case the same bytes; each byte is the low 8 bits of one
// 64-bit draw.
const std::string& random_bytes() {
  static const std::string data = [] {
    std::string s(kSize, '\0');
    std::mt19937_64 rng(42);
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  }();
  return data;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& in = random_bytes();
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    // Both barriers are needed: the pointer escapes and memory counts as read, so the optimizer
    // can't drop a copy whose result nobody uses.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string& in = random_bytes();
  // base64_encode gets only a raw pointer here, so the buffer must already have the full encoded
  // size. Allocating it once keeps that cost out of the loop.
  std::string out(korvane::codec::base64_encoded_size(in.size()), '\0');
  for (auto _ : state) {
    korvane::codec::base64_encode(in, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Base64Decode(benchmark::State& state) {
  const std::string& raw = random_bytes();
  // The input is encoded before the loop, so only decoding is timed.
  std::string in = korvane::codec::base64_encode(raw);
  std::string out;
  for (auto _ : state) {
    korvane::Status st = korvane::codec::base64_decode(in, &out);
    benchmark::DoNotOptimize(out.data());
    if (!st.ok()) state.SkipWithError(st.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}

void BM_HexDump(benchmark::State& state) {
  const std::string& in = random_bytes();
  std::string out;
  for (auto _ : state) {
    // Each pass starts from an empty string, while the capacity from the pass before is normally
    // kept.
    out.clear();
    korvane::codec::hex_dump(in, {}, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_HexPack(benchmark::State& state) {
  const std::string& raw = random_bytes();
  std::string in;
  // The text to pack is a dump with the same default options as BM_HexDump, made outside the timed
  // loop.
  korvane::codec::hex_dump(raw, {}, &in);
  std::string out;
  for (auto _ : state) {
    korvane::Status st = korvane::codec::hex_pack(in, &out);
    benchmark::DoNotOptimize(out.data());
    if (!st.ok()) state.SkipWithError(st.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Base64Encode);
BENCHMARK(BM_Base64Decode);
BENCHMARK(BM_HexDump);
BENCHMARK(BM_HexPack);
BENCHMARK_MAIN();
