#include "MetafileFixtures.h"

#include <algorithm>
#include <functional>

namespace tessellon::platform::test {

namespace {
void putRect(Bytes& b, int left, int top, int right, int bottom) {
    for (const int v : {left, top, right, bottom}) {
        put32(b, static_cast<std::uint32_t>(v));
    }
}
} // namespace

Bytes emfRedRectangle() {
    constexpr int kFrameRight = 1058; // 40 pixels at 96 per inch, in hundredths of a millimetre
    constexpr int kFrameBottom = 794; // 30 pixels
    Bytes b;
    put32(b, 1);  // EMR_HEADER
    put32(b, 88); // its size
    putRect(b, 0, 0, kMetafileWidth - 1, kMetafileHeight - 1);
    putRect(b, 0, 0, kFrameRight, kFrameBottom);
    put32(b, 0x464D4520); // " EMF"
    put32(b, 0x10000);    // version
    put32(b, 0);          // file size, set below
    put32(b, 6);          // records
    put16(b, 2);          // handles
    put16(b, 0);
    put32(b, 0); // description
    put32(b, 0);
    put32(b, 0);   // palette entries
    put32(b, 960); // reference device: 960 x 960 pixels on 254 x 254 mm, 96 per inch
    put32(b, 960);
    put32(b, 254);
    put32(b, 254);

    put32(b, 37); // EMR_SELECTOBJECT the stock NULL_PEN
    put32(b, 12);
    put32(b, 0x80000008);
    put32(b, 39); // EMR_CREATEBRUSHINDIRECT: handle 1, solid, red
    put32(b, 24);
    put32(b, 1);
    put32(b, 0);
    put32(b, 0x000000FF);
    put32(b, 0);
    put32(b, 37); // EMR_SELECTOBJECT 1
    put32(b, 12);
    put32(b, 1);
    put32(b, 43); // EMR_RECTANGLE
    put32(b, 24);
    putRect(b, 10, 8, 30, 22);
    put32(b, 14); // EMR_EOF
    put32(b, 20);
    put32(b, 0);
    put32(b, 16);
    put32(b, 20);
    patch32(b, kEmfSizeField, static_cast<std::uint32_t>(b.size()));
    return b;
}

void fixPlaceableChecksum(Bytes& wmf) {
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) {
        checksum ^= static_cast<std::uint16_t>(wmf[i] | (wmf[i + 1] << 8));
    }
    patch16(wmf, 20, checksum);
}

namespace {
using Record = std::function<void(std::uint16_t, std::initializer_list<std::uint16_t>)>;
Bytes wmfWith(const std::function<void(const Record&)>& draw);
} // namespace

Bytes wmfRedRectangle() {
    return wmfWith([](const auto& record) {
        record(0x041B, {22, 30, 8, 10}); // RECTANGLE bottom, right, top, left
    });
}

Bytes wmfClippedRedPolygon() {
    return wmfWith([](const auto& record) {
        record(0x0416, {22, 30, 8, 10});                 // INTERSECTCLIPRECT bottom, right, top, left
        record(0x0324, {4, 0, 0, 40, 0, 40, 30, 0, 30}); // POLYGON over the whole picture
    });
}

namespace {
Bytes wmfWith(const std::function<void(const Record&)>& draw) {
    Bytes b;
    put32(b, 0x9AC6CDD7); // placeable header
    put16(b, 0);
    for (const int v : {0, 0, kMetafileWidth, kMetafileHeight}) {
        put16(b, static_cast<std::uint32_t>(v));
    }
    put16(b, 96); // units per inch
    put32(b, 0);
    put16(b, 0); // checksum
    fixPlaceableChecksum(b);

    put16(b, 1);      // in memory
    put16(b, 9);      // header words
    put16(b, 0x0300); // version
    put32(b, 0);      // size in words, set below
    put16(b, 2);      // objects
    put32(b, 8);      // largest record
    put16(b, 0);

    std::uint32_t largest = 0;
    const Record record = [&](std::uint16_t function, std::initializer_list<std::uint16_t> params) {
        largest = std::max(largest, static_cast<std::uint32_t>(3 + params.size()));
        put32(b, static_cast<std::uint32_t>(3 + params.size()));
        put16(b, function);
        for (const std::uint16_t p : params) {
            put16(b, p);
        }
    };
    record(0x020B, {0, 0});                            // SETWINDOWORG y, x
    record(0x020C, {kMetafileHeight, kMetafileWidth}); // SETWINDOWEXT y, x
    record(0x02FA, {5, 0, 0, 0, 0});                   // CREATEPENINDIRECT null pen
    record(0x012D, {0});                               // SELECTOBJECT
    record(0x02FC, {0, 0x00FF, 0x0000, 0});            // CREATEBRUSHINDIRECT solid red
    record(0x012D, {1});                               // SELECTOBJECT
    draw(record);
    record(0x0000, {}); // end
    patch32(b, 22 + 6, static_cast<std::uint32_t>((b.size() - 22) / 2));
    patch32(b, 22 + 12, largest);
    return b;
}
} // namespace

} // namespace tessellon::platform::test
