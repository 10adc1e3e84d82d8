/*
 * Encodes equally sized bitmaps as an endlessly looping GIF89a animation with one palette shared
 * by all frames. encodeAnimatedGif checks the sizes, has paletteOf choose at most 256 colours,
 * lets imageData compress each frame into memory, and only then writes header, palette and frames
 * in order through Output. The palette must be finished before compression starts, because the
 * frames' threads all read it. A failing sink shows as a false result, which saveAnimatedGif turns
 * into an Error, while unusable arguments throw.
 */
#include "platform/io/GifWriter.h"

#include "engine/Error.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessellon::platform {

namespace {

[[noreturn]] void invalid() {
    throw Error("GIF image is not valid");
}

// Bytes gathered and handed to the sink in large pieces.
class Output {
  public:
    // Keeps only a reference, so the sink must outlive this object.
    explicit Output(const ByteSink& sink) : m_sink(sink) {}

    void byte(std::uint8_t b) {
        m_buffer.push_back(b);
        if (m_buffer.size() >= kFlushAt) {
            flush();
        }
    }
    // GIF stores 16-bit numbers low byte first: 300, or 0x012C, goes out as 2C 01. Higher bits of
    // v are dropped.
    void word(std::uint32_t v) {
        byte(static_cast<std::uint8_t>(v & 0xFF));
        byte(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    void bytes(std::string_view text) {
        for (const char c : text) {
            byte(static_cast<std::uint8_t>(c));
        }
    }
    // A failure is remembered: later bytes are still gathered but then thrown away without calling
    // the sink. The last piece is below kFlushAt and goes out only if the caller flushes at the
    // end.
    bool flush() {
        if (m_ok && !m_buffer.empty()) {
            m_ok = m_sink(std::span<const std::uint8_t>(m_buffer.data(), m_buffer.size()));
        }
        m_buffer.clear();
        return m_ok;
    }
    bool ok() const { return m_ok; }

  private:
    static constexpr std::size_t kFlushAt = std::size_t{256} << 10;
    const ByteSink& m_sink;
    std::vector<std::uint8_t> m_buffer;
    bool m_ok = true;
};

// The palette and the index of every 15-bit colour (five bits a channel) used, or of every exact
// colour when there are few enough.
struct Palette {
    std::vector<engine::TColor> colours;                    // up to 256
    std::unordered_map<engine::TColor, std::uint8_t> exact; // when the frames have at most 256 colours
    std::vector<std::uint8_t> bins;                         // else: by 15-bit colour

    // Keeps the top five bits of each channel, the lowest byte in the lowest bits. 0xFF8040 has
    // channels 0x40, 0x80 and 0xFF, which become 8, 16 and 31, so the bin is 8 + 16 * 32 + 31 *
    // 1024 = 32264.
    static std::uint32_t bin(engine::TColor c) {
        return ((c >> 3) & 0x1Fu) | (((c >> 11) & 0x1Fu) << 5) | (((c >> 19) & 0x1Fu) << 10);
    }
    // An empty bins table marks the exact case. at() throws for a colour that was not counted, so
    // ask only for colours of the frames the palette was made from.
    std::uint8_t index(engine::TColor c) const {
        if (bins.empty()) {
            return exact.at(c & 0xFFFFFFu);
        }
        return bins[bin(c)];
    }
};

// Counts the bins and collects exact colours in the same pass, so the frames need not be read
// again when there turn out to be too many colours.
Palette paletteOf(std::span<const engine::Bitmap> frames) {
    Palette palette;
    std::vector<std::uint32_t> counts(std::size_t{1} << 15, 0);
    bool few = true;
    for (const engine::Bitmap& frame : frames) {
        for (std::size_t i = 0; i < frame.pixelCount(); ++i) {
            const engine::TColor c = frame.data()[i] & 0xFFFFFFu;
            ++counts[Palette::bin(c)];
            if (few && palette.exact.find(c) == palette.exact.end()) {
                // The 257th distinct colour ends the exact case, but counting goes on, since the
                // cut below needs the pixels of every bin.
                if (palette.exact.size() == 256) {
                    few = false;
                } else {
                    // The index is the number of colours so far, which is also where the next line
                    // puts the colour in the list.
                    palette.exact.emplace(c, static_cast<std::uint8_t>(palette.exact.size()));
                    palette.colours.push_back(c);
                }
            }
        }
    }
    if (few) {
        return palette;
    }
    palette.exact.clear();
    palette.colours.clear();
    // Median cut: boxes of bins, the box with the widest channel among those holding most pixels
    // split at its median along that channel, until there are 256 or none can be split.
    struct Box {
        std::vector<std::uint32_t> bins;
        std::uint64_t pixels = 0;
    };
    auto channelOf = [](std::uint32_t b, int channel) { return (b >> (5 * channel)) & 0x1Fu; };
    std::vector<Box> boxes(1);
    for (std::uint32_t b = 0; b < counts.size(); ++b) {
        if (counts[b] > 0) {
            boxes[0].bins.push_back(b);
            boxes[0].pixels += counts[b];
        }
    }
    // A box of two or more bins differs in at least one channel and can be split. The loop
    // therefore stops short of 256 only when each box holds a single bin, as when over 256 exact
    // colours share a few bins.
    while (boxes.size() < 256) {
        std::size_t pick = boxes.size();
        int pickChannel = 0;
        double pickScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].bins.size() < 2) {
                continue;
            }
            for (int channel = 0; channel < 3; ++channel) {
                std::uint32_t low = 31;
                std::uint32_t high = 0;
                for (const std::uint32_t b : boxes[i].bins) {
                    low = std::min(low, channelOf(b, channel));
                    high = std::max(high, channelOf(b, channel));
                }
                // The width is weighted by the pixels: a range of 4 over 1000 pixels scores 4000
                // and goes before a range of 20 over 100 pixels, which scores 2000.
                const double score = static_cast<double>(high - low) * static_cast<double>(boxes[i].pixels);
                if (high > low && score > pickScore) {
                    pick = i;
                    pickChannel = channel;
                    pickScore = score;
                }
            }
        }
        if (pick == boxes.size()) {
            break;
        }
        Box& box = boxes[pick];
        std::sort(box.bins.begin(), box.bins.end(), [&](std::uint32_t a, std::uint32_t b) {
            return channelOf(a, pickChannel) < channelOf(b, pickChannel);
        });
        std::uint64_t half = 0;
        std::size_t cut = 0;
        // Takes bins while they fit into half the pixels, but leaves at least one for the upper
        // box. Counts 2, 3 and 5 give half = 5 and cut = 2, so the boxes hold 5 pixels each.
        while (cut + 1 < box.bins.size() && half + counts[box.bins[cut]] <= box.pixels / 2) {
            half += counts[box.bins[cut]];
            ++cut;
        }
        // A first bin with more than half the pixels stops the loop at 0; the lower box must still
        // get that bin, or it would be empty.
        cut = std::max<std::size_t>(cut, 1);
        Box upper;
        upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
        box.bins.resize(cut);
        box.pixels = 0;
        for (const std::uint32_t b : box.bins) {
            box.pixels += counts[b];
        }
        for (const std::uint32_t b : upper.bins) {
            upper.pixels += counts[b];
        }
        // May move the boxes in memory, so the reference box must not be used after this.
        boxes.push_back(std::move(upper));
    }
    palette.bins.assign(counts.size(), 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::array<std::uint64_t, 3> sum{};
        for (const std::uint32_t b : boxes[i].bins) {
            for (int channel = 0; channel < 3; ++channel) {
                // Each bin stands for eight channel values and counts as its middle: 10 covers 80
                // to 87 and gives 84. Three such pixels with one of 12, which gives 100, average
                // to 88.
                sum[static_cast<std::size_t>(channel)] += (channelOf(b, channel) * 8u + 4u) * counts[b];
            }
            palette.bins[b] = static_cast<std::uint8_t>(i);
        }
        const std::uint64_t n = std::max<std::uint64_t>(boxes[i].pixels, 1);
        palette.colours.push_back(
            static_cast<engine::TColor>((sum[0] / n) | ((sum[1] / n) << 8) | ((sum[2] / n) << 16)));
    }
    return palette;
}

