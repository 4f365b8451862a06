// Images that pages make and read back by resource id, and the closing of resources.
#include <fstream>

#include "shell/commands.hpp"
#include "ziru_test_app.hpp"

namespace {

namespace commands = shell::commands;
namespace names = shell::commands::names;
using nlohmann::json;
using ziru_test::ZiruAppTest;

constexpr std::string_view kServicePage = "https://ziru.example/inbox";

std::string key(std::string_view module_short_name, std::string_view command) {
  const commands::Module* module = commands::find_module_by_short_name(module_short_name);
  if (module == nullptr) ADD_FAILURE() << "no module " << module_short_name;
  return module ? commands::command_key(*module, command) : std::string();
}

// Two pixels: opaque red, half-transparent blue.
const std::vector<std::uint8_t> kPixels = {255, 0, 0, 255, 0, 0, 255, 128};

// The headless backend's test format: "RGBA", width and height big-endian, then the pixels.
std::vector<std::uint8_t> encoded(std::uint32_t width, std::uint32_t height,
                                  const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> bytes = {'R', 'G', 'B', 'A'};
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((value >> shift) & 0xff);
  }
  bytes.insert(bytes.end(), rgba.begin(), rgba.end());
  return bytes;
}

class ImageCommandsTest : public ZiruAppTest {
 protected:
  void SetUp() override {
    ZiruAppTest::SetUp();
    app_.emplace(start());
    main_.emplace(window(*app_, "main"));
  }
  json call(std::string_view module, std::string_view command, const json& args) {
    shell::Result<json> result =
        shell::headless::invoke(*main_, kServicePage, key(module, command), args);
    return result ? result.value() : json("error: " + result.error().message);
  }
  // The image's size and pixels as the page reads them back.
  json read_back(const json& rid) {
    return {call("image", names::kImageGetSize, {{"rid", rid}}),
            call("image", names::kImageGetRgba, {{"rid", rid}})};
  }

  std::optional<shell::AppHandle> app_;
  std::optional<shell::Window> main_;
};

TEST_F(ImageCommandsTest, EveryWayOfMakingAnImageGivesBackTheSamePixels) {
  ziru_test::TempDir dir;
  const std::filesystem::path file = dir.path() / "two.rgba";
  {
    const std::vector<std::uint8_t> bytes = encoded(2, 1, kPixels);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A typed array reaches the shell as an object keyed by index.
  json typed = json::object();
  for (std::size_t i = 0; i < kPixels.size(); ++i) typed[std::to_string(i)] = kPixels[i];

  const json expected = {{{"width", 2}, {"height", 1}}, kPixels};
  const std::pair<std::string_view, json> ways[] = {
      {names::kImageNew, {{"rgba", kPixels}, {"width", 2}, {"height", 1}}},
      {names::kImageNew, {{"rgba", typed}, {"width", 2}, {"height", 1}}},
      {names::kImageFromBytes, {{"bytes", encoded(2, 1, kPixels)}}},
      {names::kImageFromPath, {{"path", file.string()}}},
  };
  for (const auto& [command, args] : ways) {
    SCOPED_TRACE(std::string(command) + " " + args.dump());
    const json rid = call("image", command, args);
    ASSERT_TRUE(rid.is_number_unsigned()) << rid;
    EXPECT_EQ(read_back(rid), expected);
  }
}

TEST_F(ImageCommandsTest, IdsAreNeverReusedAndAClosedImageIsGone) {
  const json args = {{"rgba", kPixels}, {"width", 1}, {"height", 2}};
  const json first = call("image", names::kImageNew, args);
  const json second = call("image", names::kImageNew, args);
  ASSERT_TRUE(first.is_number_unsigned() && second.is_number_unsigned()) << first << second;
  EXPECT_NE(first, second);

  EXPECT_EQ(call("resources", names::kResourcesClose, {{"rid", first}}), nullptr);
  const json third = call("image", names::kImageNew, args);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);

  const std::string gone = std::to_string(first.get<std::uint64_t>());
  EXPECT_EQ(call("image", names::kImageGetSize, {{"rid", first}}),
            "error: no image with id " + gone);
  EXPECT_EQ(call("image", names::kImageGetRgba, {{"rid", first}}),
            "error: no image with id " + gone);
  EXPECT_EQ(call("resources", names::kResourcesClose, {{"rid", first}}),
            "error: no resource with id " + gone);
  // The others are untouched.
  EXPECT_EQ(call("image", names::kImageGetSize, {{"rid", second}}),
            json({{"width", 1}, {"height", 2}}));
}

