/*
 * Keeps the settings dialog's derived state in step with the settings and rewrites them in bulk.
 * The tools and default buttons write only through the settings object; its change notices come
 * back to onSettingsChange, which updates caption colours, the custom dot colour and the unsaved
 * mark, then tells the model's own listeners. State is stored before its notice goes out, so a
 * listener reads the new value.
 */
#include "engine/SettingsModel.h"

#include "engine/Error.h"
#include "engine/Numbers.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tessellon::engine {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Gives nullopt for a box that colours no caption, which ends the reaction to its text change
// there.
std::optional<CustomCaption> captionOf(Box box) {
    switch (box) {
    case Box::Custom1Color:
        return CustomCaption::Custom1Box;
    case Box::Custom2Color:
        return CustomCaption::Custom2Box;
    case Box::DotCustomColor:
        return CustomCaption::CustomLbl;
    default:
        return std::nullopt;
    }
}

} // namespace

SettingsModel::SettingsModel(GenerationSettings& settings) : m_settings(settings) {
    // The callback holds this, so the model must stay at one address and unsubscribe before it
    // goes.
    m_subscription = m_settings.subscribe([this](const SettingsChange& change) { onSettingsChange(change); });
}

SettingsModel::~SettingsModel() {
    m_settings.unsubscribe(m_subscription);
}

void SettingsModel::notify(const ModelChange& change) {
    m_listeners.notify(change);
}

void SettingsModel::onSettingsChange(const SettingsChange& change) {
    switch (change.kind) {
    case SettingsChange::Kind::Text: {
        const auto box = static_cast<Box>(change.which);
        if (box == Box::ChangeAll) {
            // Copy before writing: the depth writes notify listeners that could touch the box.
            const std::string text = m_settings.text(Box::ChangeAll);
            // Each write comes back here as a text change of a depth box, which has no reaction of
            // its own beyond the unsaved mark, so the nesting ends after one level.
            for (int index : kToolOrder) {
                m_settings.setText(depthBox(index), text);
            }
        } else if (auto caption = captionOf(box)) {
            // Reading a bad text resets the box, which reports a nested change of the same box;
            // the equality test in setCaptionColor keeps the same colour from being announced
            // twice.
            setCaptionColor(*caption, static_cast<TColor>(m_settings.spinValue(box)));
        }
        setSaveEnabled(true);
        break;
    }
    case SettingsChange::Kind::Flag:
        setSaveEnabled(true);
        break;
    case SettingsChange::Kind::SelectAllState:
        notify({ModelChange::Kind::SelectAllCaption});
        setSaveEnabled(true);
        break;
    case SettingsChange::Kind::Choice:
        // Only a pick by the user runs the list's handler; the position list has none, but a pick
        // there is still an unsaved change.
        if (!change.byUser) {
            // Leaves the custom dot colour's availability alone too, so code that sets the list
            // index must set that itself, as miscDefaults does.
            break;
        }
        if (static_cast<Choice>(change.which) == Choice::DotColor) {
            setCustomDotColorAvailable(m_settings.choice(Choice::DotColor) == kDotColorCustomIndex);
        }
        setSaveEnabled(true);
        break;
    }
}

void SettingsModel::setSaveEnabled(bool enabled) {
    if (m_saveEnabled == enabled) {
        return;
    }
    m_saveEnabled = enabled;
    notify({ModelChange::Kind::SaveEnabled});
}

std::string_view SettingsModel::selectAllCaption() const {
    return m_settings.selectAllState() != 0 ? kDeselectAllCaption : kSelectAllCaption;
}

// A slot starts as nullopt, which differs from every colour, so even a first colour of 0 is
// announced. Nothing sets a slot back to nullopt.
void SettingsModel::setCaptionColor(CustomCaption caption, TColor color) {
    auto& slot = m_captionColors[static_cast<int>(caption)];
    if (slot == color) {
        return;
    }
    slot = color;
    notify({ModelChange::Kind::CaptionColor, static_cast<int>(caption)});
}

void SettingsModel::setCustomDotColorAvailable(bool available) {
    if (m_customDotColorAvailable == available) {
        return;
    }
    m_customDotColorAvailable = available;
    notify({ModelChange::Kind::CustomDotColorAvailable});
}

