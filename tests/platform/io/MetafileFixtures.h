#pragma once

#include "IoTestSupport.h"

namespace tessellon::platform::test {

// Minimal metafiles written record by record: a red rectangle without outline from (10, 8) to
// (30, 22) on a picture of 40 x 30 pixels at 96 pixels per inch.
inline constexpr int kMetafileWidth = 40;
inline constexpr int kMetafileHeight = 30;

Bytes emfRedRectangle();
Bytes wmfRedRectangle();
// The same picture drawn as a polygon under a clip rectangle, which makes gd allocate more.
Bytes wmfClippedRedPolygon();
// Recomputes a placeable header's checksum after a test changed the header.
void fixPlaceableChecksum(Bytes& wmf);

// Byte offsets that the damaged-file tables change.
inline constexpr std::size_t kEmfSignatureField = 40;
inline constexpr std::size_t kEmfSizeField = 48;
inline constexpr std::size_t kEmfFrameRightField = 32;
inline constexpr std::size_t kEmfFirstRecordAfterHeader = 88;
inline constexpr std::size_t kWmfPlaceableRightField = 10;
inline constexpr std::size_t kWmfPlaceableInchField = 14;
inline constexpr std::size_t kWmfHeaderTypeField = 22;
inline constexpr std::size_t kWmfFirstRecord = 40;

} // namespace tessellon::platform::test
