/*
 * Holds a batch's list and settings and tells listeners what changed. Each setter compares,
 * stores, then notifies, so a listener reads the new value, and one that writes the same value
 * back causes no further round. The two file checks touch the disk but no member.
 */
#include "engine/BatchModel.h"

#include <filesystem>
#include <iterator>

namespace tessellon::engine {

void BatchModel::add(std::vector<std::string> files) {
    if (files.empty()) {
        return;
    }
    // Growing the list can also widen digits() while no width is fixed, so output names may change
    // with only a List notice.
    m_files.insert(m_files.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    notify(Change::Kind::List);
}

void BatchModel::clear() {
    if (m_files.empty()) {
        return;
    }
    m_files.clear();
    notify(Change::Kind::List);
}

void BatchModel::setStart(std::int32_t start) {
    if (start != m_start) {
        m_start = start;
        notify(Change::Kind::Start);
    }
}

void BatchModel::setDigits(std::optional<int> digits) {
    if (digits != m_digits) {
        m_digits = digits;
        notify(Change::Kind::Digits);
    }
}

std::string BatchModel::nameFor(std::string_view prefix, std::int64_t counter) const {
    return paddedOutputName(prefix, counter, digits());
}

void BatchModel::setPrefix(std::string prefix) {
    if (prefix != m_prefix) {
        m_prefix = std::move(prefix);
        notify(Change::Kind::Prefix);
    }
}

void BatchModel::setOverwrite(bool overwrite) {
    if (overwrite != m_overwrite) {
        m_overwrite = overwrite;
        notify(Change::Kind::Overwrite);
    }
}

bool BatchModel::keepsExisting(const std::string& name, bool overwrite) {
    std::error_code error;
    // With the error code, a failed lookup does not throw and counts as not existing.
    return !overwrite && std::filesystem::exists(name, error);
}

std::optional<std::string> BatchModel::folderNotMade(std::string_view path) {
    std::optional<std::string> folder = prefixFolder(path);
    std::error_code error;
    if (!folder || std::filesystem::is_directory(*folder, error)) {
        return std::nullopt;
    }
    // The outcome is judged by the second directory check, so a folder another process makes
    // meanwhile counts as success.
    std::filesystem::create_directories(*folder, error);
    if (std::filesystem::is_directory(*folder, error)) {
        return std::nullopt;
    }
    return folder;
}

void BatchModel::setState(State state) {
    if (state != m_state) {
        m_state = state;
        notify(Change::Kind::State);
    }
}

void BatchModel::setAnimation(std::optional<AnimationOptions> animation) {
    if (animation != m_animation) {
        m_animation = animation;
        notify(Change::Kind::Animation);
    }
}

void BatchModel::startFrames(std::int64_t firstFrame) {
    // Replacing the state destroys the previous one, so pointers from frameState() end here;
    // setAnimation alone leaves it unchanged.
    m_frameState = m_animation ? std::make_unique<AnimationState>(*m_animation, firstFrame) : nullptr;
}

} // namespace tessellon::engine
