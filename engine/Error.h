#pragma once

#include <stdexcept>
#include <string>

namespace tessellon {

// Every failure a user can meet is reported by throwing this, carrying the exact text the
// error box shows (without the full stop the box adds).
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tessellon
