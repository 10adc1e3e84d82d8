// The reader of Import Depth Map's choices, with a round trip: choices read from any file are
// written and read back unchanged.

#include "FuzzFile.h"

#include "state/DepthMapChoices.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessellon::fuzz::FuzzFile input("-DepthMap.kvf");
    static tessellon::fuzz::FuzzFile written("-written-DepthMap.kvf");
    using namespace tessellon::state;

    const std::optional<DepthMapChoices> read = LoadDepthMapChoices(input.write(data, size));
    if (!read) {
        return 0;
    }
    if (!WriteDepthMapChoices(written.path(), *read)) {
        std::abort();
    }
    const std::optional<DepthMapChoices> again = LoadDepthMapChoices(written.path());
    if (!again || !(*again == *read)) {
        std::abort();
    }
    return 0;
}
