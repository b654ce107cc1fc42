/*
 * Gives each colour combination a pair number: For looks it up, else defines a new pair while
 * there is room, else takes the pair with the smallest summed foreground and background distance.
 */
#include "platform/win/terminal/color_pairs.h"

#include <limits>

#include "platform/win/terminal/palette.h"

namespace win::terminal {

ColorPairCache::ColorPairCache(int capacity) : capacity_(capacity < 0 ? 0 : capacity) {}

ColorPairCache::Pair ColorPairCache::For(int fg, int bg) {
    // fg goes above the low 16 bits and bg into them, so 1 and 7 give 0x10007; an index must lie
    // in 0 to 65535.
    const auto key = static_cast<std::uint32_t>(fg) << 16 | static_cast<std::uint32_t>(bg);
    if (auto it = byColours_.find(key); it != byColours_.end()) return {it->second, false};

    if (static_cast<int>(defined_.size()) < capacity_) {
        defined_.emplace_back(fg, bg);
        const int number = static_cast<int>(defined_.size());
        byColours_.emplace(key, number);
        return {number, true};
    }

    // All taken: the nearest pair stands in, and is remembered for next time.
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < defined_.size(); ++i) {
        const long d =
            static_cast<long>(ColourDistance(PaletteRgb(fg), PaletteRgb(defined_[i].first))) +
            ColourDistance(PaletteRgb(bg), PaletteRgb(defined_[i].second));
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i) + 1;
        }
    }
    // Only the map grows here, defined_ stays within capacity_. With a capacity of 0, best is
    // still 0, the default pair.
    byColours_.emplace(key, best);
    return {best, false};
}

}  // namespace win::terminal
