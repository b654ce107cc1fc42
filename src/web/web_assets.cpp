/*
 * Turns the embedded byte arrays into views once, on the first lookup, and finds one by exact
 * path; the list never changes afterwards, so a returned pointer stays good while the program
 * runs.
 */
#include "web/web_assets.h"

#include <vector>

namespace {

std::vector<WebAsset> BuildAssets() {
    std::vector<WebAsset> assets;
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
        const EmbeddedFile& file = kEmbeddedFiles[i];
        assets.push_back({file.path, file.contentType,
                          std::string_view(reinterpret_cast<const char*>(file.bytes), file.size)});
    }
    return assets;
}

}  // namespace

const WebAsset* FindWebAsset(std::string_view path) {
    static const std::vector<WebAsset> assets = BuildAssets();
    for (const WebAsset& asset : assets) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}
