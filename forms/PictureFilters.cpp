/*
 * Builds the picture filters of the file dialogs and tells from a chosen entry whether Save As is
 * enabled. Each filter is a static inside its function, built at the first call and returned by
 * reference from then on. The header's index constants call pictureOpenFilter() while the program
 * is still initialising its globals, and this way they find it built whatever the order of the
 * source files.
 */
#include "forms/PictureFilters.h"

namespace tessellon::forms {

using Filter = platform::PictureFilter;
using Format = platform::PictureFormat;

const Filter& pictureOpenFilter() {
    static const Filter filter{
        Filter::kind(Format::Bmp),
        Filter::kind(Format::Jpeg),
        // Every kind the program reads, PNG too.
        Filter::several(
            "All", {Format::Jpeg, Format::Bmp, Format::Icon, Format::EnhancedMetafile, Format::Metafile, Format::Png}),
        Filter::kind(Format::Icon),
        Filter::kind(Format::EnhancedMetafile),
        Filter::kind(Format::Metafile),
        Filter::kind(Format::Png),
    };
    return filter;
}

const Filter& pictureSaveFilter() {
    static const Filter filter{Filter::kind(Format::Bmp), Filter::kind(Format::Png)};
    return filter;
}

const Filter& batchAddFilter() {
    static const Filter filter{Filter::kind(Format::Bmp), Filter::kind(Format::Png)};
    return filter;
}

const Filter& batchPrefixFilter() {
    static const Filter filter{Filter::kind(Format::Bmp)};
    return filter;
}

const Filter& importFilter() {
    static const Filter filter{
        Filter::kind(Format::Png),
        Filter::several(
            "All pictures",
            {Format::Png, Format::Bmp, Format::Jpeg, Format::Icon, Format::EnhancedMetafile, Format::Metafile}),
    };
    return filter;
}

bool filterEnablesSaveAs(int filterIndex) {
    const platform::PictureFileKind* kind = pictureOpenFilter().kindOf(filterIndex);
    // An index for which kindOf() gives no kind leaves Save As off.
    return kind != nullptr && kind->pixelAccess();
}

} // namespace tessellon::forms
