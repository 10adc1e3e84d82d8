#pragma once

#include "engine/Bitmap.h"
#include "engine/RunHost.h"

#include <array>
#include <functional>
#include <memory>

namespace tessellon::engine {

// A run host over two plain bitmaps, for rendering without a window (the command-line renderer,
// the start-up picture, benchmarks), or over a pattern and a picture that is never held whole (the
// command line's band pipeline: streamPicture). Nobody can act at a yield: processing events does
// nothing.
// The menu items start as an idle window's (Go2 enabled, Stop1 and Pause1 disabled, Proceed1
// hidden), with Use Random Pattern and Tile Pattern checked. Not interactive unless told, so a
// run skips its yields and may spread rows over every core.
//
// Not thread-safe: one host serves one run on one thread.
class BitmapHost final : public RunHost {
  public:
    explicit BitmapHost(bool interactive = false);

    // The depth picture to render; after a run, the stereogram.
    Bitmap& picture() { return m_picture; }
    // The pattern: given for Use Current Pattern; after a random run, the pattern drawn.
    Bitmap& pattern() { return m_pattern; }

    // Makes a run render `map` in full depth into the picture (nullptr: the sixteen-colour pass).
    // The picture must then have the map's size.
    void setFullDepthMap(std::shared_ptr<const FullDepthMap> map) { m_fullDepthMap = std::move(map); }
    std::shared_ptr<const FullDepthMap> fullDepthMap() override { return m_fullDepthMap; }

    // Makes the picture one whose rows pass through `stream` (RunHost::pictureStream), of `size`;
    // picture() then stays empty and pictureBitmap() throws std::logic_error. The stream must
    // outlive the host's runs.
    void streamPicture(PictureStream& stream, PictureSize size) {
        m_stream = &stream;
        m_streamedSize = size;
    }
    PictureStream* pictureStream() override { return m_stream; }

    // Called with the percentage each time a run's progress repaints the main status bar with
    // "<n>% Complete": before the rows (ProgressReporter), not for the "0% Complete" and
    // "100% Complete" that open and close a run.
    void setProgressListener(std::function<void(int percent)> listener) { m_progress = std::move(listener); }
    void setInteractive(bool interactive) { m_interactive = interactive; }

    PictureSize pictureSize() override;
    PictureSize patternSize() override { return {m_pattern.width(), m_pattern.height()}; }
    Bitmap& pictureBitmap() override;
    Bitmap& patternBitmap() override { return m_pattern; }
    void replacePattern(std::int32_t width, std::int32_t height) override;

    bool isEnabled(Item item) override { return m_items[index(item)].enabled; }
    void setEnabled(Item item, bool enabled) override { m_items[index(item)].enabled = enabled; }
    bool isVisible(Item item) override { return m_items[index(item)].visible; }
    void setVisible(Item item, bool visible) override { m_items[index(item)].visible = visible; }
    bool isChecked(Item item) override { return m_items[index(item)].checked; }
    void setChecked(Item item, bool checked) override { m_items[index(item)].checked = checked; }

    void setStatusText(StatusBar bar, int panel, std::string_view text) override;
    void repaintStatus(StatusBar bar) override;
    void processEvents() override {}
    void waitForEvents() override {}
    bool interactive() override { return m_interactive; }

  private:
    struct ItemState {
        bool enabled = true;
        bool visible = true;
        bool checked = false;
    };
    static constexpr int kItemCount = static_cast<int>(Item::GenerateWidthDots1) + 1;
    static int index(Item item) { return static_cast<int>(item); }

    Bitmap m_picture;
    Bitmap m_pattern;
    std::array<ItemState, kItemCount> m_items{};
    std::function<void(int)> m_progress;
    int m_shownPercent = -1; // the percentage main panel 0 shows, -1 for another text
    PictureStream* m_stream = nullptr;
    PictureSize m_streamedSize;
    std::shared_ptr<const FullDepthMap> m_fullDepthMap;
    bool m_interactive;
};

} // namespace tessellon::engine
