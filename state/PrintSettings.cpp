#include "state/PrintSettings.h"

#include "state/AtomicFile.h"
#include "state/WordReader.h"

namespace tessellon::state {

std::string formatPrintSettings(const PrintSettingsTexts& texts) {
    return texts.x + ' ' + texts.y + ' ' + texts.widthRatio + ' ' + texts.heightRatio;
}

bool WritePrintSettings(const std::string& path, const PrintSettingsTexts& texts) {
    return writeFileAtomically(path, formatPrintSettings(texts));
}

LoadedPrintSettings LoadPrintSettings(const std::string& path) {
    LoadedPrintSettings loaded;
    WordReader reader(path);
    std::string word;
    for (auto* field : {&loaded.x, &loaded.y, &loaded.widthRatio, &loaded.heightRatio}) {
        if (reader.next(word) != WordReader::Status::Word) {
            break;
        }
        *field = word;
    }
    return loaded;
}

} // namespace tessellon::state
