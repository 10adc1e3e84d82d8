// A stand-in for tessellon-metafile that misbehaves on request, to test what the program does with
// a helper that crashes, hangs, spins or answers wrongly. It is started like the real helper; the
// "metafile" on its standard input names what to do.

#include "platform/io/MetafileFrame.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace frame = tessellon::platform::frame;

// The answer is gathered here by the functions below and reaches the program only through send(),
// so a mode can still cut or extend it first.
std::vector<std::uint8_t> out;

// Appends the value with its lowest byte first.
void put32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void header(std::uint32_t kind) {
    put32(frame::kMagic);
    put32(frame::kVersion);
    put32(kind);
}

void size(std::uint32_t width, std::uint32_t height) {
    header(frame::kPicture);
    put32(width);
    put32(height);
}

// Appends a complete picture but no end mark; the caller adds that, or leaves it out on purpose.
void picture(std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
    size(width, height);
    put32(frame::kPixels);
    // The product is taken in 64 bits, so large sizes do not wrap.
    for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
        put32(colour);
    }
}

// Appends a failure where the caller stands: in place of the kind right after the version, or in
// place of the pixels after a size. The length is passed separately and must match the text, as 21
// does for "Metafile is not valid".
void failure(const std::string& message, std::uint32_t length) {
    put32(frame::kFailure);
    put32(length);
    out.insert(out.end(), message.begin(), message.end());
}

// A pipe may take only part of the data per call, so writing goes on from where the last call
// stopped.
void send() {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(frame::kResultDescriptor, out.data() + done, out.size() - done);
        if (n <= 0) {
            std::_Exit(3);
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    // Reads up to the end of input, so the program must close its side before this helper answers.
    const std::string mode(std::istreambuf_iterator<char>(std::cin), {});
    const std::uint32_t maxPixels = static_cast<std::uint32_t>(std::stoul(argv[2]));
    if (mode == "picture" || mode == "exit-1" || mode == "trailing-byte" || mode == "keeps-running") {
        picture(2, 1, 0x00FF0000);
        put32(frame::kEndMark);
        if (mode == "trailing-byte") {
            out.push_back(0);
        }
        send();
        // Closing the descriptor ends the answer while the process stays alive, so the program
        // sees a complete picture but no exit.
        if (mode == "keeps-running") {
            ::close(frame::kResultDescriptor);
            for (;;) {
                ::pause();
            }
        }
        // The answer is complete in both cases; only the exit code tells them apart.
        return mode == "exit-1" ? 1 : 0;
    }
    if (mode == "message" || mode == "unprintable-message" || mode == "over-long-message") {
        // The over-long text is one character beyond the limit, and its stated length is true.
        const std::string text = mode == "message"               ? "Stream read error"
                                 : mode == "unprintable-message" ? "\x1b[2JMetafile"
                                                                 : std::string(frame::kMaxMessageLength + 1, 'x');
        put32(frame::kMagic);
        put32(frame::kVersion);
        failure(text, static_cast<std::uint32_t>(text.size()));
        put32(frame::kEndMark);
    } else if (mode == "message-after-size") {
        size(2, 1);
        failure("Metafile is not valid", 21);
        put32(frame::kEndMark);
    } else if (mode == "unknown-outcome") {
        size(2, 1);
        put32(9);
    } else if (mode == "bad-magic") {
        put32(0x12345678);
        put32(frame::kVersion);
        put32(frame::kPicture);
    } else if (mode == "other-version") {
        put32(frame::kMagic);
        put32(frame::kVersion + 1);
        put32(frame::kPicture);
    } else if (mode == "picture-cut-short") {
        picture(4, 4, 0);
        // The answer shrinks from 88 to 78 bytes and stops in the middle of the fourteenth of
        // sixteen pixels.
        out.resize(out.size() - 10);
    } else if (mode == "without-end-mark") {
        picture(2, 1, 0);
    } else if (mode == "beyond-pixel-limit") {
        // Claims one pixel more than it was allowed, and sends nothing of it.
        size(maxPixels + 1, 1);
        put32(frame::kPixels);
    } else if (mode == "claims-4g-pixels") {
        // The pixel count is 2 to the power of 32, which becomes 0 in 32-bit arithmetic.
        size(65536, 65536);
        put32(frame::kPixels);
    } else if (mode == "fourth-byte-set") {
        picture(2, 1, 0xFF000000);
        put32(frame::kEndMark);
    } else if (mode == "unknown-kind") {
        header(7);
    } else if (mode == "crash") {
        std::raise(SIGSEGV);
    } else if (mode == "abort-mid-picture") {
        picture(64, 64, 0);
        // Half the picture is sent before the abort, so the program has read valid data when the
        // helper dies.
        out.resize(out.size() / 2);
        send();
        std::abort();
    } else if (mode == "hang") {
        // Waits without using processor time, unlike "spin", which keeps a core busy.
        for (;;) {
            ::pause();
        }
    } else if (mode == "spin") {
        // Volatile accesses count as side effects, so the compiler may not remove the endless
        // loop.
        volatile std::uint64_t turns = 0;
        for (;;) {
            turns = turns + 1;
        }
    } else if (mode == "nothing") {
        return 0;
    }
    // Sends what the chosen mode gathered. An unknown mode gathered nothing and ends like
    // "nothing", with exit code 0.
    send();
    return 0;
}
