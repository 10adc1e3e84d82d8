#pragma once

#include "engine/Bitmap.h"
#include "engine/RunHost.h"

#include <array>
#include <functional>

namespace tessellon::cli {

// A run host over two plain bitmaps, for rendering without a window: nobody can act at a yield,
// so interactive() is false and processing events does nothing. The menu items start as an idle
// window's (Go2 enabled, Stop1 and Pause1 disabled, Proceed1 hidden), with Use Random Pattern and
// Tile Pattern checked.
//
// Not thread-safe: one host serves one run on one thread.
class CliHost final : public engine::RunHost {
  public:
    CliHost();

    // The depth picture to render; after a run, the stereogram.
    engine::Bitmap& picture() { return m_picture; }
    // The pattern: given for Use Current Pattern; after a random run, the pattern drawn.
    engine::Bitmap& pattern() { return m_pattern; }

    // Called with the percentage each time the main status bar shows "<n>% Complete".
    void setProgressListener(std::function<void(int percent)> listener) { m_progress = std::move(listener); }

    engine::PictureSize pictureSize() override { return {m_picture.width(), m_picture.height()}; }
    engine::PictureSize patternSize() override { return {m_pattern.width(), m_pattern.height()}; }
    engine::Bitmap& pictureBitmap() override { return m_picture; }
    engine::Bitmap& patternBitmap() override { return m_pattern; }
    void replacePattern(std::int32_t width, std::int32_t height) override;

    bool isEnabled(engine::Item item) override { return m_items[index(item)].enabled; }
    void setEnabled(engine::Item item, bool enabled) override { m_items[index(item)].enabled = enabled; }
    bool isVisible(engine::Item item) override { return m_items[index(item)].visible; }
    void setVisible(engine::Item item, bool visible) override { m_items[index(item)].visible = visible; }
    bool isChecked(engine::Item item) override { return m_items[index(item)].checked; }
    void setChecked(engine::Item item, bool checked) override { m_items[index(item)].checked = checked; }

    void setStatusText(engine::StatusBar bar, int panel, std::string_view text) override;
    void repaintStatus(engine::StatusBar) override {}
    void processEvents() override {}
    void waitForEvents() override {}
    bool interactive() override { return false; }

  private:
    struct ItemState {
        bool enabled = true;
        bool visible = true;
        bool checked = false;
    };
    static constexpr int kItemCount = static_cast<int>(engine::Item::GenerateWidthDots1) + 1;
    static int index(engine::Item item) { return static_cast<int>(item); }

    engine::Bitmap m_picture;
    engine::Bitmap m_pattern;
    std::array<ItemState, kItemCount> m_items{};
    std::function<void(int)> m_progress;
};

} // namespace tessellon::cli
