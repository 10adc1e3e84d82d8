#pragma once

#include "engine/Animation.h"
#include "engine/Listeners.h"
#include "engine/OutputNames.h"
#include "engine/RowPass.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::engine {

// A batch: a list of depth pictures, rendered one after another into numbered files. The one model
// of it, shared by the Generate List window (forms/Generate, a view over it that forwards what the
// user does, as the settings dialog sits over SettingsModel) and the command line's --prefix
// (cli/Render, which builds one from its arguments): the list, the start counter and the counter's
// width, the output names, the making of the output folder, the overwrite rule and the state of a
// batch under way. No Qt; file names are the file system's bytes.
//
// The frames of a batch are its list's entries in order: frame i renders files()[i] into
// outputName(i) (an entry that is a video gives its frames in turn, each frame counted: frame i
// is named outputName(i)). That is where a batch becomes an animation (setAnimation): the frames
// are then rendered in order, one run each (RunControl::go2Click), and what one frame leaves for
// the next (the labels of the dots, row by row) is the batch's frameState(), made afresh by
// startFrames() when the batch starts and lent to every frame's run (RunControl::setFrameState)
// while the renderers stay per frame. A batch that is no animation carries no state: its frames
// are independent pictures, which the window renders in order and tessellon-render in parallel,
// giving the same files.
//
// Every change is told to the listeners synchronously, after it happened (Listeners.h). Not
// thread-safe: one batch, one thread.
class BatchModel {
  public:
    struct Change {
        enum class Kind { List, Start, Digits, Prefix, Overwrite, State, Animation };
        Kind kind;
    };
    using Listener = Listeners<Change>::Listener;

    // What a batch is doing (Generate List's buttons follow it):
    //   Idle      no batch under way
    //   Running   the frames are being rendered
    //   Stopping  a stop was asked for: the batch ends at its next check and becomes Idle
    //   Failed    an error ended the batch where it stood; it stays so until a stop
    enum class State { Idle, Running, Stopping, Failed };

    // The status line of a save that an existing file kept from happening.
    static constexpr std::string_view kNotSavedMessage = "File NOT saved. Already exists.";

    BatchModel() = default;
    BatchModel(const BatchModel&) = delete;
    BatchModel& operator=(const BatchModel&) = delete;

    int subscribe(Listener listener) { return m_listeners.subscribe(std::move(listener)); }
    void unsubscribe(int id) { m_listeners.unsubscribe(id); }

    // --- the list: one file name per entry, in the order added; duplicates allowed ---
    const std::vector<std::string>& files() const { return m_files; }
    std::int64_t count() const { return static_cast<std::int64_t>(m_files.size()); }
    void add(std::vector<std::string> files);
    void clear();

    // --- the counter ---
    // The counter of the first entry (Generate List's start counter, --start): any 32-bit number.
    std::int32_t start() const { return m_start; }
    void setStart(std::int32_t start);
    // The counter of entry `index`: start + index, 64-bit, so a long list may pass 2147483647.
    std::int64_t counter(std::int64_t index) const { return std::int64_t{m_start} + index; }
    // The least number of counter digits: fixed (--digits, kMinCounterDigits .. kMaxCounterDigits),
    // or, unless fixed, counterWidth(count()).
    void setDigits(std::optional<int> digits);
    int digits() const { return m_digits ? *m_digits : counterWidth(count()); }
    // `prefix` + `counter` padded to digits() + ".bmp" (paddedOutputName).
    std::string nameFor(std::string_view prefix, std::int64_t counter) const;

    // --- the outputs ---
    // The prefix: the outputs' path without the counter and ".bmp".
    const std::string& prefix() const { return m_prefix; }
    void setPrefix(std::string prefix);
    // The output of entry `index`: nameFor(prefix(), counter(index)).
    std::string outputName(std::int64_t index) const { return nameFor(m_prefix, counter(index)); }
    // Whether an output that exists is replaced (Overwrite existing files, --overwrite).
    bool overwrite() const { return m_overwrite; }
    void setOverwrite(bool overwrite);
    // Whether a save of `name` must leave it alone: it exists and outputs are not replaced.
    bool keepsExisting(const std::string& name) const { return keepsExisting(name, m_overwrite); }
    static bool keepsExisting(const std::string& name, bool overwrite);
    // Makes the folder of an output's path (prefixFolder: everything before its last "/") with
    // every folder missing above it. Returns the folder when it does not exist afterwards ("Cannot
    // create " + it is the message), nullopt when it exists or the path names no folder.
    static std::optional<std::string> folderNotMade(std::string_view path);

    // --- a batch under way ---
    State state() const { return m_state; }
    void setState(State state);
    // The state carried from frame to frame when the batch is an animation (made by startFrames),
    // nullptr for a list of independent pictures. Owned by the batch.
    FrameState* frameState() const { return m_frameState.get(); }
    AnimationState* animationState() const { return m_frameState.get(); }

    // --- an animation ---
    // Whether the batch is an animation (Generate List's "Animation", tessellon-render --animate)
    // and its options; nullopt for a list of independent pictures. Requires animationProblem() of
    // the options to be nullopt.
    const std::optional<AnimationOptions>& animation() const { return m_animation; }
    void setAnimation(std::optional<AnimationOptions> animation);
    // Makes the state of a batch that is about to render its frames in order: a new AnimationState
    // whose first run renders frame `firstFrame` (0, or a shard's warmUpStart) when the batch is an
    // animation, none otherwise. Call it each time a batch starts: a batch started again starts
    // its animation again.
    void startFrames(std::int64_t firstFrame = 0);

  private:
    void notify(Change::Kind kind) { m_listeners.notify({kind}); }

    std::vector<std::string> m_files;
    std::int32_t m_start = 0;
    std::optional<int> m_digits;
    std::string m_prefix;
    bool m_overwrite = false;
    State m_state = State::Idle;
    std::optional<AnimationOptions> m_animation;
    std::unique_ptr<AnimationState> m_frameState;
    Listeners<Change> m_listeners;
};

} // namespace tessellon::engine
