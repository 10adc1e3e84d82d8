// The settings file reader, with a round trip: whatever a file gives, writing those settings and
// reading them back gives the same settings, all 58 values read.

#include "FuzzFile.h"

#include "engine/GenerationSettings.h"
#include "engine/SettingsModel.h"
#include "state/SettingsFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessellon::fuzz::FuzzFile input(".oxl");
    static tessellon::fuzz::FuzzFile written("-written.oxl");
    using namespace tessellon;

    engine::GenerationSettings first;
    engine::SettingsModel firstModel(first);
    state::LoadSettingsFile(input.write(data, size), firstModel);
    const std::string text = state::formatSettingsFile(first);
    if (!state::WriteSettingsFile(written.path(), first)) {
        std::abort();
    }

    engine::GenerationSettings second;
    engine::SettingsModel secondModel(second);
    const state::SettingsLoadResult again = state::LoadSettingsFile(written.path(), secondModel);
    if (again.status != state::SettingsLoadResult::Status::Applied || again.valuesRead != 58 ||
        state::formatSettingsFile(second) != text) {
        std::abort();
    }
    return 0;
}
