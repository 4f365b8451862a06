#include "shell/assets.hpp"

#include <brotli/decode.h>

namespace shell {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  for (const Asset& asset : entries) {
    if (asset.key != key) continue;
    // Decoded on every lookup: nothing is cached.
    std::vector<std::uint8_t> out;
    out.reserve(asset.stored.size());
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    const std::uint8_t* next_in = asset.stored.data();
    std::size_t available_in = asset.stored.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::uint8_t chunk[4096];
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      std::uint8_t* next_out = chunk;
      std::size_t available_out = sizeof chunk;
      result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.insert(out.end(), chunk, next_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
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
