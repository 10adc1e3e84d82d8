#pragma once

#include "engine/Color.h"
#include "engine/GenerationSettings.h"
#include "engine/Listeners.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tessellon::engine {

// The order in which Change All, Invert, Add and Depth Default visit the depth boxes, as indices
// into kDepthTable: Red, Blue, Aqua, Purple, Fuchsia, Maroon, Teal, Gray, Silver, Olive, Navy,
// Black, White, Yellow, Lime, Green. (Stair Step walks kDepthTable's own order.)
inline constexpr std::array<int, kDepthCount> kToolOrder{0, 2, 3, 4, 5, 1, 8, 12, 13, 9, 6, 15, 14, 11, 10, 7};

inline constexpr std::string_view kSelectAllCaption = "Select &All";
inline constexpr std::string_view kDeselectAllCaption = "Deselect &All";

// What a depth tool reports when a sum or a negation leaves the signed 32-bit range.
inline constexpr std::string_view kIntegerOverflowMessage = "Integer overflow";

// The three captions drawn in a custom colour.
enum class CustomCaption : int { Custom1Box, Custom2Box, CustomLbl };
inline constexpr int kCustomCaptionCount = 3;

// A change of the dialog's own state, for a view to follow.
struct ModelChange {
    enum class Kind {
        SaveEnabled,             // saveEnabled()
        SelectAllCaption,        // selectAllCaption() may read differently
        CaptionColor,            // captionColor(CustomCaption(which))
        CustomDotColorAvailable, // customDotColorAvailable()
        ResetAttribEnabled,      // resetAttribEnabled()
    };
    Kind kind;
    int which = 0;
};

// The settings dialog without its widgets: its own state ("&Save Changes" enabled, caption
// colours, custom dot colour availability, "&Reset Attributes" enabled) and the reactions and
// tools that rewrite the settings.
//
// The model subscribes to the settings it is given, so it reacts to every writer alike: the
// dialog's widgets, the settings file reader, a spin value read that resets a bad text. The
// settings object must outlive the model; the model unsubscribes when it is destroyed.
//
// Reactions to a settings change:
//   - any change of a box text, a check mark or the Select All state, and a user's pick in either
//     list, enables "&Save Changes"; a program write of a list index does not;
//   - a text change of ChangeAllEdit copies that text, character for character, into the sixteen
//     depth boxes in kToolOrder;
//   - a text change of CustomC1Edit, CustomC2Edit or CustomWCEdit reads that box by the spin
//     value rule and makes the value the caption colour of Custom1Box, Custom2Box or CustomLbl;
//   - a user's pick in the width-dot colour list makes the custom dot colour available exactly
//     when the picked index is 16 ("Custom").
class SettingsModel {
  public:
    using Listener = Listeners<ModelChange>::Listener;

    explicit SettingsModel(GenerationSettings& settings);
    ~SettingsModel();
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    GenerationSettings& settings() { return m_settings; }
    const GenerationSettings& settings() const { return m_settings; }

    // Listeners are told synchronously of every change of the state below, after it happened.
    int subscribe(Listener listener) { return m_listeners.subscribe(std::move(listener)); }
    void unsubscribe(int id) { m_listeners.unsubscribe(id); }

    // --- the dialog's own state ---
    // "&Save Changes": unsaved changes exist. Disabled at creation; a successful save and the end
    // of start-up disable it.
    bool saveEnabled() const { return m_saveEnabled; }
    void setSaveEnabled(bool enabled);

    // The caption of SelectAllBtn, from the Select All state: "Deselect &All" when it is not 0.
    std::string_view selectAllCaption() const;

    // The caption colour of a custom box or label; nullopt is the normal text colour (until its
    // box first changes).
    std::optional<TColor> captionColor(CustomCaption caption) const {
        return m_captionColors[static_cast<int>(caption)];
    }

    // Whether CustomLbl and CustomWCEdit are enabled. The settings file reader sets it from the
    // loaded index; a user's pick sets it by itself.
    bool customDotColorAvailable() const { return m_customDotColorAvailable; }
    void setCustomDotColorAvailable(bool available);

    // Whether "&Reset Attributes" is enabled: set when start-up loads the window attributes file,
    // cleared when Reset Attributes deleted it.
    bool resetAttribEnabled() const { return m_resetAttribEnabled; }
    void setResetAttribEnabled(bool enabled);

    // --- tools ---
    // Invert: each depth box in kToolOrder, read by the whole number rule, gets its negation.
    // Add: each depth box in kToolOrder is read, then AddToAllEdit, both by the whole number rule,
    // and the box gets the sum.
    // Stair Step: RedDepthEdit stays; each following box in kDepthTable order gets the value of
    // the box before it (whole number rule, the text just written) plus StairStepEdit (spin value
    // rule, so a bad step reads as 0 and its text becomes "0").
    //
    // Each throws Error with the whole number rule's message at the first bad text, or with
    // kIntegerOverflowMessage when a result leaves the signed 32-bit range: the boxes handled
    // before keep their new values, the failing box and those after it keep their old ones.
    void invert();
    void add();
    void stairStep();

    // Select All: with state 0 checks the 25 palette boxes in palette order and sets the state to
    // 1; otherwise unchecks them and sets it to 0. Then enables "&Save Changes". Does not look at
    // the boxes' states and leaves SavWinChkBox alone.
    void selectAllToggle();

    // The Default button of the depth and colour page: tool boxes and pattern width, the depths
    // in kToolOrder, the 25 palette marks in order, both custom colours by set-value, Select All
    // state 0.
    void depthDefaults();
    // The Default button of the miscellaneous page: list indices 0 and 14 (program writes), the
    // dot size, cadences and custom dot colour by set-value, the custom dot colour made
    // unavailable, SavWinChkBox unchecked. "&Reset Attributes" is not touched.
    void miscDefaults();
    // "Set All To Defaults": depthDefaults() then miscDefaults().
    void allDefaults();

  private:
    void onSettingsChange(const SettingsChange& change);
    void setCaptionColor(CustomCaption caption, TColor color);
    void notify(const ModelChange& change);
    void writeDepth(int depthIndex, std::int64_t value);

    GenerationSettings& m_settings;
    int m_subscription = 0;

    bool m_saveEnabled = false;
    std::array<std::optional<TColor>, kCustomCaptionCount> m_captionColors{};
    bool m_customDotColorAvailable = false;
    bool m_resetAttribEnabled = false;

    Listeners<ModelChange> m_listeners;
};

} // namespace tessellon::engine
