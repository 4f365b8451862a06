// Constant data embedded at build time by tools/embed_assets: the front-end files and the pixels
// of the default window icon. Defined in a source file generated into the build tree.
#pragma once

#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace ziru::embedded {

// The five start-page assets as Brotli streams, in stored order, and the script hash of /main.js.
shell::AssetTable asset_table();
// 32 x 32 RGBA pixels of icons/32x32.png, pointing at constant data.
shell::IconImage window_icon();

}  // namespace ziru::embedded
