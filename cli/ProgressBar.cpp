/*
 * Keeps one percentage per file and draws their average as a single terminal line. update stores a
 * value and calls draw, which may skip the output; finish erases the line. Both public calls take
 * the mutex, and draw relies on update already holding it.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace tessellon::cli {

namespace {
constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
} // namespace

ProgressBar::ProgressBar(std::ostream& out, int files) : m_out(out), m_percents(static_cast<std::size_t>(files), 0) {}

void ProgressBar::update(int file, int percent) {
    std::lock_guard lock(m_mutex);
    if (file < 0 || static_cast<std::size_t>(file) >= m_percents.size()) {
        return;
    }
    m_percents[static_cast<std::size_t>(file)] = std::clamp(percent, 0, 100);
    draw(percent >= 100);
}

void ProgressBar::draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // The first draw and a file reaching 100 skip the wait. A value held back here stays stored
    // and shows at the next redraw.
    if (!force && m_drawn && now - m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    m_drawn = true;
    const long long sum = std::accumulate(m_percents.begin(), m_percents.end(), 0LL);
    const long long total = static_cast<long long>(m_percents.size()) * 100;
    // Files at 50 and 100 give 150 * 100 / 200 = 75 percent, which fills 30 of the 40 cells.
    const int percent = total == 0 ? 100 : static_cast<int>(sum * 100 / total);
    const int filled = percent * kBarWidth / 100;
    const auto done = std::count(m_percents.begin(), m_percents.end(), 100);
    m_out << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << percent << "%  " << done << "/"
          << m_percents.size() << (m_percents.size() == 1 ? " file" : " files") << std::flush;
}

void ProgressBar::finish() {
    std::lock_guard lock(m_mutex);
    if (m_drawn) {
        m_out << "\r\033[K" << std::flush;
        m_drawn = false;
    }
}

} // namespace tessellon::cli
