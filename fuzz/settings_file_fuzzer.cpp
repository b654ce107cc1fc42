// Any bytes as the settings file: decoding keeps every byte but a path that
// needs its terminator; loading the file reads its first 698 bytes into the
// record (the rest zero), raises a short interval to 100 and always leaves a
// terminated path; saving writes exactly the record, and loading that again
// gives the same record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "app/settings_record.h"
#include "fuzz_check.h"
#include "settings/settings_file.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

// The settings file lives in the current directory: a private one. (So the
// fuzzer must be given absolute paths for its corpus and artifacts.)
void EnterScratchDir() {
    static const TempDir dir;
    static const CurrentDirGuard inside(dir.path());
}

bool PathTerminated(const SettingsRecord& record) {
    return std::memchr(record.usernetPath, '\0', sizeof record.usernetPath) != nullptr;
}

// The image a decode of `image` encodes back to: the same bytes, with a path
// that has no NUL cut to 149 characters.
SettingsImage Normalised(SettingsImage image) {
    if (std::memchr(image.data() + kSettingsPathOffset, '\0', 150) == nullptr) {
        image[kSettingsPathOffset + 149] = 0;
    }
    return image;
}

void CheckDecode(const SettingsImage& image) {
    const SettingsRecord record = DecodeSettings(image);
    FUZZ_CHECK(PathTerminated(record), "decoded path terminated");
    FUZZ_CHECK(EncodeSettings(record) == Normalised(image), "decode then encode");
}

bool Load() {
    g_app = AppState{};
    return LoadSettings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnterScratchDir();
    SettingsImage image{};
    std::copy_n(data, std::min(size, image.size()), image.begin());
    CheckDecode(image);

    WriteBytes(kSettingsFileName, std::vector<unsigned char>(data, data + size));
    FUZZ_CHECK(Load(), "a readable file loads");
    FUZZ_CHECK(g_app.placementKnown, "placement known after a load");
    FUZZ_CHECK(PathTerminated(g_app.settings), "loaded path terminated");
    FUZZ_CHECK(g_app.settings.interval >= kMinLoadedInterval, "interval raised");
    SettingsRecord expected = DecodeSettings(image);
    expected.interval = std::max(expected.interval, kMinLoadedInterval);
    const SettingsImage loaded = EncodeSettings(g_app.settings);
    FUZZ_CHECK(loaded == EncodeSettings(expected), "loaded record");

    FUZZ_CHECK(SaveSettings(), "save");
    const std::vector<unsigned char> saved = ReadBytes(kSettingsFileName);
    FUZZ_CHECK(saved == std::vector<unsigned char>(loaded.begin(), loaded.end()), "saved bytes");
    FUZZ_CHECK(Load() && EncodeSettings(g_app.settings) == loaded, "save then load");
    return 0;
}
