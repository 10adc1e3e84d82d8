#pragma once

namespace tessellon::platform {

// Installs a Qt message handler that keeps the libraries' own lines off the terminal: Qt's
// warnings ("QBuffer::seek: Invalid pos: ..."), and what its image plugins pass on from libpng
// and others ("qt.gui.imageio: libpng warning: ..."). The programs report every failure in their
// own words; these lines would only stand beside them. A fatal message still reaches standard
// error, as Qt then ends the program. The codecs of our own (PngCodec, JpegCodec) never print.
// Call once, early in main.
void keepLibraryMessagesOffTheTerminal();

} // namespace tessellon::platform
