// The application's embedded assets, reached through the asset interface: exact-key lookup that
// decodes the stored (Brotli) bytes on every call, listing in stored order, and the
// content-security-policy hashes of a page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell {

struct PolicyHash {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  // "'sha256-<base64>'", the hash-source form of a content-security policy.
  std::string_view source;
};

struct Asset {
  std::string_view key;  // "/index.html"
  std::span<const std::uint8_t> stored;
};

struct PagePolicyHashes {
  std::string_view key;
  std::span<const PolicyHash> hashes;
};

// Constant data only: the table owns no memory.
struct AssetTable {
  std::span<const Asset> entries;
  std::span<const PolicyHash> global_policy_hashes;
  std::span<const PagePolicyHashes> page_policy_hashes;

  // The decoded bytes of the asset, or nothing when the key is absent or the bytes don't decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const Asset> iter() const { return entries; }
  // The global hashes in order, then the page's own.
  std::vector<PolicyHash> csp_hashes(std::string_view page_key) const;
};

}  // namespace shell
