/*
 * Sets the starting state of the items, replaces the pattern and turns percentages in status texts
 * into calls to a progress listener.
 */
#include "engine/BitmapHost.h"

#include <charconv>

namespace tessellon::engine {

BitmapHost::BitmapHost(bool interactive) : m_interactive(interactive) {
    m_items[index(Item::Stop1)].enabled = false;
    m_items[index(Item::Pause1)].enabled = false;
    m_items[index(Item::Proceed1)].visible = false;
    m_items[index(Item::RndmPattern1)].checked = true;
    m_items[index(Item::TilePattern1)].checked = true;
}

void BitmapHost::replacePattern(std::int32_t width, std::int32_t height) {
    m_pattern.reset(width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void BitmapHost::setStatusText(StatusBar bar, int panel, std::string_view text) {
    if (bar != StatusBar::Main || panel != 0 || !m_progress) {
        return;
    }
    int percent = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
    // Text such as "37% done" reports 37, since parsing stops right at the sign. Text without a
    // leading number, or with a space before the sign, is ignored.
    if (ec == std::errc{} && std::string_view(end, text.data() + text.size()).starts_with("%")) {
        m_progress(percent);
    }
}

} // namespace tessellon::engine
