// MD5 over lanes, in bytes per second of message: every built variant of every kernel the
// processor has (interleavings, transposed or gathered message words), and the lanes'
// bookkeeping around the default kernels, on 16 KiB per lane; beside them the scalar
// class's own compression and HashBytes on one 16 KiB buffer, measured in the same run.
// Buffers exactly 16 KiB apart are measured against staggered ones. Last, whole sets of
// messages (many small ones; a mix of sizes) through the lanes as a digesting thread
// feeds them, beside the class digesting them one by one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HashMessageDigest.h"
#include "Md5LaneBuffers.h"
#include "Md5LaneKernels.h"
#include "Md5Lanes.h"
#include "MdCompress.h"

namespace {

using namespace tressik;

constexpr std::size_t kPiece = 16 * 1024;

void Fill(uint8_t* bytes, std::size_t size, uint32_t seed) {
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(seed >> 24);
  }
}

TMd5LaneBuffers FilledBuffers(std::size_t lanes, std::size_t stagger) {
  TMd5LaneBuffers buffers(lanes, kPiece, stagger);
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    Fill(buffers.Piece(lane), kPiece, static_cast<uint32_t>(lane + 1));
  }
  return buffers;
}

void ClassCompress(benchmark::State& state) {
  std::vector<uint8_t> data(kPiece);
  Fill(data.data(), data.size(), 7);
  T4x4LongWordRecord words = kMdInitialState;
  for (auto _ : state) {
    Md5Compress(words, data.data(), kPiece / kMdBlockSize);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece));
}

void ClassHashBytes(benchmark::State& state) {
  TBytes data(kPiece);
  Fill(data.data(), data.size(), 7);
  THashMessageDigest5 hash;
  for (auto _ : state) benchmark::DoNotOptimize(hash.HashBytes(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece));
}

void Kernel(benchmark::State& state, const md5lanes::TLaneKernelVariant* variant,
            std::size_t stagger) {
  const TMd5LaneBuffers buffers = FilledBuffers(variant->lanes, stagger);
  const uint8_t* blocks[md5lanes::kMaxLanes] = {};
  for (std::size_t lane = 0; lane < variant->lanes; ++lane) blocks[lane] = buffers.Piece(lane);
  alignas(64) md5lanes::TStateRows rows = {};
  const uint32_t active = variant->lanes == 32 ? ~0u : (1u << variant->lanes) - 1;
  for (auto _ : state) {
    variant->compress(rows, blocks, active, kPiece / md5lanes::kBlockSize);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece * variant->lanes));
}

// One 16 KiB piece per lane per round, through Update and Compress, the way a digesting
// thread hands over what it read; each message ends and a new one starts every 64 pieces.
void Lanes(benchmark::State& state, TMd5Kernel kernel) {
  TMd5Lanes lanes(kernel);
  const TMd5LaneBuffers buffers = FilledBuffers(lanes.LaneCount(), 64);
  for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) lanes.Start(lane);
  int round = 0;
  for (auto _ : state) {
    for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
      lanes.Update(lane, buffers.Piece(lane), kPiece);
    }
    lanes.CompressAll();
    if (++round % 64 == 0) {
      for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) lanes.Finish(lane);
      lanes.CompressAll();
      for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
        benchmark::DoNotOptimize(lanes.Digest(lane));
        lanes.Start(lane);
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPiece * lanes.LaneCount()));
}

// Message lengths for a set of files: all of one size, or log-uniform between 1 KiB and
// 4 MiB (the mix of a backup folder), 64 MiB in all.
std::vector<std::size_t> SetLengths(std::size_t fixed) {
  std::vector<std::size_t> lengths;
  uint32_t seed = 99;
  for (std::size_t total = 0; total < (64u << 20);) {
    std::size_t length = fixed;
    if (fixed == 0) {
      seed = seed * 1664525u + 1013904223u;
      length = static_cast<std::size_t>(1024.0 * std::pow(4096.0, (seed >> 8) / 16777216.0));
    }
    lengths.push_back(length);
    total += length;
  }
  return lengths;
}

