#pragma once

#include "engine/GenerationSettings.h"
#include "engine/RunHost.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tessellon::engine {

// The calendar time in whole seconds since 1970-01-01 00:00 UTC, truncated to 32 bits. Tests and
// the command-line renderer replace it to fix the seed.
using Clock = std::function<std::uint32_t()>;
std::uint32_t systemClockSeconds();

// What a pattern step with no palette colour checked fails with.
inline constexpr std::string_view kNoPatternColoursMessage = "No colours are selected for the random pattern";

// The pattern's 32-bit linear congruential generator:
//   s <- s * 22695477 + 1 (mod 2^32), draw = (s >> 16) & 0x7FFF.
// The first draw after seeding already uses the advanced state.
class RandomGenerator {
  public:
    void seed(std::uint32_t state) { m_state = state; }
    // SeedRandomFromClock.
    void seedRandomFromClock(const Clock& clock) { m_state = clock(); }
    // NextRandom: 0 to 32767.
    std::uint32_t nextRandom() {
        m_state = m_state * 22695477u + 1u;
        return (m_state >> 16) & 0x7FFFu;
    }
    std::uint32_t state() const { return m_state; }

  private:
    std::uint32_t m_state = 0;
};

// draw mod n for a draw of 0 .. 32767 and n of 1 .. 25, by one multiplication: the pattern loop
// divides by nothing.
class DrawModulo {
  public:
    explicit DrawModulo(std::uint32_t n) : m_n(n), m_inverse(((std::uint64_t{1} << 32) + n - 1) / n) {}
    std::uint32_t operator()(std::uint32_t draw) const {
        const auto quotient = static_cast<std::uint32_t>((draw * m_inverse) >> 32);
        return draw - quotient * m_n;
    }

  private:
    std::uint32_t m_n;
    std::uint64_t m_inverse; // ceil(2^32 / n): exact for numerators below 2^16
};

// The pattern step of a run (GenerateRandomPattern), for a run with RndmPattern1 checked, making a
// pattern W pixels wide, the run's pattern width (runPatternWidth, RunControl.h):
//  1. (the three-argument form) W <- PatternWidth by the truncated real rule (throws Error before
//     the pattern is touched);
//  2. host.replacePattern(W, picture height): a white W x H pattern;
//  3. the palette (GenerationSettings::buildPatternPalette); with no colour checked it throws
//     Error(kNoPatternColoursMessage), leaving the cleared pattern;
//  4. seeds a RandomGenerator from `clock`;
//  5. for each row while y < the picture's height: shows the row's progress on panel 0 of the
//     pattern status bar, then writes palette[draw mod n] to each pixel x < W (one draw per
//     pixel, row order), yielding after pixel x when x != 0 and x is a multiple of
//     PatternRefreshXs, and after the row when y is a multiple of PatternRefreshLines (both by
//     the spin value rule, read at each use). A host that is not interactive gets no yields.
//  6. sets the pattern panel to "100% Complete" and returns W.
// Returns nothing when the run was stopped at a yield point; the pattern keeps what was drawn.
// The pattern bitmap is fetched at the first write after each yield, so a pattern replaced during
// a yield receives the remaining pixels within its own bounds.
std::optional<std::int32_t>
generateRandomPattern(RunHost& host, GenerationSettings& settings, std::int32_t W, const Clock& clock);
std::optional<std::int32_t> generateRandomPattern(RunHost& host, GenerationSettings& settings, const Clock& clock);

} // namespace tessellon::engine
