// Build-time generator of the embedded data: writes a C++ source with the front-end files as
// Brotli streams (in the order given), the script hash of the start page's module, and the RGBA
// pixels of the 32 x 32 window icon.
//
//   embed_assets <output.cpp> <icon.png> <frontend dir> <key>...
//
// A key is a file's path inside the front-end folder with a leading "/". The run fails, and the
// build with it, when a file can't be read, a stream doesn't come out as the one final meta-block
// the asset lookup expects, or the icon is not 32 x 32.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;
constexpr int kIconSize = 32;
// The page module whose digest goes into the global script policy hash.
constexpr std::string_view kScriptKey = "/main.js";

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
struct GChecksumFree {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

bool fail(const std::string& message) {
  std::fprintf(stderr, "embed_assets: %s\n", message.c_str());
  return false;
}

std::optional<Bytes> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Bytes> compress(const Bytes& input) {
  Bytes out(BrotliEncoderMaxCompressedSize(input.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, input.size(), input.data(),
                             &size, out.data())) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// Reads the stream header and the first meta-block header (RFC 7932, sections 9.1 and 9.2), bits
// taken from the least significant end of each byte.
class BitReader {
 public:
  explicit BitReader(const Bytes& bytes) : bytes_(bytes) {}
  std::optional<std::uint32_t> read(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++position_) {
      if (position_ / 8 >= bytes_.size()) return std::nullopt;
      value |= std::uint32_t((bytes_[position_ / 8] >> (position_ % 8)) & 1) << i;
    }
    return value;
  }

 private:
  const Bytes& bytes_;
  std::size_t position_ = 0;
};

// The lookup decodes a whole stream at once; the asset is kept as one final meta-block with the
// full window so that the stream is what a reader of the format expects to find.
bool check_stream(std::string_view key, const Bytes& stored, const Bytes& decoded) {
  BitReader bits(stored);
  auto wbits_flag = bits.read(1);
  auto wbits_code = bits.read(3);
  if (!wbits_flag || *wbits_flag != 1 || !wbits_code || 17 + int(*wbits_code) != kWindowBits) {
    return fail(std::string(key) + ": the stream does not declare a 22-bit window");
  }
  auto is_last = bits.read(1);
  auto is_last_empty = bits.read(1);
  auto nibbles_code = bits.read(2);
  if (!is_last || *is_last != 1 || !is_last_empty || *is_last_empty != 0 || !nibbles_code ||
      *nibbles_code == 3) {
    return fail(std::string(key) + ": the stream is not one final meta-block");
  }
  auto length_minus_one = bits.read(4 * (4 + int(*nibbles_code)));
  if (!length_minus_one || *length_minus_one + 1 != decoded.size()) {
    return fail(std::string(key) + ": the meta-block does not hold the whole file");
  }
  Bytes round_trip(decoded.size());
  std::size_t size = round_trip.size();
  if (BrotliDecoderDecompress(stored.size(), stored.data(), &size, round_trip.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != decoded.size() || round_trip != decoded) {
    return fail(std::string(key) + ": the stream does not decode to the file");
  }
  return true;
}

// "'sha256-<base64>'", the hash-source form of a content-security policy.
std::string script_hash_source(const Bytes& script) {
  std::unique_ptr<GChecksum, GChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), script.data(), gssize(script.size()));
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &digest_size);
  std::unique_ptr<gchar, GFree> base64(g_base64_encode(digest, digest_size));
  return "'sha256-" + std::string(base64.get()) + "'";
}

