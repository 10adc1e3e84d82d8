#include "engine/RowPass.h"

#include "engine/Progress.h"
#include "engine/RowThreads.h"

#include <algorithm>

namespace tessellon::engine {

namespace {

// Rows 1 .. end on threads, once row 0 is done, when nothing yields and the picture is large
// enough. Returns false, having rendered nothing, when the rows stay with the serial pass: too few
// pixels, one thread, a pattern without pixel access (the serial pass fails at its first pattern
// read, as it should) or a picture whose size is not the renderer's.
bool renderRestOnThreads(
    RunHost& host, const RowRenderer& renderer, unsigned threads, ProgressReporter& progress, std::int64_t rows) {
    const PictureSize extent = renderer.extent();
    if (threads <= 1 || std::int64_t{extent.width} * extent.height * renderer.pixelCost() < kMinPixelsForThreads) {
        return false;
    }
    // Fetched up front for the threads.
    Bitmap& picture = host.pictureBitmap();
    const Bitmap* pattern = patternBitmapIfAny(host);
    if (pattern == nullptr || picture.width() != extent.width || picture.height() != extent.height) {
        return false;
    }
    const bool tile = host.isChecked(Item::TilePattern1);
    const std::int32_t width = picture.width();
    renderClaimsOnPassThreads(
        threads,
        1,
        picture.height(),
        renderer.rowsPerClaim(width),
        [&](std::int64_t y0, std::int64_t count) {
            RowBlock block;
            block.pixels = picture.row(static_cast<std::int32_t>(y0));
            block.stride = width;
            block.width = width;
            block.firstRow = y0;
            block.count = count;
            renderer.renderBlock(block, *pattern, tile);
        },
        [&](std::int64_t y0) { progress.report(y0, rows); });
    progress.report(picture.height() - 1, rows);
    return true;
}

} // namespace

bool runRowPass(RunHost& host, GenerationSettings& settings, RowRenderer& renderer, const PassOptions& options) {
    const bool interactive = host.interactive();
    const std::int64_t rows = host.pictureSize().height;
    ProgressReporter progress(host, StatusBar::Main);

    if (PictureStream* stream = host.pictureStream()) {
        // What ends row 0 in place: the read of the row cadence, which fails when it is no number.
        settings.refreshLines();
        // The stream reports row 0 itself, once its output is open: an output that cannot be
        // written is refused before any row counts as begun.
        stream->renderAll(renderer,
                          host.patternBitmap(),
                          host.isChecked(Item::TilePattern1),
                          passThreadCount(options.threads),
                          [&](std::int64_t row) { progress.report(row, rows); });
        if (rows > 0) {
            progress.report(rows - 1, rows);
        }
        return true;
    }

    for (std::int64_t y = 0; renderer.hasRow(host, y); ++y) {
        if (!interactive && y == 1 &&
            renderRestOnThreads(host, renderer, passThreadCount(options.threads), progress, rows)) {
            return true;
        }
        progress.report(y, rows);
        switch (renderer.renderRow(host, settings, y)) {
        case RowRenderer::RowEnd::Done:
            break;
        case RowRenderer::RowEnd::Stopped:
            return false;
        case RowRenderer::RowEnd::Ended:
            return true;
        }
        const std::int64_t lineCadence = settings.refreshLines();
        if (y % lineCadence == 0 && interactive) {
            if (!yieldPoint(host)) {
                return false;
            }
            renderer.afterYield(host);
        }
    }
    return true;
}

} // namespace tessellon::engine
