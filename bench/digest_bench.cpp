// Digest speed on memory buffers, in bytes per second: the MD5 compression alone on whole
// blocks, and the hash class's HashBytes with its padding and final block, the way
// "openssl speed -evp md5" digests each buffer. MD4 for scale.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "HashMessageDigest.h"
#include "MdCompress.h"

namespace {

using tressik::TBytes;

TBytes Filler(int64_t size) {
  TBytes bytes(static_cast<std::size_t>(size));
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

void Md5Compress(benchmark::State& state) {
  const TBytes data = Filler(state.range(0));
  tressik::T4x4LongWordRecord words = tressik::kMdInitialState;
  for (auto _ : state) {
    tressik::Md5Compress(words, data.data(), data.size() / tressik::kMdBlockSize);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

template <class Hash>
void HashBytes(benchmark::State& state) {
  const TBytes data = Filler(state.range(0));
  Hash hash;
  for (auto _ : state) benchmark::DoNotOptimize(hash.HashBytes(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Md4Compress(benchmark::State& state) {
  const TBytes data = Filler(state.range(0));
  tressik::T4x4LongWordRecord words = tressik::kMdInitialState;
  for (auto _ : state) {
    tressik::Md4Compress(words, data.data(), data.size() / tressik::kMdBlockSize);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(Md5Compress)->Arg(64)->Arg(1 << 10)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(HashBytes<tressik::THashMessageDigest5>)
    ->Name("Md5HashBytes")
    ->Arg(64)
    ->Arg(1 << 10)
    ->Arg(16 << 10)
    ->Arg(1 << 20);
BENCHMARK(Md4Compress)->Arg(16 << 10);

BENCHMARK_MAIN();
