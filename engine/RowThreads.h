#pragma once

#include <cstdint>
#include <functional>

namespace tessellon::engine {

// Threads for a pass whose rows are independent (the render passes on a host that is not
// interactive), kept from their first use to the end of the process: a pass then pays no thread
// start-up, and it never waits for a helper the system has not scheduled yet. A helper joins a
// pass only while the pass is still handing out work, and the pass waits only for helpers that
// joined, so on a busy machine a small pass is never slower than on one thread.

// Below this many pixels (about a millisecond of work on one core) threads cost more than they
// save: on a busy machine the pass would wait for a helper the system has set aside in the
// middle of its rows longer than the helper could have saved.
inline constexpr std::int64_t kMinPixelsForThreads = std::int64_t{1} << 21;

// The threads a pass asks for: `requested`, or one per core when it is 0.
unsigned passThreadCount(unsigned requested);

// Rows first .. end - 1 in claims of `rowsPerClaim` rows (at least 1), taken by the calling
// thread and up to threads - 1 helpers: renderClaim(y0, count) runs for each claim on whichever
// thread took it, and beforeClaim(y0) on the calling thread before each claim it takes itself
// (the progress texts: the calling thread is the only one that talks to a host). Returns when
// every claim is done. Passes with helpers are serialised: a second caller waits until the first
// has finished; with threads <= 1 the calling thread does every claim and waits for nobody.
// An exception from either function ends the handing out of claims and propagates from here once
// every thread has left its claim; the rows of claims not taken stay as they were.
void renderClaimsOnPassThreads(unsigned threads,
                               std::int64_t first,
                               std::int64_t end,
                               std::int64_t rowsPerClaim,
                               const std::function<void(std::int64_t y0, std::int64_t count)>& renderClaim,
                               const std::function<void(std::int64_t y0)>& beforeClaim);

} // namespace tessellon::engine
