#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace shell {
namespace {

struct BrotliDecoderFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using BrotliDecoderPtr = std::unique_ptr<BrotliDecoderState, BrotliDecoderFree>;

// One whole Brotli stream (RFC 7932); a truncated stream, or bytes after its end, do not decode.
std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stored) {
  BrotliDecoderPtr state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::uint8_t chunk[4096];
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
  }
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  for (const Asset& asset : entries) {
    // Decoded on every lookup: nothing is cached.
    if (asset.key == key) return decode(asset.stored);
  }
  return std::nullopt;
}

std::vector<PolicyHash> AssetTable::csp_hashes(std::string_view page_key) const {
  std::vector<PolicyHash> hashes(global_policy_hashes.begin(), global_policy_hashes.end());
  for (const PagePolicyHashes& page : page_policy_hashes) {
    if (page.key == page_key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace shell
