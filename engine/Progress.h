#pragma once

#include "engine/RunHost.h"

#include <cstdint>

namespace tessellon::engine {

// The progress percentage of row `row` in a loop over `rows` rows: the integer part of
// row / rows * 100 + 1, each operation in extended precision (long double), so that row 53 of 100
// gives 53 and row 59 of 100 gives 59, as users of earlier versions saw. Row 0 gives 1.
// A loop over no rows reports nothing; for rows <= 0 the result is 100.
std::int64_t progressPercent(std::int64_t row, std::int64_t rows);

// Shows "<percent>% Complete" on panel 0 of a status bar and repaints it at once, calling the host
// only when the percentage differs from the one it showed last: a forced repaint per yield would
// cost more than the rows between yields. Nothing but a run writes these panels.
class ProgressReporter {
  public:
    ProgressReporter(RunHost& host, StatusBar bar) : m_host(host), m_bar(bar) {}

    void report(std::int64_t row, std::int64_t rows);

  private:
    static constexpr std::int64_t kNothingShown = -1;

    RunHost& m_host;
    StatusBar m_bar;
    std::int64_t m_shown = kNothingShown;
};

// Sets panel 0 of `bar` to "<percent>% Complete" (no repaint). No allocation.
void showPercent(RunHost& host, StatusBar bar, std::int64_t percent);

// Processes pending events once; then, as long as the run is paused (Proceed1 visible), waits
// for events and processes them. Returns when the run is not paused: Proceed and Stop both hide
// Proceed1.
void yieldWhilePaused(RunHost& host);

// A yield point of a run: yieldWhilePaused, then the stop test. Returns true while the run is
// still active (Stop1 enabled), false when it was stopped and must return at once.
bool yieldPoint(RunHost& host);

} // namespace tessellon::engine
