/*
 * Stands in for a window during a run: menu state and bitmaps live in memory, and progress takes
 * two steps, setStatusText parsing a percentage that the next repaintStatus passes to the
 * listener.
 */
#include "engine/BitmapHost.h"

#include <charconv>
#include <stdexcept>

namespace tessellon::engine {

BitmapHost::BitmapHost(bool interactive) : m_interactive(interactive) {
    m_items[index(Item::Stop1)].enabled = false;
    m_items[index(Item::Pause1)].enabled = false;
    m_items[index(Item::Proceed1)].visible = false;
    m_items[index(Item::RndmPattern1)].checked = true;
    m_items[index(Item::TilePattern1)].checked = true;
}

void BitmapHost::replacePattern(std::int32_t width, std::int32_t height) {
    // A negative side counts as zero, so -3 by 5 asks for 0 by 5.
    m_pattern.reset(width < 0 ? 0 : width, height < 0 ? 0 : height);
}

PictureSize BitmapHost::pictureSize() {
    return m_stream != nullptr ? m_streamedSize : PictureSize{m_picture.width(), m_picture.height()};
}

Bitmap& BitmapHost::pictureBitmap() {
    if (m_stream != nullptr) {
        throw std::logic_error("a streamed picture is never held whole");
    }
    return m_picture;
}

void BitmapHost::setStatusText(StatusBar bar, int panel, std::string_view text) {
    if (bar != StatusBar::Main || panel != 0 || !m_progress) {
        return;
    }
    int percent = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
    // The sign must directly follow the digits: "42% Complete" gives 42, while "42 %" or text
    // without a leading number gives -1, which keeps repaintStatus silent.
    const bool isPercent = ec == std::errc{} && std::string_view(end, text.data() + text.size()).starts_with("%");
    m_shownPercent = isPercent ? percent : -1;
}

void BitmapHost::repaintStatus(StatusBar bar) {
    // The value stays after a repaint, so repainting twice reports it twice.
    if (bar == StatusBar::Main && m_progress && m_shownPercent >= 0) {
        m_progress(m_shownPercent);
    }
}

} // namespace tessellon::engine
