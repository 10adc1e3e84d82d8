/*
 * Keeps the placement of two windows and a group of flags as one line of fifteen numbers, and
 * deletes that file on a reset. The file has no header word, so position alone gives a number its
 * meaning: the order in toValues and the indices in LoadWindowAttributes must change together.
 */
#include "state/WindowAttributes.h"

#include "engine/Numbers.h"
#include "state/AtomicFile.h"
#include "state/StateFiles.h"
#include "state/WordReader.h"

#include <array>
#include <cstdio>
#include <sys/stat.h>

namespace tessellon::state {

namespace {

constexpr int kValueCount = 15;

std::array<std::int32_t, kValueCount> toValues(const WindowAttributes& a) {
    auto flag = [](bool on) { return on ? 1 : 0; };
    return {a.main.state,
            a.main.width,
            a.main.height,
            a.main.left,
            a.main.top,
            flag(a.showPathBar),
            flag(a.showStatusBar),
            flag(a.showPattern),
            flag(a.tilePattern),
            flag(a.generateWidthDots),
            a.pattern.state,
            a.pattern.width,
            a.pattern.height,
            a.pattern.left,
            a.pattern.top};
}

} // namespace

WindowState windowStateFromValue(std::int32_t value) {
    // Only the low byte decides: 258 is 0x102, whose low byte 2 gives Maximized, while -1 gives
    // 0xFF and so Normal.
    switch (static_cast<std::uint32_t>(value) & 0xFFu) {
    case 1:
        return WindowState::Minimized;
    case 2:
        return WindowState::Maximized;
    default:
        return WindowState::Normal;
    }
}

std::string formatWindowAttributes(const WindowAttributes& attributes) {
    std::string text;
    for (std::int32_t value : toValues(attributes)) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(value);
    }
    return text;
}

bool WriteWindowAttributes(const std::string& path, const WindowAttributes& attributes) {
    return writeFileAtomically(path, formatWindowAttributes(attributes));
}

std::optional<WindowAttributes> LoadWindowAttributes(const std::string& path) {
    WordReader reader(path);
    std::array<std::int32_t, kValueCount> v{};
    std::string word;
    for (auto& value : v) {
        if (reader.next(word) != WordReader::Status::Word) {
            return std::nullopt;
        }
        const auto number = engine::parseWholeNumber(word);
        if (!number) {
            // One missing or unreadable number discards the whole file, so a caller never gets a
            // half-filled placement.
            return std::nullopt;
        }
        value = *number;
    }
    WindowAttributes a;
    // The numbers are taken as read, with no range check; windowStateFromValue gives a window
    // state for any number.
    a.main = {v[0], v[1], v[2], v[3], v[4]};
    a.showPathBar = v[5] != 0;
    a.showStatusBar = v[6] != 0;
    a.showPattern = v[7] != 0;
    a.tilePattern = v[8] != 0;
    a.generateWidthDots = v[9] != 0;
    a.pattern = {v[10], v[11], v[12], v[13], v[14]};
    return a;
}

bool resetAttributes(engine::SettingsModel& model, std::string_view programDirectory) {
    const std::string path = stateFilePath(programDirectory, kWindowAttributesFileName);
    struct stat st {};
    // lstat looks at a symbolic link itself, so even a link whose target is gone counts as
    // present, and the remove below takes the link, not its target. Folders are refused first
    // because remove would delete an empty one.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    if (std::remove(path.c_str()) != 0) {
        return false;
    }
    // Reached only once the file is gone, so a failed reset leaves the command as it was.
    model.setResetAttribEnabled(false);
    return true;
}

} // namespace tessellon::state