void SettingsModel::setResetAttribEnabled(bool enabled) {
    if (m_resetAttribEnabled == enabled) {
        return;
    }
    m_resetAttribEnabled = enabled;
    notify({ModelChange::Kind::ResetAttribEnabled});
}

// The tools compute in 64 bits and refuse a result outside the signed 32-bit range instead of
// letting it wrap: a wrapped depth (2147483647 + 1 becoming -2147483648) would silently turn the
// scene inside out.
void SettingsModel::writeDepth(int depthIndex, std::int64_t value) {
    // Both ends of the range are accepted. Inverting -2147483648 gives 2147483648, one above the
    // maximum, and throws before the box is touched.
    if (value < kInt32Min || value > kInt32Max) {
        throw Error(std::string(kIntegerOverflowMessage));
    }
    m_settings.setText(depthBox(depthIndex), std::to_string(value));
}

// Boxes are written one by one with no rollback: if the third box visited fails, the first two
// stay negated, and a second call would turn them back.
void SettingsModel::invert() {
    for (int index : kToolOrder) {
        const std::int64_t value = m_settings.wholeNumber(depthBox(index));
        writeDepth(index, -value);
    }
}

void SettingsModel::add() {
    for (int index : kToolOrder) {
        const std::int64_t value = m_settings.wholeNumber(depthBox(index));
        // Read before the first write, so a bad amount stops the tool with every depth unchanged.
        const std::int64_t amount = m_settings.wholeNumber(Box::AddToAll);
        writeDepth(index, value + amount);
    }
}

void SettingsModel::stairStep() {
    for (int index = 1; index < kDepthCount; ++index) {
        // Reads back what the last pass wrote, so steps accumulate: a first depth of 10 and a step
        // of 5 give 10, 15, 20.
        const std::int64_t previous = m_settings.wholeNumber(depthBox(index - 1));
        const std::int64_t step = m_settings.spinValue(Box::StairStep);
        writeDepth(index, previous + step);
    }
}

void SettingsModel::selectAllToggle() {
    // Decided once, before the writes below notify listeners, so all rows get the same mark.
    const bool check = m_settings.selectAllState() == 0;
    for (int row = 0; row < kPaletteSize; ++row) {
        m_settings.setFlag(paletteFlag(row), check);
    }
    m_settings.setSelectAllState(check ? 1 : 0);
    setSaveEnabled(true);
}

void SettingsModel::depthDefaults() {
    // ChangeAll must come before the depth loop: a change of its text is copied into all the depth
    // boxes, and would overwrite their individual defaults if it came later.
    for (Box box : {Box::ChangeAll, Box::AddToAll, Box::StairStep, Box::PatternWidth}) {
        m_settings.setText(box, std::string(boxInfo(box).defaultText));
    }
    for (int index : kToolOrder) {
        m_settings.setText(depthBox(index), std::string(boxInfo(depthBox(index)).defaultText));
    }
    for (int row = 0; row < kPaletteSize; ++row) {
        const Flag flag = paletteFlag(row);
        const bool on =
            flag == Flag::CheckBox3 || flag == Flag::CheckBox4 || flag == Flag::CheckBox13 || flag == Flag::CheckBox16;
        m_settings.setFlag(flag, on);
    }
    m_settings.setValue(Box::Custom1Color, 0);
    m_settings.setValue(Box::Custom2Color, 0);
    m_settings.setSelectAllState(0);
}

void SettingsModel::miscDefaults() {
    m_settings.setChoice(Choice::DotPosition, 0);
    m_settings.setChoice(Choice::DotColor, kDotColorWhiteIndex);
    for (Box box : {Box::DotWidth,
                    Box::DotHeight,
                    Box::RefreshLines,
                    Box::RefreshXs,
                    Box::PatternRefreshLines,
                    Box::PatternRefreshXs,
                    Box::DotCustomColor}) {
        m_settings.setValue(box, parseWholeNumber(boxInfo(box).defaultText).value_or(0));
    }
    // The setChoice above is not a user's pick, so the change handler does not do this.
    setCustomDotColorAvailable(false);
    m_settings.setFlag(Flag::SaveWindowAttributes, false);
}

// The two halves write different settings, so neither undoes the other.
void SettingsModel::allDefaults() {
    depthDefaults();
    miscDefaults();
}

} // namespace tessellon::engine
