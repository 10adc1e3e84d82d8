#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <vector>

namespace tessellon::cli {

// A one-line progress bar for a terminal: the share of the work done over all files, redrawn in
// place at most ten times a second. Safe to call from several threads.
class ProgressBar {
  public:
    ProgressBar(std::ostream& out, int files);
    // File `file` (0-based) has reached `percent` (0 to 100); a finished file counts as 100.
    void update(int file, int percent);
    // Clears the line, so that messages after it start on a clean line.
    void finish();

  private:
    void draw(bool force);

    std::ostream& m_out;
    std::mutex m_mutex;
    std::vector<int> m_percents;
    std::chrono::steady_clock::time_point m_lastDraw{};
    bool m_drawn = false;
};

} // namespace tessellon::cli