// A digesting thread's work on memory: each lane takes the next file in order, its pieces
// copied into the lane's buffer (as a read would), finished and replaced when it ends. The
// source is one buffer that every file starts at, so the copies come from the cache.
void LanesOverSet(benchmark::State& state, TMd5Kernel kernel, std::size_t fixed) {
  const std::vector<std::size_t> lengths = SetLengths(fixed);
  std::vector<uint8_t> source(4u << 20);
  Fill(source.data(), source.size(), 3);
  TMd5Lanes lanes(kernel);
  const TMd5LaneBuffers buffers(lanes.LaneCount());
  std::vector<std::size_t> file(lanes.LaneCount()), offset(lanes.LaneCount());
  int64_t bytes = 0;
  for (auto _ : state) {
    std::size_t next = 0, busy = 0;
    auto take = [&](std::size_t lane) {
      if (next == lengths.size()) return lanes.Abandon(lane);
      file[lane] = next++;
      offset[lane] = 0;
      ++busy;
      lanes.Start(lane);
    };
    for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) take(lane);
    while (busy != 0) {
      for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
        if (lanes.State(lane) != TMd5Lanes::TLaneState::Open || lanes.Waiting(lane)) continue;
        const std::size_t rest = lengths[file[lane]] - offset[lane];
        if (rest == 0) {
          lanes.Finish(lane);
          continue;
        }
        const std::size_t size = std::min(rest, buffers.PieceSize());
        std::memcpy(buffers.Piece(lane), source.data() + offset[lane], size);
        lanes.Update(lane, buffers.Piece(lane), size);
        offset[lane] += size;
      }
      lanes.Compress();
      for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
        if (lanes.State(lane) != TMd5Lanes::TLaneState::Done) continue;
        benchmark::DoNotOptimize(lanes.Digest(lane));
        --busy;
        take(lane);
      }
    }
    for (const std::size_t length : lengths) bytes += static_cast<int64_t>(length);
  }
  state.SetBytesProcessed(bytes);
}

// The same set through the scalar class, one file after another.
void ClassOverSet(benchmark::State& state, std::size_t fixed) {
  const std::vector<std::size_t> lengths = SetLengths(fixed);
  TBytes source(4u << 20);
  Fill(source.data(), source.size(), 3);
  THashMessageDigest5 hash;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::size_t length : lengths) {
      const TBytes message(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length));
      benchmark::DoNotOptimize(hash.HashBytes(message));
      bytes += static_cast<int64_t>(length);
    }
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Md5Compress (scalar class)/16384", ClassCompress);
  benchmark::RegisterBenchmark("Md5HashBytes (scalar class)/16384", ClassHashBytes);
  for (const auto& variant : md5lanes::LaneKernelVariants()) {
    if (!Md5KernelAvailable(variant.kernel)) continue;
    const std::string name =
        "Kernel " + std::string(variant.name) + " (" + std::to_string(variant.lanes) + " lanes)";
    benchmark::RegisterBenchmark((name + "/16384").c_str(), Kernel, &variant, 64);
    if (&variant == &md5lanes::DefaultLaneKernel(variant.kernel)) {
      benchmark::RegisterBenchmark((name + ", buffers exactly 16 KiB apart/16384").c_str(), Kernel,
                                   &variant, 0);
    }
  }
  for (const TMd5Kernel kernel : {TMd5Kernel::Scalar, TMd5Kernel::Avx2, TMd5Kernel::Avx512}) {
    if (!Md5KernelAvailable(kernel)) continue;
    benchmark::RegisterBenchmark(
        ("TMd5Lanes " + std::string(Md5KernelName(kernel)) + "/16384").c_str(), Lanes, kernel);
  }
  const struct {
    const char* name;
    std::size_t fixed;
  } kSets[] = {{"1 KiB files", 1024}, {"1 KiB to 4 MiB files", 0}};
  for (const auto& set : kSets) {
    benchmark::RegisterBenchmark(("Set of " + std::string(set.name) + ", scalar class").c_str(),
                                 ClassOverSet, set.fixed)
        ->Unit(benchmark::kMillisecond);
    for (const TMd5Kernel kernel : {TMd5Kernel::Scalar, TMd5Kernel::Avx2, TMd5Kernel::Avx512}) {
      if (!Md5KernelAvailable(kernel)) continue;
      benchmark::RegisterBenchmark(
          ("Set of " + std::string(set.name) + ", TMd5Lanes " + std::string(Md5KernelName(kernel)))
              .c_str(),
          LanesOverSet, kernel, set.fixed)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
