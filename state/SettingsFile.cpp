#include "state/SettingsFile.h"

#include "engine/Numbers.h"
#include "state/AtomicFile.h"
#include "state/StateFiles.h"
#include "state/WordReader.h"

#include <algorithm>
#include <array>
#include <optional>

// The settings file: ASCII text, the header word "Format1.0", then 58 signed 32-bit decimal
// values in eight lines (see kSlots for the file order and the line ends). Flags are 1 or 0; the
// two list indices are written as they stand (-1: nothing selected). The reader ignores the line
// structure, stops at the first word that is not a whole number, and ends the file at a 0x1A byte.

namespace tessellon::state {

using engine::Box;
using engine::Choice;
using engine::Flag;

namespace {

struct Slot {
    enum class Kind { Flag, Box, SelectAll, Choice };
    Kind kind;
    int which;
    bool lineEnd = false; // CR LF after the value (none after the last value of the file)
    std::optional<std::int32_t> preset{};
};

constexpr Slot flagSlot(Flag f) {
    return {Slot::Kind::Flag, static_cast<int>(f)};
}
constexpr Slot boxSlot(Box b, bool lineEnd = false) {
    return {Slot::Kind::Box, static_cast<int>(b), lineEnd};
}

constexpr int kValueCount = 58;

// The 58 values in file order.
constexpr std::array<Slot, kValueCount> kSlots{{
    // line 2: the palette marks, both custom colours, the Select All state
    flagSlot(Flag::CheckBox1),
    flagSlot(Flag::CheckBox2),
    flagSlot(Flag::CheckBox3),
    flagSlot(Flag::CheckBox4),
    flagSlot(Flag::CheckBox5),
    flagSlot(Flag::CheckBox6),
    flagSlot(Flag::CheckBox7),
    flagSlot(Flag::CheckBox8),
    flagSlot(Flag::CheckBox9),
    flagSlot(Flag::CheckBox10),
    flagSlot(Flag::CheckBox11),
    flagSlot(Flag::CheckBox12),
    flagSlot(Flag::CheckBox13),
    flagSlot(Flag::CheckBox14),
    flagSlot(Flag::CheckBox15),
    flagSlot(Flag::CheckBox16),
    flagSlot(Flag::CheckBox17),
    flagSlot(Flag::CheckBox18),
    flagSlot(Flag::CheckBox19),
    flagSlot(Flag::CheckBox20),
    flagSlot(Flag::CheckBox21),
    flagSlot(Flag::CheckBox22),
    flagSlot(Flag::CheckBox23),
    flagSlot(Flag::Custom1Box),
    flagSlot(Flag::Custom2Box),
    boxSlot(Box::Custom1Color),
    boxSlot(Box::Custom2Color),
    {Slot::Kind::SelectAll, 0, true},
    // line 3
    boxSlot(Box::RefreshLines),
    boxSlot(Box::PatternWidth),
    boxSlot(Box::RedDepth),
    boxSlot(Box::BlueDepth),
    boxSlot(Box::AquaDepth),
    boxSlot(Box::PurpleDepth),
    boxSlot(Box::FuchsiaDepth),
    boxSlot(Box::MaroonDepth, true),
    // line 4
    boxSlot(Box::TealDepth),
    boxSlot(Box::GrayDepth),
    boxSlot(Box::SilverDepth),
    boxSlot(Box::OliveDepth),
    boxSlot(Box::NavyDepth),
    boxSlot(Box::BlackDepth),
    boxSlot(Box::WhiteDepth),
    boxSlot(Box::ChangeAll, true),
    // line 5
    boxSlot(Box::YellowDepth),
    boxSlot(Box::GreenDepth),
    boxSlot(Box::LimeDepth),
    boxSlot(Box::AddToAll),
    boxSlot(Box::StairStep, true),
    // line 6: the five values preset before reading
    {Slot::Kind::Choice, static_cast<int>(Choice::DotPosition), false, 0},
    {Slot::Kind::Choice, static_cast<int>(Choice::DotColor), false, engine::kDotColorWhiteIndex},
    {Slot::Kind::Box, static_cast<int>(Box::DotWidth), false, 8},
    {Slot::Kind::Box, static_cast<int>(Box::DotHeight), false, 8},
    {Slot::Kind::Flag, static_cast<int>(Flag::SaveWindowAttributes), false, 1},
    boxSlot(Box::RefreshXs, true),
    // line 7
    boxSlot(Box::DotCustomColor, true),
    // line 8
    boxSlot(Box::PatternRefreshXs),
    boxSlot(Box::PatternRefreshLines),
}};

// Where a field stands in kSlots, or -1.
constexpr int slotOf(Slot::Kind kind, int which) {
    for (int i = 0; i < kValueCount; ++i) {
        if (kSlots[i].kind == kind && kSlots[i].which == which) {
            return i;
        }
    }
    return -1;
}

// Every field of the settings is in the file exactly once.
constexpr bool everyFieldOnce() {
    auto once = [](Slot::Kind kind, int which) {
        int count = 0;
        for (const Slot& slot : kSlots) {
            count += slot.kind == kind && slot.which == which ? 1 : 0;
        }
        return count == 1;
    };
    for (int b = 0; b < engine::kBoxCount; ++b) {
        if (!once(Slot::Kind::Box, b)) {
            return false;
        }
    }
    for (int f = 0; f < engine::kFlagCount; ++f) {
        if (!once(Slot::Kind::Flag, f)) {
            return false;
        }
    }
    for (int c = 0; c < engine::kChoiceCount; ++c) {
        if (!once(Slot::Kind::Choice, c)) {
            return false;
        }
    }
    return once(Slot::Kind::SelectAll, 0);
}
static_assert(everyFieldOnce());
static_assert(engine::kBoxCount + engine::kFlagCount + engine::kChoiceCount + 1 == kValueCount);

constexpr int kChangeAllSlot = slotOf(Slot::Kind::Box, static_cast<int>(Box::ChangeAll));
constexpr int kDotColorSlot = slotOf(Slot::Kind::Choice, static_cast<int>(Choice::DotColor));
// The first of the sixteen depths in the file. The apply order puts ChangeAllEdit before it, so
// no depth may come earlier.
constexpr int kFirstDepthSlot = [] {
    int first = kValueCount;
    for (int d = 0; d < engine::kDepthCount; ++d) {
        first = std::min(first, slotOf(Slot::Kind::Box, static_cast<int>(engine::depthBox(d))));
    }
    return first;
}();
static_assert(kFirstDepthSlot == slotOf(Slot::Kind::Box, static_cast<int>(Box::RedDepth)));
static_assert(kChangeAllSlot > kFirstDepthSlot);

// The order in which loaded values are applied: the file order, except that ChangeAllEdit comes
// before the depth boxes, since setting it copies its text into all of them.
constexpr std::array<int, kValueCount> kApplyOrder = [] {
    std::array<int, kValueCount> order{};
    int n = 0;
    for (int i = 0; i < kFirstDepthSlot; ++i) {
        order[n++] = i;
    }
    order[n++] = kChangeAllSlot;
    for (int i = kFirstDepthSlot; i < kValueCount; ++i) {
        if (i != kChangeAllSlot) {
            order[n++] = i;
        }
    }
    return order;
}();

std::int32_t readSlot(engine::GenerationSettings& settings, const Slot& slot) {
    switch (slot.kind) {
    case Slot::Kind::Flag:
        return settings.flag(static_cast<Flag>(slot.which)) ? 1 : 0;
    case Slot::Kind::Box:
        return settings.spinValue(static_cast<Box>(slot.which));
    case Slot::Kind::SelectAll:
        return settings.selectAllState();
    case Slot::Kind::Choice:
        return settings.choice(static_cast<Choice>(slot.which));
    }
    return 0;
}

void applySlot(engine::GenerationSettings& settings, const Slot& slot, std::int32_t value) {
    switch (slot.kind) {
    case Slot::Kind::Flag:
        settings.setFlag(static_cast<Flag>(slot.which), value != 0);
        break;
    case Slot::Kind::Box:
        settings.setValue(static_cast<Box>(slot.which), value);
        break;
    case Slot::Kind::SelectAll:
        settings.setSelectAllState(value);
        break;
    case Slot::Kind::Choice:
        settings.setChoice(static_cast<Choice>(slot.which), value);
        break;
    }
}

// Byte-wise comparison as unsigned values; a proper prefix sorts first.
int compareHeader(std::string_view word) {
    const std::size_t n = std::min(word.size(), kSettingsHeader.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(word[i]);
        const auto b = static_cast<unsigned char>(kSettingsHeader[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (word.size() == kSettingsHeader.size()) {
        return 0;
    }
    return word.size() < kSettingsHeader.size() ? -1 : 1;
}

} // namespace

std::string formatSettingsFile(engine::GenerationSettings& settings) {
    std::string text(kSettingsHeader);
    text += "\r\n";
    for (int i = 0; i < kValueCount; ++i) {
        text += std::to_string(readSlot(settings, kSlots[i]));
        if (kSlots[i].lineEnd) {
            text += "\r\n";
        } else if (i + 1 < kValueCount) {
            text += ' ';
        }
    }
    return text;
}

bool WriteSettingsFile(const std::string& path, engine::GenerationSettings& settings) {
    return writeFileAtomically(path, formatSettingsFile(settings));
}

SettingsLoadResult LoadSettingsFile(const std::string& path, engine::SettingsModel& model) {
    using Status = SettingsLoadResult::Status;
    SettingsLoadResult result;

    std::array<std::optional<std::int32_t>, kValueCount> values;
    for (int i = 0; i < kValueCount; ++i) {
        values[i] = kSlots[i].preset;
    }

    WordReader reader(path);
    if (!reader.isOpen()) {
        result.status = Status::CannotOpen;
        return result;
    }
    // A header longer than "Format1.0" is decided by its first ten bytes, so the rest of it is
    // skipped rather than held.
    std::string word;
    if (reader.next(word, kSettingsHeader.size() + 1) == WordReader::Status::End) {
        result.status = Status::NoWord;
        return result;
    }
    if (compareHeader(word) > 0) {
        result.status = Status::HeaderRejected;
        return result;
    }
    for (int i = 0; i < kValueCount; ++i) {
        if (reader.next(word) != WordReader::Status::Word) {
            break;
        }
        const auto value = engine::parseWholeNumber(word);
        if (!value) {
            break;
        }
        values[i] = *value;
        ++result.valuesRead;
    }

    engine::GenerationSettings& settings = model.settings();
    for (int i : kApplyOrder) {
        if (values[i]) {
            applySlot(settings, kSlots[i], *values[i]);
        }
    }
    model.setCustomDotColorAvailable(*values[kDotColorSlot] == engine::kDotColorCustomIndex);
    result.status = Status::Applied;
    return result;
}

bool saveSettingsChanges(engine::SettingsModel& model, std::string_view programDirectory) {
    if (!WriteSettingsFile(stateFilePath(programDirectory, kSettingsFileName), model.settings())) {
        return false;
    }
    model.setSaveEnabled(false);
    return true;
}

} // namespace tessellon::state
