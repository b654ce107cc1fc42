// Colour pairs on demand. A terminal has a fixed number of them (64, 256,
// 32767, ...); each new foreground/background combination takes the next free
// one, and once they are all taken the nearest existing pair stands in.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace win::terminal {

class ColorPairCache {
  public:
    // Pairs 1..capacity are ours; pair 0 is the terminal's default colours.
    explicit ColorPairCache(int capacity);

    struct Pair {
        int number = 0;
        bool fresh = false;  // the caller must define it (init_pair) before use
    };
    // fg and bg are palette indexes.
    Pair For(int fg, int bg);

  private:
    int capacity_;
    std::unordered_map<std::uint32_t, int> byColours_;
    std::vector<std::pair<int, int>> defined_;  // colours of pair n at n - 1
};

}  // namespace win::terminal
