// The start page and window icon embedded at build time, read through the asset interface.
#include <glib.h>
#include <png.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.hpp"
#include "shell/context.hpp"
#include "ziru/context.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The stream header and the first meta-block header of a Brotli stream (RFC 7932, sections 9.1
// and 9.2), read bit by bit from the least significant end of each byte.
struct StreamHeader {
  int window_bits = 0;
  bool is_last = false;
  bool is_last_empty = false;
  std::size_t meta_block_length = 0;
};

std::optional<StreamHeader> read_header(std::span<const std::uint8_t> stream) {
  std::size_t position = 0;
  auto read = [&](int count) -> std::optional<std::uint32_t> {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++position) {
      if (position / 8 >= stream.size()) return std::nullopt;
      value |= std::uint32_t((stream[position / 8] >> (position % 8)) & 1) << i;
    }
    return value;
  };
  StreamHeader header;
  auto wbits_flag = read(1);
  if (!wbits_flag) return std::nullopt;
  if (*wbits_flag == 0) {
    header.window_bits = 16;
  } else {
    auto code = read(3);
    if (!code) return std::nullopt;
    if (*code != 0) {
      header.window_bits = 17 + int(*code);
    } else {
      auto small = read(3);
      if (!small || *small == 1) return std::nullopt;  // 1 marks the large-window extension
      header.window_bits = *small == 0 ? 17 : 8 + int(*small);
    }
  }
  auto is_last = read(1);
  if (!is_last) return std::nullopt;
  header.is_last = *is_last;
  if (header.is_last) {
    auto is_last_empty = read(1);
    if (!is_last_empty) return std::nullopt;
    header.is_last_empty = *is_last_empty;
    if (header.is_last_empty) return header;
  }
  auto nibbles = read(2);
  if (!nibbles || *nibbles == 3) return std::nullopt;  // 3 starts a metadata block
  auto length_minus_one = read(4 * (4 + int(*nibbles)));
  if (!length_minus_one) return std::nullopt;
  header.meta_block_length = std::size_t(*length_minus_one) + 1;
  return header;
}

std::string sha256_hash_source(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<GChecksum, void (*)(GChecksum*)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                            g_checksum_free);
  g_checksum_update(checksum.get(), bytes.data(), gssize(bytes.size()));
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &digest_size);
  std::unique_ptr<gchar, void (*)(gpointer)> base64(g_base64_encode(digest, digest_size), g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

constexpr std::string_view kStoredOrder[] = {"/assets/javascript.svg", "/styles.css", "/index.html",
                                             "/main.js", "/assets/shell.svg"};

TEST(EmbeddedAssets, LookupYieldsTheDecodedStartPage) {
  const shell::AssetTable assets = ziru::embedded_assets();
  std::optional<std::vector<std::uint8_t>> page = assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  const std::string html = text_of(*page);
  EXPECT_THAT(html, StartsWith("<!doctype html>"));
  EXPECT_THAT(html, HasSubstr(R"(<script type="module" src="/main.js" defer></script>)"));
  EXPECT_THAT(html, HasSubstr(R"(href="/styles.css")"));
  EXPECT_THAT(html, HasSubstr(R"(src="/assets/shell.svg")"));
  EXPECT_THAT(html, HasSubstr(R"(src="/assets/javascript.svg")"));
  EXPECT_THAT(html, HasSubstr("window shell"));
}

TEST(EmbeddedAssets, OnlyExactKeysAreFound) {
  const shell::AssetTable assets = ziru::embedded_assets();
  for (std::string_view key :
       {"index.html", "", "/", "/INDEX.HTML", "/index.html ", "//index.html", "/assets/", "/assets",
        "assets/shell.svg", "/main.js/", "/frontend/index.html", "/missing.js"}) {
    EXPECT_FALSE(assets.get(key).has_value()) << "key \"" << key << "\"";
  }
}

TEST(EmbeddedAssets, ListingKeepsStoredOrderWithOneBrotliStreamEach) {
  const shell::AssetTable assets = ziru::embedded_assets();
  std::vector<std::string_view> keys;
  for (const shell::Asset& asset : assets.iter()) keys.push_back(asset.key);
  EXPECT_THAT(keys, ::testing::ElementsAreArray(kStoredOrder));

  for (const shell::Asset& asset : assets.iter()) {
    SCOPED_TRACE(std::string(asset.key));
    std::optional<std::vector<std::uint8_t>> decoded = assets.get(asset.key);
    ASSERT_TRUE(decoded.has_value());
    // The listing hands out the stored stream, not the file.
    EXPECT_NE(std::vector<std::uint8_t>(asset.stored.begin(), asset.stored.end()), *decoded);
    EXPECT_LT(asset.stored.size(), decoded->size());

    std::optional<StreamHeader> header = read_header(asset.stored);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->window_bits, 22);
    EXPECT_TRUE(header->is_last);
    EXPECT_FALSE(header->is_last_empty);
    EXPECT_EQ(header->meta_block_length, decoded->size());
  }
}

TEST(EmbeddedAssets, EveryLookupDecodesIntoAFreshBuffer) {
  const shell::AssetTable assets = ziru::embedded_assets();
  for (std::string_view key : kStoredOrder) {
    std::optional<std::vector<std::uint8_t>> first = assets.get(key);
    std::optional<std::vector<std::uint8_t>> second = assets.get(key);
    ASSERT_TRUE(first.has_value() && second.has_value()) << key;
    EXPECT_EQ(*first, *second) << key;
    EXPECT_NE(first->data(), second->data()) << key;
  }
}

