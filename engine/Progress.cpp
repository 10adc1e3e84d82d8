/*
 * Turns a row count into status bar text and gives a run its yield points, where events are
 * handled, a pause is waited out and a stop is noticed.
 */
#include "engine/Progress.h"

#include <charconv>
#include <string_view>

namespace tessellon::engine {

std::int64_t progressPercent(std::int64_t row, std::int64_t rows) {
    if (rows <= 0) {
        return 100;
    }
    // Three separately rounded extended-precision operations; the rounding of the division is
    // what turns row 53 of 100 into 53.
    const long double quotient = static_cast<long double>(row) / static_cast<long double>(rows);
    const long double scaled = quotient * 100.0L;
    const long double shifted = scaled + 1.0L;
    return static_cast<std::int64_t>(shifted);
}

void showPercent(RunHost& host, StatusBar bar, std::int64_t percent) {
    constexpr std::string_view kSuffix = "% Complete";
    char text[32];
    // to_chars adds no terminator, so the suffix goes on at `end`; 20 characters plus its 10 fit
    // in `text`.
    auto [end, ec] = std::to_chars(text, text + 20, percent);
    (void)ec; // 20 characters hold any int64
    for (char c : kSuffix) {
        *end++ = c;
    }
    host.setStatusText(bar, 0, std::string_view(text, static_cast<std::size_t>(end - text)));
}

void ProgressReporter::report(std::int64_t row, std::int64_t rows) {
    const std::int64_t percent = progressPercent(row, rows);
    // Row 0 gives 1, which differs from the initial -1, so a run's first report is shown.
    if (percent == m_shown) {
        return;
    }
    m_shown = percent;
    showPercent(m_host, m_bar, percent);
    m_host.repaintStatus(m_bar);
}

void yieldWhilePaused(RunHost& host) {
    host.processEvents();
    while (host.isVisible(Item::Proceed1)) {
        host.waitForEvents();
    }
}

bool yieldPoint(RunHost& host) {
    yieldWhilePaused(host);
    // Read after the wait, so a stop made during a pause counts.
    return host.isEnabled(Item::Stop1);
}

} // namespace tessellon::engine
