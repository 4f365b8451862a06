// Images that pages make from pixels, encoded bytes or a file, and read back. Each lives in the
// application's resource table until the page closes it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_args.hpp"
#include "commands/shell_commands.hpp"
#include "detail/app_state.hpp"
#include "detail/handles.hpp"
#include "detail/image_resource.hpp"
#include "shell/app.hpp"
#include "shell/commands.hpp"

namespace shell::detail {
namespace {

namespace names = commands::names;
using nlohmann::json;

constexpr std::string_view kModule = "image";

// An encoded file is read whole before decoding; nothing a page should show comes near this.
constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{256} << 20;

Result<std::uint8_t> byte_of(const CommandArgs& args, std::string_view name, const json& value) {
  std::optional<std::uint64_t> byte = arg::WholeNumber::read(value);
  if (byte && *byte <= 255) return static_cast<std::uint8_t>(*byte);
  return args.invalid(name, "byte value out of range: " + value.dump());
}

// A byte array as pages send it: a plain array of numbers, or a typed array, which the JSON
// serialisation turns into an object keyed "0", "1", ...
Result<std::vector<std::uint8_t>> bytes_arg(const Invocation& call, std::string_view name) {
  const CommandArgs args(call.args);
  const json* it = args.find(name);
  if (!it) return args.expected(name, "a byte array");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(it->size());
  if (it->is_array()) {
    for (const json& value : *it) {
      Result<std::uint8_t> byte = byte_of(args, name, value);
      if (!byte) return byte.error();
      bytes.push_back(byte.value());
    }
    return bytes;
  }
  if (it->is_object()) {
    for (std::size_t i = 0; i < it->size(); ++i) {
      auto value = it->find(std::to_string(i));
      if (value == it->end()) break;
      Result<std::uint8_t> byte = byte_of(args, name, *value);
      if (!byte) return byte.error();
      bytes.push_back(byte.value());
    }
    if (bytes.size() == it->size()) return bytes;
  }
  return args.expected(name, "a byte array");
}

Result<std::uint64_t> dimension_arg(const Invocation& call, std::string_view name) {
  return CommandArgs(call.args).required<arg::WholeNumber>(name);
}

Result<json> add_image(const Invocation& call, DecodedImage image) {
  if (Status shape = check_image_shape(image.width, image.height, image.rgba.size()); !shape) {
    return shape.error();
  }
  return json(detail::state_of(call.app)->resources().add(
      std::make_shared<ImageResource>(std::move(image))));
}

Result<json> decode_and_add(const Invocation& call, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return make_error("no image data");
  Result<DecodedImage> image = detail::state_of(call.app)->backend().decode_image(bytes);
  if (!image) return make_error("failed to decode image: " + image.error().message);
  return add_image(call, std::move(image.value()));
}

Result<json> new_image(const Invocation& call) {
  Result<std::uint64_t> width = dimension_arg(call, "width");
  if (!width) return width.error();
  Result<std::uint64_t> height = dimension_arg(call, "height");
  if (!height) return height.error();
  // The cap is checked before the pixels are copied out of the arguments.
  if (Status shape =
          check_image_shape(width.value(), height.value(), width.value() * height.value() * 4);
      !shape) {
    return shape.error();
  }
  Result<std::vector<std::uint8_t>> rgba = bytes_arg(call, "rgba");
  if (!rgba) return rgba.error();
  return add_image(
      call, DecodedImage{static_cast<std::uint32_t>(width.value()),
                         static_cast<std::uint32_t>(height.value()), std::move(rgba.value())});
}

Result<json> from_bytes(const Invocation& call) {
  Result<std::vector<std::uint8_t>> bytes = bytes_arg(call, "bytes");
  if (!bytes) return bytes.error();
  return decode_and_add(call, bytes.value());
}

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return make_error("cannot read image file " + path.string() + ": " + error.message());
  if (size > kMaxImageFileBytes) {
    return make_error("image file " + path.string() + " is larger than " +
                      std::to_string(kMaxImageFileBytes) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return make_error("cannot read image file " + path.string());
  }
  return bytes;
}

Result<json> from_path(const Invocation& call) {
  Result<std::string> given = CommandArgs(call.args).required<arg::Text>("path");
  if (!given) return given.error();
  // A relative path would be taken from the shell's working folder, which pages know nothing of.
  const std::filesystem::path path(given.value());
  if (!path.is_absolute()) return make_error("image path must be absolute: " + path.string());
  Result<std::vector<std::uint8_t>> bytes = read_file(path);
  if (!bytes) return bytes.error();
  return decode_and_add(call, bytes.value());
}

Result<std::shared_ptr<ImageResource>> image_arg(const Invocation& call) {
  Result<ResourceId> rid = resource_id_arg(call);
  if (!rid) return rid.error();
  return resource_of<ImageResource>(call, rid.value(), "image");
}

Result<json> rgba(const Invocation& call) {
  Result<std::shared_ptr<ImageResource>> image = image_arg(call);
  if (!image) return image.error();
  return json(image.value()->image().rgba);
}

Result<json> size(const Invocation& call) {
  Result<std::shared_ptr<ImageResource>> image = image_arg(call);
  if (!image) return image.error();
  const DecodedImage& pixels = image.value()->image();
  return json{{"width", pixels.width}, {"height", pixels.height}};
}

}  // namespace

void register_image_commands(CommandRouter& router) {
  router.add(key_of(kModule, names::kImageNew), new_image);
  router.add(key_of(kModule, names::kImageFromBytes), from_bytes);
  router.add(key_of(kModule, names::kImageFromPath), from_path);
  router.add(key_of(kModule, names::kImageGetRgba), rgba);
  router.add(key_of(kModule, names::kImageGetSize), size);
}

}  // namespace shell::detail
