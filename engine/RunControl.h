#pragma once

#include "engine/GenerationSettings.h"
#include "engine/RandomPattern.h"
#include "engine/RenderPass.h"
#include "engine/RowPass.h"
#include "engine/RunHost.h"

namespace tessellon::engine {

// The pattern width W of a run, fixed for the whole run: with a random pattern (RndmPattern1
// checked) PatternWidth by the truncated real rule, which throws its Error for a text that is no
// number; else the width of the pattern in place. Whatever checks choices against the pattern
// width a run uses (the run's own refusals, Import Depth Map's, the command line's before it
// writes anything) takes it from here.
std::int32_t runPatternWidth(bool randomPattern, const GenerationSettings& settings, std::int32_t patternInPlaceWidth);
// The same for a run started now on the host.
std::int32_t runPatternWidth(RunHost& host, const GenerationSettings& settings);

// The Go menu's commands and the pattern options, over a host. The run state lives only in the
// host's menu items:
//
//   state    Go2       Stop1     Pause1              Proceed1
//   idle     enabled   disabled  disabled, visible   hidden
//   running  disabled  enabled   enabled, visible    hidden
//   paused   disabled  enabled   enabled, hidden     visible
//
// This is the one path of a run: a window binds each menu action to the member of the same name
// (Go2 -> go2Click, ...); the command-line renderer calls go2Click on a host that is not
// interactive, with a fixed clock for the pattern's seed, whether it holds the picture whole or
// streams it in bands. The steps of a run are callable on their own: renderStereogram
// (RenderPass.h), renderFullDepth (FullDepth.h), generateRandomPattern (RandomPattern.h),
// drawWidthDots (WidthDots.h); the row driver is runRowPass (RowPass.h), the yield point and
// yieldWhilePaused are in Progress.h. All host calls happen on the calling thread. Every click function
// does nothing when its item is disabled (or, for Pause1 and Proceed1, hidden), as a click on
// such an item does nothing. Holds references to the host and the settings, which must outlive it.
class RunControl {
  public:
    RunControl(RunHost& host, GenerationSettings& settings, Clock clock = systemClockSeconds);

    // The run (Go2Click), synchronous: returns when the run has completed, was stopped, or failed.
    //  1. main panel 0 <- "0% Complete";
    //  2. enables Stop1, disables Go2, enables Pause1, then enables SavePattern1, RndmPattern1,
    //     CurrentPattern1 and CopyPattern1;
    //  3. asks the host for a map to render in full depth (RunHost::fullDepthMap); without one,
    //     captures the depths (GenerationSettings::captureDepths);
    //  4. fixes the pattern width W (runPatternWidth), then: with RndmPattern1 checked, refuses
    //     full-depth choices that do not suit W (fullDepthProblem) and runs the pattern step
    //     (generateRandomPattern) for W;
    //  5. main panel 1 <- "Pattern Width: <W>, Pattern Height: <pattern height>"; with the
    //     pattern in place, the refusal of step 4 comes after this step;
    //  6. the render pass: with a frame state lent (setFrameState), its beginFrame first (the
    //     picture's size, RndmPattern1, the palette); then the row driver (runRowPass) with the
    //     frame's renderer, FullDepthRows for a full-depth map, else StereogramRows, each given
    //     the frame state; a host whose picture is streamed
    //     (RunHost::pictureStream, the command line's band pipeline) has its rows rendered through
    //     the stream;
    //  7. with GenerateWidthDots1 checked, the width dots (drawWidthDots; in full depth at the far
    //     separation the renderer used, fullDepthFarSeparation);
    //  8. the frame state's endFrame, if one was lent; main panel 0 <- "100% Complete";
    //  9. disables Stop1, disables Pause1, shows Pause1, hides Proceed1, enables Go2.
    // A stop at a yield point returns at once (the items already show idle). An Error from any
    // step propagates and leaves the items in the running state until stop1Click.
    // Returns true when the run completed (step 9 reached); false when Go2 was disabled, so
    // nothing ran, or when the run was stopped.
    bool go2Click();

    // Stop1Click, while Stop1 is enabled: the items back to idle as step 9 puts them.
    // A run notices at its next yield point (or pixel pair of the width dots).
    void stop1Click();
    // Pause1Click: hides Pause1, shows Proceed1. A run waits at its next yield point.
    void pause1Click();
    // Proceed1Click: hides Proceed1, shows Pause1.
    void proceed1Click();

    // RndmPattern1Click and CurrentPattern1Click: each swaps the pair of checks, so exactly one of
    // them stays checked (clicking either while RndmPattern1 is checked leaves CurrentPattern1
    // checked, and the other way round).
    void rndmPattern1Click();
    void currentPattern1Click();
    // GenerateWidthDots1Click: toggles the check, nothing else.
    void generateWidthDots1Click();

    // Threads for the render pass when the host is not interactive (0: one per core).
    void setPassOptions(const PassOptions& options) { m_passOptions = options; }

    // The state a batch that is an animation carries from frame to frame (FrameState, RowPass.h),
    // lent to the renderers of the next go2Click, which takes it: the runs after it get none
    // unless a state is lent again (a run the user starts between two frames renders on its own).
    // nullptr lends nothing. The batch owns the state and renders its frames in order, setting each
    // frame's picture (or map) on the host, lending the state and calling go2Click. Not owned.
    void setFrameState(FrameState* state) { m_frameState = state; }

  private:
    // The idle state (step 9 and Stop): disables Stop1, disables Pause1, shows Pause1, hides
    // Proceed1, enables Go2. Nothing runs between these writes, so their order is seen by no one.
    void showIdle();
    void swapPatternMode();

    RunHost& m_host;
    GenerationSettings& m_settings;
    Clock m_clock;
    PassOptions m_passOptions;
    FrameState* m_frameState = nullptr;
};

} // namespace tessellon::engine
