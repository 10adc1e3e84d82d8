#pragma once

#include "engine/GenerationSettings.h"
#include "engine/RandomPattern.h"
#include "engine/RenderPass.h"
#include "engine/RunHost.h"

namespace tessellon::engine {

// The Go menu's commands and the pattern options, over a host. The run state lives only in the
// host's menu items:
//
//   state    Go2       Stop1     Pause1              Proceed1
//   idle     enabled   disabled  disabled, visible   hidden
//   running  disabled  enabled   enabled, visible    hidden
//   paused   disabled  enabled   enabled, hidden     visible
//
// A window binds each menu action to the member of the same name (Go2 -> go2Click, ...); the
// command-line renderer calls go2Click on a host that is not interactive, with a fixed clock for
// the pattern's seed. The steps of a run are callable on their own: renderStereogram
// (RenderPass.h), generateRandomPattern (RandomPattern.h), drawWidthDots (WidthDots.h); the yield
// point and yieldWhilePaused are in Progress.h. All host calls happen on the calling thread. Every click function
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
    //  4. with RndmPattern1 checked, the pattern step (generateRandomPattern), else W is the width
    //     of the pattern picture; in full depth, choices that do not suit the pattern width in the
    //     settings (fullDepthProblem) fail the run before the pattern step;
    //  5. main panel 1 <- "Pattern Width: <W>, Pattern Height: <pattern height>";
    //  6. the render pass: renderFullDepth for a full-depth map, else renderStereogram;
    //  7. with GenerateWidthDots1 checked, the width dots (drawWidthDots; in full depth at the far
    //     separation the renderer used, fullDepthFarSeparation);
    //  8. main panel 0 <- "100% Complete";
    //  9. disables Stop1, disables Pause1, shows Pause1, hides Proceed1, enables Go2.
    // A stop at a yield point returns at once (the items already show idle). An Error from any
    // step propagates and leaves the items in the running state until stop1Click.
    // Returns true when the run completed (step 9 reached); false when Go2 was disabled, so
    // nothing ran, or when the run was stopped.
    bool go2Click();

    // Stop1Click: disables Stop1, enables Go2, disables Pause1, shows Pause1, hides Proceed1.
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

  private:
    void swapPatternMode();

    RunHost& m_host;
    GenerationSettings& m_settings;
    Clock m_clock;
    PassOptions m_passOptions;
};

} // namespace tessellon::engine
