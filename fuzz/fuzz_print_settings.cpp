// The print settings reader, with a round trip: the four texts after reading any file (a field
// the file has no word for keeps its default) are written and read back unchanged.

#include "FuzzFile.h"

#include "state/PrintSettings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tessellon::fuzz::FuzzFile input("-PrintSet.kvf");
    static tessellon::fuzz::FuzzFile written("-written-PrintSet.kvf");
    using namespace tessellon::state;

    const LoadedPrintSettings read = LoadPrintSettings(input.write(data, size));
    PrintSettingsTexts texts;
    texts.x = read.x.value_or(texts.x);
    texts.y = read.y.value_or(texts.y);
    texts.widthRatio = read.widthRatio.value_or(texts.widthRatio);
    texts.heightRatio = read.heightRatio.value_or(texts.heightRatio);
    if (!WritePrintSettings(written.path(), texts)) {
        std::abort();
    }
    const LoadedPrintSettings again = LoadPrintSettings(written.path());
    if (again != LoadedPrintSettings{texts.x, texts.y, texts.widthRatio, texts.heightRatio}) {
        std::abort();
    }
    return 0;
}