// The LZW codes of one frame's indices, eight bits a symbol, packed into sub-blocks.
std::vector<std::uint8_t> imageData(const engine::Bitmap& frame, const Palette& palette) {
    std::vector<std::uint8_t> data;
    auto put = [&data](std::uint8_t b) { data.push_back(b); };
    constexpr int kMinCodeSize = 8;
    constexpr std::uint32_t kClear = 1u << kMinCodeSize;
    constexpr std::uint32_t kEnd = kClear + 1;
    constexpr std::uint32_t kMaxCode = 4095;
    // The image data begins with the symbol size, before the first sub-block.
    put(kMinCodeSize);

    std::array<std::uint8_t, 255> block{};
    std::size_t blockSize = 0;
    std::uint32_t bits = 0;
    int bitCount = 0;
    auto emitByte = [&](std::uint8_t b) {
        // Sub-blocks hold up to 255 bytes, each preceded by its length, so bytes wait here until
        // the length is known.
        block[blockSize++] = b;
        if (blockSize == block.size()) {
            put(static_cast<std::uint8_t>(blockSize));
            for (std::size_t i = 0; i < blockSize; ++i) {
                put(block[i]);
            }
            blockSize = 0;
        }
    };
    int codeSize = kMinCodeSize + 1;
    auto emit = [&](std::uint32_t code) {
        // Codes are packed from the low bit up. A nine-bit 256 gives the byte 00 and leaves one
        // bit set; a following 5 is shifted by one, making 11, so the next byte is 0B. At most 7
        // bits wait before a code of up to 12, which fits easily in 32.
        bits |= code << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            emitByte(static_cast<std::uint8_t>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };

    // The dictionary: (prefix code << 8 | symbol) to code, in an open-addressed table.
    constexpr std::size_t kTable = 8192;
    // At most 3838 entries, codes 258 to 4095, are in use before a reset, so under half the slots
    // are taken and the search below finds a free one.
    std::vector<std::uint32_t> keys(kTable);
    std::vector<std::uint16_t> codes(kTable);
    std::vector<bool> used(kTable);
    std::uint32_t next = kEnd + 1;
    auto reset = [&] {
        std::fill(used.begin(), used.end(), false);
        next = kEnd + 1;
        codeSize = kMinCodeSize + 1;
    };
    // Starts the stream with a clear code, so that the decoder sets up its table as reset() does
    // here.
    emit(kClear);
    reset();
    const std::size_t n = frame.pixelCount();
    if (n == 0) {
        return data;
    }
    std::uint32_t prefix = palette.index(frame.data()[0]);
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t symbol = palette.index(frame.data()[i]);
        // prefix stands for the longest run matched so far. Four pixels of index 5 give the codes
        // 5, 258, 5 between clear and end: 258 is made as the pair 5 5 after the first 5 goes out,
        // and then matches the next two pixels.
        const std::uint32_t key = (prefix << 8) | symbol;
        std::size_t slot = (key * 2654435761u) & (kTable - 1);
        // Different keys may share a slot, so the key is compared and the next slot is tried,
        // wrapping round at the end of the table.
        while (used[slot] && keys[slot] != key) {
            slot = (slot + 1) & (kTable - 1);
        }
        if (used[slot]) {
            prefix = codes[slot];
            continue;
        }
        emit(prefix);
        used[slot] = true;
        keys[slot] = key;
        codes[slot] = static_cast<std::uint16_t>(next);
        // The decoder widens its codes once its table reaches the next power of two; a full
        // table starts again from a clear code.
        if (next == (1u << codeSize) && codeSize < 12) {
            // When entry 512 has just been made with nine-bit codes, the following code takes ten.
            // The decoder is one entry behind the encoder, so both change at the same code.
            ++codeSize;
        }
        if (next == kMaxCode) {
            // Must go out before reset(), as the decoder still expects 12 bits here and returns to
            // nine only after reading it.
            emit(kClear);
            reset();
        } else {
            ++next;
        }
        prefix = symbol;
    }
    emit(prefix);
    emit(kEnd);
    // The bits left over fill a last byte, with zeros above them.
    if (bitCount > 0) {
        emitByte(static_cast<std::uint8_t>(bits & 0xFF));
    }
    if (blockSize > 0) {
        put(static_cast<std::uint8_t>(blockSize));
        for (std::size_t i = 0; i < blockSize; ++i) {
            put(block[i]);
        }
    }
    // A sub-block of length zero ends the image data.
    put(0);
    return data;
}

} // namespace

