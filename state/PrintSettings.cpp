/*
 * Checks, formats, saves and loads the four print settings texts. Loading matches words to fields
 * by position, so its field order has to stay the one formatPrintSettings writes.
 */
#include "state/PrintSettings.h"

#include "engine/Numbers.h"
#include "state/AtomicFile.h"
#include "state/WordReader.h"

namespace tessellon::state {

std::optional<std::string> printFieldCorrection(PrintField field, std::string_view text, char decimalSeparator) {
    // Parsing comes first, so a text that is no number throws whichever field it belongs to.
    const double value = engine::realOrThrow(text, decimalSeparator);
    switch (field) {
    case PrintField::X:
    case PrintField::Y:
        // Zero passes here but not for a ratio: an X of 0 stays and -0.5 becomes "0", while a
        // ratio of 0 becomes "1".
        return value < 0 ? std::optional<std::string>("0") : std::nullopt;
    case PrintField::WidthRatio:
    case PrintField::HeightRatio:
        return value <= 0 ? std::optional<std::string>("1") : std::nullopt;
    }
    return std::nullopt;
}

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