// RGBA rows from top to bottom, not premultiplied: what GdkPixbuf holds, without row padding.
std::optional<Bytes> icon_pixels(const std::string& path) {
  GError* raw_error = nullptr;
  std::unique_ptr<GdkPixbuf, GObjectUnref> loaded(
      gdk_pixbuf_new_from_file(path.c_str(), &raw_error));
  std::unique_ptr<GError, GErrorFree> error(raw_error);
  if (!loaded) {
    fail(path + ": " + (error ? error->message : "cannot be read"));
    return std::nullopt;
  }
  std::unique_ptr<GdkPixbuf, GObjectUnref> pixbuf(
      gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (gdk_pixbuf_get_width(pixbuf.get()) != kIconSize ||
      gdk_pixbuf_get_height(pixbuf.get()) != kIconSize ||
      gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    fail(path + ": not a 32 x 32 image with 8-bit channels");
    return std::nullopt;
  }
  const guint8* data = gdk_pixbuf_read_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  Bytes pixels;
  pixels.reserve(std::size_t(kIconSize) * kIconSize * 4);
  for (int row = 0; row < kIconSize; ++row) {
    const guint8* line = data + std::ptrdiff_t(row) * stride;
    pixels.insert(pixels.end(), line, line + kIconSize * 4);
  }
  return pixels;
}

void write_array(std::ostream& out, std::string_view name, const Bytes& bytes) {
  out << "alignas(4) constexpr std::uint8_t " << name << "[" << bytes.size() << "] = {";
  char hex[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ");
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out << hex;
  }
  out << "\n};\n\n";
}

struct Entry {
  std::string key;
  Bytes stored;
};

bool generate(const std::string& output, const std::string& icon, const std::string& frontend,
              const std::vector<std::string>& keys) {
  std::vector<Entry> entries;
  std::optional<std::string> hash;
  for (const std::string& key : keys) {
    if (key.empty() || key[0] != '/') return fail("key without a leading slash: " + key);
    auto decoded = read_file(frontend + key);
    if (!decoded) return fail("cannot read " + frontend + key);
    auto stored = compress(*decoded);
    if (!stored) return fail(key + ": the encoder failed");
    if (!check_stream(key, *stored, *decoded)) return false;
    if (key == kScriptKey) hash = script_hash_source(*decoded);
    std::printf("embed_assets: %-24s %6zu bytes stored, %6zu decoded\n", key.c_str(),
                stored->size(), decoded->size());
    entries.push_back({key, std::move(*stored)});
  }
  if (!hash) return fail(std::string(kScriptKey) + " is not among the assets");
  auto pixels = icon_pixels(icon);
  if (!pixels) return false;

  std::ostringstream out;
  out << "// Generated by tools/embed_assets from frontend/ and icons/32x32.png. Do not edit.\n"
         "#include <cstdint>\n\n#include \"ziru/embedded_data.hpp\"\n\n"
         "namespace ziru::embedded {\nnamespace {\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "// " << entries[i].key << "\n";
    write_array(out, "kStored" + std::to_string(i), entries[i].stored);
  }
  out << "constexpr shell::Asset kEntries[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "    {\"" << entries[i].key << "\", kStored" << i << "},\n";
  }
  out << "};\n\n"
         "constexpr shell::PolicyHash kGlobalHashes[] = {\n"
         "    {shell::PolicyHash::Kind::Script, \""
      << *hash << "\"},\n};\n\n";
  write_array(out, "kIconPixels", *pixels);
  out << "}  // namespace\n\n"
         "shell::AssetTable asset_table() { return {kEntries, kGlobalHashes, {}}; }\n\n"
         "shell::IconImage window_icon() { return {kIconPixels, "
      << kIconSize << ", " << kIconSize << "}; }\n\n}  // namespace ziru::embedded\n";

  // Written only when it changes, so that an unchanged front end doesn't rebuild the context.
  const std::string text = out.str();
  if (auto existing = read_file(output);
      existing && std::string(existing->begin(), existing->end()) == text) {
    return true;
  }
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) return fail("cannot write " + output);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: embed_assets <output.cpp> <icon.png> <frontend dir> <key>...\n");
    return 2;
  }
  std::vector<std::string> keys(argv + 4, argv + argc);
  return generate(argv[1], argv[2], argv[3], keys) ? 0 : 1;
}