TEST_F(ImageCommandsTest, BadPixelsAndSizesAreRefusedWithTheReason) {
  struct Case {
    json args;
    std::string expected;
  };
  const Case cases[] = {
      {{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
       "error: RGBA data of 3 bytes does not match a 1x1 image (4 bytes expected)"},
      {{{"rgba", kPixels}, {"width", 1}, {"height", 1}},
       "error: RGBA data of 8 bytes does not match a 1x1 image (4 bytes expected)"},
      {{{"rgba", json::array()}, {"width", 0}, {"height", 0}},
       "error: image width and height must be positive"},
      // Refused on the size alone, before any pixel is looked at.
      {{{"rgba", json::array()}, {"width", 1 << 15}, {"height", 1 << 14}},
       "error: image of 32768x16384 pixels is larger than the 268435456 pixels allowed"},
      {{{"rgba", json::array()},
        {"width", std::uint64_t{1} << 40},
        {"height", std::uint64_t{1} << 40}},
       "error: image of 1099511627776x1099511627776 pixels is larger than the 268435456 pixels "
       "allowed"},
      {{{"rgba", {0, 0, 0, 256}}, {"width", 1}, {"height", 1}},
       "error: invalid args `rgba`: byte value out of range: 256"},
      {{{"rgba", {0, 0, 0, -1}}, {"width", 1}, {"height", 1}},
       "error: invalid args `rgba`: byte value out of range: -1"},
      {{{"rgba", "\x01\x02\x03\x04"}, {"width", 1}, {"height", 1}},
       "error: invalid args `rgba`: expected a byte array"},
      {{{"rgba", {{"0", 1}, {"2", 3}}}, {"width", 1}, {"height", 1}},
       "error: invalid args `rgba`: expected a byte array"},
      {{{"width", 1}, {"height", 1}}, "error: invalid args `rgba`: expected a byte array"},
      {{{"rgba", kPixels}, {"width", -2}, {"height", 1}},
       "error: invalid args `width`: expected a non-negative whole number"},
      {{{"rgba", kPixels}, {"width", 2}, {"height", 0.5}},
       "error: invalid args `height`: expected a non-negative whole number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("image", names::kImageNew, c.args), c.expected) << c.args;
  }
}

TEST_F(ImageCommandsTest, UndecodableBytesAndUnreadablePathsAreRefused) {
  ziru_test::TempDir dir;
  const std::string missing = (dir.path() / "missing.png").string();
  struct Case {
    std::string_view command;
    json args;
    std::string expected;
  };
  const Case cases[] = {
      {names::kImageFromBytes,
       {{"bytes", {0x89, 'P', 'N', 'G'}}},
       "error: failed to decode image: unrecognised image format"},
      {names::kImageFromBytes, {{"bytes", json::array()}}, "error: no image data"},
      {names::kImageFromBytes,
       {{"bytes", encoded(2, 2, kPixels)}},
       "error: failed to decode image: RGBA data of 8 bytes does not match a 2x2 image (16 bytes "
       "expected)"},
      {names::kImageFromPath,
       {{"path", "images/icon.png"}},
       "error: image path must be absolute: images/icon.png"},
      {names::kImageFromPath,
       {{"path", missing}},
       "error: cannot read image file " + missing + ": No such file or directory"},
      {names::kImageFromPath,
       {{"path", dir.path().string()}},
       "error: cannot read image file " + dir.path().string() + ": Is a directory"},
      {names::kImageFromPath, json::object(), "error: invalid args `path`: expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("image", c.command, c.args), c.expected) << c.command << " " << c.args;
  }
}

TEST_F(ImageCommandsTest, ResourceIdsMustBePositiveWholeNumbers) {
  const json cases[] = {json::object(), {{"rid", 0}},   {{"rid", -1}},
                        {{"rid", "1"}}, {{"rid", 1.5}}, {{"rid", std::uint64_t{1} << 53}}};
  for (const json& args : cases) {
    EXPECT_EQ(call("resources", names::kResourcesClose, args),
              "error: invalid args `rid`: expected a resource id")
        << args;
  }
  EXPECT_EQ(call("resources", names::kResourcesClose, {{"rid", 987654}}),
            "error: no resource with id 987654");
}

}  // namespace
