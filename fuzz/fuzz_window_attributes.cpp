// The window attributes reader, with a round trip: attributes read from any file are written and
// read back unchanged.

#include "FuzzFile.h"

#include "state/WindowAttributes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessellon::fuzz::FuzzFile input("-WinSett.kvf");
    static tessellon::fuzz::FuzzFile written("-written-WinSett.kvf");
    using namespace tessellon::state;

    const std::optional<WindowAttributes> read = LoadWindowAttributes(input.write(data, size));
    if (!read) {
        return 0;
    }
    if (!WriteWindowAttributes(written.path(), *read)) {
        std::abort();
    }
    const std::optional<WindowAttributes> again = LoadWindowAttributes(written.path());
    if (!again || !(*again == *read)) {
        std::abort();
    }
    return 0;
}