bool encodeAnimatedGif(std::span<const engine::Bitmap> frames, int delayCentiseconds, const ByteSink& sink) {
    // The delay is written as a 16-bit word, hence its upper limit.
    if (frames.empty() || delayCentiseconds < 0 || delayCentiseconds > 65535) {
        invalid();
    }
    const std::int32_t w = frames.front().width();
    const std::int32_t h = frames.front().height();
    if (w <= 0 || h <= 0 || w > kMaxGifSide || h > kMaxGifSide) {
        invalid();
    }
    for (const engine::Bitmap& frame : frames) {
        if (frame.width() != w || frame.height() != h) {
            invalid();
        }
    }
    const Palette palette = paletteOf(frames);
    // The frames' codes are independent: a few frames (a wiggle's two) each on a thread of its
    // own, more one after another.
    constexpr std::size_t kFramesOnThreads = 8;
    // Sized beforehand, so each thread assigns an element of its own and the vector does not grow
    // under them.
    std::vector<std::vector<std::uint8_t>> data(frames.size());
    {
        // The threads are joined when this scope ends, so data is complete before any of it is
        // written.
        std::vector<std::jthread> threads;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames.size() <= kFramesOnThreads) {
                threads.emplace_back([&, i] { data[i] = imageData(frames[i], palette); });
            } else {
                data[i] = imageData(frames[i], palette);
            }
        }
        data[0] = imageData(frames[0], palette);
    }
    Output out(sink);
    out.bytes("GIF89a");
    out.word(static_cast<std::uint32_t>(w));
    out.word(static_cast<std::uint32_t>(h));
    out.byte(0xF7); // a global table of 256 colours, 8 bits a channel
    out.byte(0);    // background colour index
    out.byte(0);    // no aspect ratio
    for (std::size_t i = 0; i < 256; ++i) {
        // The header promises 256 entries, so a smaller palette is filled up with black to keep
        // what follows in place.
        const engine::TColor c = i < palette.colours.size() ? palette.colours[i] : 0;
        out.byte(static_cast<std::uint8_t>(c & 0xFF));
        out.byte(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        out.byte(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    }
    // Loop for ever.
    out.byte(0x21);
    out.byte(0xFF);
    out.byte(11);
    out.bytes("NETSCAPE2.0");
    out.byte(3);
    out.byte(1);
    // The number of repeats, where zero means without end.
    out.word(0);
    out.byte(0);
    for (const engine::Bitmap& frame : frames) {
        out.byte(0x21); // graphic control: each frame replaces the last, shown for the delay
        out.byte(0xF9);
        out.byte(4);
        out.byte(0x04); // disposal: leave in place
        out.word(static_cast<std::uint32_t>(delayCentiseconds));
        out.byte(0);
        out.byte(0);
        out.byte(0x2C); // image descriptor: the whole screen, the global table
        out.word(0);
        out.word(0);
        out.word(static_cast<std::uint32_t>(w));
        out.word(static_cast<std::uint32_t>(h));
        out.byte(0);
        // The frame's place in the span gives the index of its compressed data.
        for (const std::uint8_t b : data[static_cast<std::size_t>(&frame - frames.data())]) {
            out.byte(b);
        }
        // Gives up between frames once the sink has failed. A failure of the bytes still buffered
        // shows only in the final flush.
        if (!out.ok()) {
            return false;
        }
    }
    out.byte(0x3B);
    return out.flush();
}

// An exception from the encoder or from here leaves before the new content is put in place, so an
// existing file at path stays as it was.
void saveAnimatedGif(const std::string& path, std::span<const engine::Bitmap> frames, int delayCentiseconds) {
    writeFileAtomically(path, [&](const ByteSink& sink) {
        if (!encodeAnimatedGif(frames, delayCentiseconds, sink)) {
            throw Error("Cannot create file " + path);
        }
    });
}

} // namespace tessellon::platform