TEST(EmbeddedAssets, EveryPageHasExactlyTheGlobalScriptHash) {
  const shell::AssetTable assets = ziru::embedded_assets();
  ASSERT_EQ(assets.global_policy_hashes.size(), 1u);
  EXPECT_TRUE(assets.page_policy_hashes.empty());
  const shell::PolicyHash global = assets.global_policy_hashes[0];
  EXPECT_EQ(global.kind, shell::PolicyHash::Kind::Script);

  for (std::string_view key : {"/index.html", "/main.js", "/styles.css", "/missing.html", ""}) {
    std::vector<shell::PolicyHash> hashes = assets.csp_hashes(key);
    ASSERT_EQ(hashes.size(), 1u) << key;
    EXPECT_EQ(hashes[0].kind, shell::PolicyHash::Kind::Script) << key;
    EXPECT_EQ(hashes[0].source, global.source) << key;
  }
}

TEST(EmbeddedAssets, ScriptHashIsTheSha256OfTheDecodedModule) {
  const shell::AssetTable assets = ziru::embedded_assets();
  std::optional<std::vector<std::uint8_t>> script = assets.get("/main.js");
  ASSERT_TRUE(script.has_value());
  const std::string_view source = assets.global_policy_hashes[0].source;
  EXPECT_EQ(source.size(), 53u);
  EXPECT_EQ(source, sha256_hash_source(*script));
}

TEST(EmbeddedAssets, StoredBytesThatDoNotDecodeYieldNothing) {
  const shell::AssetTable embedded = ziru::embedded_assets();
  const std::span<const std::uint8_t> page = embedded.entries[2].stored;
  ASSERT_EQ(embedded.entries[2].key, "/index.html");

  const std::vector<std::uint8_t> truncated(page.begin(), page.begin() + page.size() / 2);
  std::vector<std::uint8_t> trailing(page.begin(), page.end());
  trailing.push_back(0x00);
  const std::vector<std::uint8_t> plain_text = {'<', 'h', 't', 'm', 'l', '>'};
  const std::vector<std::uint8_t> empty;

  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& stored;
  };
  for (const Case& c : {Case{"truncated", truncated}, Case{"trailing byte", trailing},
                        Case{"plain text", plain_text}, Case{"empty", empty}}) {
    const shell::Asset entry[] = {{"/index.html", c.stored}};
    const shell::AssetTable table{entry, {}, {}};
    EXPECT_FALSE(table.get("/index.html").has_value()) << c.name;
  }
}

TEST(EmbeddedAssets, ContextCarriesTheTableAndBorrowsTheIconPixels) {
  const shell::AppContext first = ziru::build_context(ziru::embedded_assets());
  const shell::AppContext second = ziru::build_context(ziru::embedded_assets());

  ASSERT_NE(first.assets, nullptr);
  EXPECT_EQ(first.assets->entries.data(), ziru::embedded_assets().entries.data());
  EXPECT_EQ(first.assets->entries.size(), 5u);

  ASSERT_TRUE(first.default_window_icon.has_value());
  ASSERT_TRUE(second.default_window_icon.has_value());
  const shell::IconImage& icon = *first.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.pixels.size(), 4096u);
  // Constant data, never copied: both contexts point at the same bytes.
  EXPECT_EQ(icon.pixels.data(), second.default_window_icon->pixels.data());
  EXPECT_FALSE(first.app_icon.has_value());

  // The logo on a transparent background: clear corners, an opaque middle.
  auto alpha = [&](int x, int y) { return icon.pixels[std::size_t(y * 32 + x) * 4 + 3]; };
  EXPECT_THAT((std::vector<int>{alpha(0, 0), alpha(31, 0), alpha(0, 31), alpha(31, 31)}),
              ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(alpha(16, 16), 255);
}

// The PNG as libpng decodes it: straight (not premultiplied) RGBA, rows from the top.
std::vector<std::uint8_t> decode_png_rgba(const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  return pixels;
}

// Every byte against a decoder the build does not use, so that a swapped channel order,
// premultiplied alpha or rows upside down show.
TEST(EmbeddedAssets, IconPixelsAreThoseOfThePngFile) {
  const std::vector<std::uint8_t> expected = decode_png_rgba(ZIRU_WINDOW_ICON_PNG);
  ASSERT_EQ(expected.size(), 4096u);
  // The comparison only means something if the icon has colour and partial transparency.
  bool coloured = false, translucent = false;
  for (std::size_t i = 0; i < expected.size(); i += 4) {
    coloured |= expected[i] != expected[i + 1] || expected[i + 1] != expected[i + 2];
    translucent |= expected[i + 3] > 0 && expected[i + 3] < 255;
  }
  EXPECT_TRUE(coloured && translucent);

  const shell::AppContext context = ziru::build_context(ziru::embedded_assets());
  ASSERT_TRUE(context.default_window_icon.has_value());
  const std::span<const std::uint8_t> pixels = context.default_window_icon->pixels;
  ASSERT_EQ(pixels.size(), expected.size());
  std::size_t differing = 0;
  std::size_t first = expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (pixels[i] == expected[i]) continue;
    if (differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0u) << "first at byte " << first << " (pixel " << first / 4 << ", channel "
                           << first % 4 << ")";
}

}  // namespace
