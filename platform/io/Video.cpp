/*
 * Reads and writes video files through FFmpeg and hands the rest of the program a small table of
 * functions for it. Reading runs from callbacks over an opened file through demuxer and decoder to
 * one frame at a time, which is then turned into grey levels or into 0x00BBGGRR colours. Writing
 * goes the other way: a picture is filled into one reused frame, encoded, muxed and written
 * through callbacks, and finish() must run for the file to be kept. Library calls report by code,
 * and the classes here turn those codes into exceptions. GIF frames get a palette of at most 256
 * colours first.
 */
#include "platform/io/VideoBackend.h"

#include "engine/Error.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PictureLimits.h"
#include "state/AtomicFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace tessellon::platform {

using engine::Bitmap;
using engine::GreyImage;
using engine::TColor;

namespace {

// The libraries speak through av_log; the programs report every failure in their own words.
void quietLibraries() {
    // The log level is global to the process, so it is set once, whichever of openReader and
    // openWriter comes first.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The libraries' close functions take the address of a pointer and set it to null; here that is
// the operator's own copy, which unique_ptr has already given up.
struct FormatInputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// Frees the muxer only: it writes no trailer and leaves the AVIOContext in pb alone, which an
// IoPtr owns.
struct FormatOutputFreer {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct IoFreer {
    void operator()(AVIOContext* io) const {
        // The buffer is freed through the context and not through the pointer makeIo allocated,
        // because libavformat may have replaced it with another one. avio_context_free does not
        // free the buffer, so this must come first, while the context can still be read.
        if (io != nullptr) {
            av_freep(&io->buffer);
        }
        avio_context_free(&io);
    }
};
using IoPtr = std::unique_ptr<AVIOContext, IoFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;

// The size of one buffer of an AVIOContext, 65536 bytes, and so about the size of the pieces in
// which the callbacks are asked for data.
constexpr int kIoBufferBytes = 1 << 16;

// AV_TIME_BASE_Q, which is a C compound literal.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// An AVIOContext over callbacks; the buffer belongs to the context once made.
IoPtr makeIo(void* opaque,
             bool write,
             int (*read)(void*, std::uint8_t*, int),
             int (*writePacket)(void*, std::uint8_t*, int),
             std::int64_t (*seek)(void*, std::int64_t, int)) {
    // The buffer must come from av_malloc, since the library may free or reallocate it with its
    // own functions.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, write ? 1 : 0, opaque, read, writePacket, seek);
    // No context took the buffer over, so it is still owned here and has to be freed before the
    // throw.
    if (io == nullptr) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    return IoPtr(io);
}

// A position within a file of `size` bytes after a seek of the libraries' kind; -1 when it
// leaves the file's start.
std::int64_t seekTarget(std::int64_t position, std::int64_t size, std::int64_t offset, int whence) {
    // AVSEEK_FORCE is a hint that may be or-ed into whence; it is masked off so that the plain
    // cases match. With size 1000, SEEK_END and -24 give 976, while SEEK_CUR from 10 by -20 gives
    // -1. A target beyond the end is allowed; a later read there reports the end.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        return offset >= 0 ? offset : -1;
    case SEEK_CUR:
        return position + offset >= 0 ? position + offset : -1;
    case SEEK_END:
        return size + offset >= 0 ? size + offset : -1;
    default:
        return -1;
    }
}

// The answer to a seek of the libraries' kind on a stream of `size` bytes now at `position`: the
// size when asked for it, else the new position (kept in `position`), or AVERROR(EINVAL) for one
// that leaves the file's start.
std::int64_t seekStream(std::int64_t& position, std::int64_t size, std::int64_t offset, int whence) {
    // AVSEEK_SIZE is a question and not a move, so it is answered before the position is touched.
    if (whence == AVSEEK_SIZE) {
        return size;
    }
    const std::int64_t target = seekTarget(position, size, offset, whence);
    // A refused seek leaves position as it was, so the stream can go on from where it stood.
    if (target < 0) {
        return AVERROR(EINVAL);
    }
    position = target;
    return target;
}

// ---- reading ----

struct ReadSource {
    // The open file and a cursor of its own: readAt takes the offset explicitly, so position is
    // the only state a seek has to change.
    InputFile file;
    std::int64_t position = 0;
    bool failed = false; // a read of the file failed (not its end)
    bool atEnd = false;  // a read was asked for at or beyond the end

    explicit ReadSource(const std::string& path) : file(path) {}

    static int read(void* opaque, std::uint8_t* dst, int n) {
        auto& s = *static_cast<ReadSource*>(opaque);
        // The position may lie beyond the end after a seek, hence >= and not ==. The library wants
        // AVERROR_EOF here; 0 is not a valid answer for the end.
        if (s.position >= s.file.size()) {
            s.atEnd = true;
            return AVERROR_EOF;
        }
        // The caller is C code, through which no exception may pass. An Error therefore becomes a
        // return code, and the flag keeps the fact for fail() and feed(), because the demuxer may
        // report something else further up.
        try {
            const std::size_t got = s.file.readAt(s.position, dst, static_cast<std::size_t>(n));
            if (got == 0) {
                s.atEnd = true;
                return AVERROR_EOF;
            }
            // A short read is fine: the position moves by what was really read, and the library
            // asks again for the rest.
            s.position += static_cast<std::int64_t>(got);
            return static_cast<int>(got);
        } catch (const Error&) {
            s.failed = true;
            return AVERROR(EIO);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& s = *static_cast<ReadSource*>(opaque);
        return seekStream(s.position, s.file.size(), offset, whence);
    }
};

[[noreturn]] void invalidVideo() {
    throw Error("Video is not valid");
}
[[noreturn]] void endsEarly() {
    throw Error("Stream read error");
}

// The containers a depth video comes in. Nothing else is probed: no playlist, no network, no
// format whose demuxer opens other files.
constexpr const char* kReadFormats = "mov,mp4,matroska,webm,gif";

// Paletted frames count as RGB because their palette entries are RGB colours. The descriptor must
// not be null, so callers test it first.
bool isRgbFamily(const AVPixFmtDescriptor* d) {
    return (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
}

// Demuxer, decoder and current frame of one open video. Members are destroyed in reverse order,
// which closes the decoder and the demuxer before the AVIOContext they read through, and that
// before its source. The context holds the address of source, so the object must stay where it is
// once open() has run.
struct ReaderImpl {
    ReadSource source;
    IoPtr io;
    std::unique_ptr<AVFormatContext, FormatInputCloser> format;
    CodecPtr decoder;
    int stream = -1;
    FramePtr frame{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    SwsPtr scaler;
    VideoInfo info;
    // Frames decoded so far; it is raised before a frame is converted and compared with the
    // announced count at the end.
    std::int64_t read = 0;
    // Set once the decoder has been told that no more packets come, after which its wish for more
    // input means the end.
    bool flushed = false;
    // Set when the end was reached, even if checkComplete() then throws; Reader looks at it before
    // it decodes again.
    bool ended = false;
    std::int64_t lastEnd = AV_NOPTS_VALUE; // the end of the last packet read, in the stream's time base
    std::vector<std::uint16_t> line;       // one row of one component, for the generic readers

    explicit ReaderImpl(const std::string& path) : source(path) {}

    // The failure of a library call while reading: the file's end or a read error where the
    // source saw one, else damage. A refused allocation counts as damage too: the libraries refuse
    // any single one beyond 2 GiB, which is what a size a damaged file claims comes to.
    [[noreturn]] void fail(int code) const {
        // The source's flags are asked along with the code because a demuxer or decoder may turn a
        // cut-off read into a plain "invalid data". Both flags stay set, so a failure that follows
        // a read past the end is reported as an early end.
        if (source.failed || code == AVERROR(EIO) || code == AVERROR_EOF || source.atEnd) {
            endsEarly();
        }
        invalidVideo();
    }

    void open(const std::string& path) {
        // There is no write callback: the context is for reading only. The callbacks get the
        // address of source as their opaque pointer.
        io = makeIo(&source, false, &ReadSource::read, nullptr, &ReadSource::seek);
        AVFormatContext* f = avformat_alloc_context();
        if (f == nullptr) {
            throw std::bad_alloc();
        }
        // With pb already set, the library reads through the callbacks and does not open the path
        // itself; the path given to avformat_open_input serves as a name.
        f->pb = io.get();
        f->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The context frees this string with its own function, so it has to be a copy made by
        // av_strdup and not the constant itself.
        f->format_whitelist = av_strdup(kReadFormats);
        // avformat_open_input frees the context when it fails.
        const int opened = avformat_open_input(&f, path.c_str(), nullptr, nullptr);
        if (opened < 0) {
            fail(opened);
        }
        // Ownership is taken only now: before the open succeeded, a failure would already have
        // freed the context, and a second free would follow.
        format.reset(f);
        const int found = avformat_find_stream_info(f, nullptr);
        if (found < 0) {
            fail(found);
        }
        // The two -1 mean that no particular stream is wanted and none is related. The result is a
        // stream index, or negative when there is no video.
        stream = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) {
            invalidVideo();
        }
        AVStream* st = f->streams[stream];
        const AVCodecParameters* par = st->codecpar;
        if (par->width <= 0 || par->height <= 0) {
            invalidVideo();
        }
        checkPictureSize(par->width, par->height);
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (codec == nullptr) {
            throw Error("Video codec is not supported");
        }
        decoder.reset(avcodec_alloc_context3(codec));
        if (!decoder || !frame || !packet) {
            throw std::bad_alloc();
        }
        if (avcodec_parameters_to_context(decoder.get(), par) < 0) {
            invalidVideo();
        }
        // The size check above covers only what the container claims. This limit makes the decoder
        // itself refuse larger pictures that the coded data may announce.
        decoder->max_pixels = kMaxPicturePixels;
        // Makes the decoder return an error on damage it detects instead of going on, and check
        // the checksums in the data, such as the slice CRCs that the Mkv writer below asks for.
        decoder->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK;
        decoder->thread_count = 0; // one per core
        // Tells the decoder the unit of the packets' time stamps, which are in the stream's time
        // base and not in the codec's.
        decoder->pkt_timebase = st->time_base;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
            throw Error("Video codec is not supported");
        }
        // Lets the demuxer drop the packets of sound and other streams. feed() still compares the
        // stream index.
        for (unsigned i = 0; i < f->nb_streams; ++i) {
            if (static_cast<int>(i) != stream) {
                f->streams[i]->discard = AVDISCARD_ALL;
            }
        }

        info.width = par->width;
        info.height = par->height;
        const AVRational rate = av_guess_frame_rate(f, st, nullptr);
        // An unknown rate leaves info.rate at its initial value. checkComplete() divides by its
        // numerator, so that must not be zero.
        if (rate.num > 0 && rate.den > 0) {
            info.rate = {rate.num, rate.den};
        }
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format));
        // A format not known yet has no descriptor; bits and colour then keep their initial
        // values. For YUV, colour says only that chroma is present, and toGrey() looks at the
        // pixels to learn whether it holds any colour.
        if (d != nullptr) {
            info.bits = d->comp[0].depth;
            info.colour = isRgbFamily(d) || d->nb_components >= 3;
        }
        // -1 stands for an unannounced count, and checkComplete() then skips its comparison of
        // frames.
        info.frames = st->nb_frames > 0 ? st->nb_frames : -1;
        info.format = f->iformat->name;
        info.codec = codec->name;
    }

    // Decodes the next frame into `frame`; false at the end of the stream.
    bool decodeNext() {
        // Asks the decoder first and feeds it only when it answers EAGAIN. With reordering or
        // several threads it may take many packets before the first frame comes out, and it may
        // still hold frames after the last packet went in; the loop handles both.
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == 0) {
                // The decoder may hand out a frame with a good return code and yet mark it as
                // damaged; such a frame is refused like a failed call.
                if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) {
                    fail(AVERROR_INVALIDDATA);
                }
                // The converters take their loops and buffer sizes from info, so a frame of
                // another size must not reach them. The message counts from 1: after 12 good
                // frames it names frame 13.
                if (frame->width != info.width || frame->height != info.height) {
                    checkPictureSize(frame->width, frame->height);
                    throw Error("Video changes its size at frame " + std::to_string(read + 1));
                }
                ++read;
                return true;
            }
            // The decoder has been flushed and has given out its last frame. checkComplete()
            // throws if the video stopped too soon, so false means a complete one.
            if (got == AVERROR_EOF) {
                checkComplete();
                return false;
            }
            if (got != AVERROR(EAGAIN)) {
                fail(got);
            }
            if (flushed) {
                // The decoder asks for more after the flush: it is done.
                checkComplete();
                return false;
            }
            feed();
        }
    }

    // Hands the decoder the next packet of the stream, or the end.
    void feed() {
        // Goes round again only past packets of other streams, so one call ends with one packet
        // sent or with the flush. decodeNext() calls it only after the decoder answered EAGAIN,
        // that is, when the decoder has room for input.
        for (;;) {
            const int r = av_read_frame(format.get(), packet.get());
            if (r == AVERROR_EOF) {
                // The demuxer may report a failed read as an ordinary end of file; the source's
                // flag tells the two apart.
                if (source.failed) {
                    endsEarly();
                }
                flushed = true;
                // A null packet puts the decoder into draining, in which it gives out the frames
                // it still holds. AVERROR_EOF only says that it was flushed already.
                const int sent = avcodec_send_packet(decoder.get(), nullptr);
                if (sent < 0 && sent != AVERROR_EOF) {
                    fail(sent);
                }
                return;
            }
            if (r < 0) {
                fail(r);
            }
            if (packet->stream_index != stream) {
                // av_read_frame hands over a reference with each packet, which has to be dropped
                // on each way out of the loop.
                av_packet_unref(packet.get());
                continue;
            }
            if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
                av_packet_unref(packet.get());
                endsEarly();
            }
            // Packets come in decoding order, so the last one read need not be the last one shown
            // and the maximum is kept. For time stamps 0, 3, 1, 2 of duration 1 the ends are 1, 4,
            // 2, 3, and lastEnd stays at 4.
            if (packet->pts != AV_NOPTS_VALUE && packet->duration > 0) {
                lastEnd = std::max(lastEnd == AV_NOPTS_VALUE ? packet->pts + packet->duration : lastEnd,
                                   packet->pts + packet->duration);
            }
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            // The decoder keeps its own reference to the data, so the packet can be released
            // before the result is looked at, and the throw below leaves nothing behind.
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                fail(sent);
            }
            return;
        }
    }

    // At the end: a container that announced its frames or its duration must have given them all.
    void checkComplete() {
        // Comes before the checks, so that after an exception from one of them the reader reports
        // the end and does not call the decoder again.
        ended = true;
        if (read == 0) {
            invalidVideo();
        }
        // With 240 frames announced, 200 read is an early end. More frames than announced are
        // accepted.
        if (info.frames > 0 && read < info.frames) {
            endsEarly();
        }
        const AVStream* st = format->streams[stream];
        // No packet carried both a time stamp and a duration, so there is nothing to hold the
        // announced duration against.
        if (lastEnd == AV_NOPTS_VALUE) {
            return;
        }
        // The stream's duration, else the container's, in microseconds.
        std::int64_t duration = AV_NOPTS_VALUE;
        // Both durations are brought to microseconds: the stream's is in its own time base, the
        // container's in AV_TIME_BASE units already.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            duration = av_rescale_q(st->duration, st->time_base, kMicroseconds);
        } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            duration = format->duration;
        }
        if (duration == AV_NOPTS_VALUE) {
            return;
        }
        // Time stamps need not begin at 0, while a duration does not count the offset. In a time
        // base of 1/1000 with start 40 and lastEnd 2040, reached is 2000000 microseconds.
        const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const std::int64_t reached = av_rescale_q(lastEnd - start, st->time_base, kMicroseconds);
        // Half a frame's time of slack for containers that round their duration.
        const std::int64_t slack = av_rescale(AV_TIME_BASE / 2, info.rate.den, info.rate.num);
        // At 25 frames a second the slack is 500000 / 25 = 20000 microseconds. One missing frame
        // is 40000 short and is caught, while a rounding of a few milliseconds passes.
        if (reached + slack < duration) {
            endsEarly();
        }
    }

    // Reads component c of row y (in its plane's own rows) into `line`, `count` values.
    void readComponent(int c, int y, int count) {
        // The buffer is shared by all calls: the next call overwrites the values, so a caller that
        // needs several components of a row copies them.
        line.resize(static_cast<std::size_t>(count));
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        // The library unpacks any layout the descriptor tells of and gives plain numbers at the
        // component's own depth, 0 .. 1023 for 10 bits. The last two arguments say that palette
        // indices are not looked up and that a value takes two bytes, as the elements of line do.
        av_read_image_line2(
            line.data(), const_cast<const std::uint8_t**>(frame->data), frame->linesize, d, 0, y, c, count, 0, 2);
    }

    // Turns the current frame into 0x00BBGGRR pixels by one of four ways: palette lookup, planar
    // 8-bit RGB, any other RGB up to 16 bits, and libswscale for the rest. The first three copy or
    // shift channel values without any colour matrix. The frame must come from a decodeNext() that
    // returned true.
    void toColour(Bitmap& out) {
        const auto format_ = static_cast<AVPixelFormat>(frame->format);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format_);
        if (d == nullptr) {
            invalidVideo();
        }
        const int w = info.width;
        const int h = info.height;
        // A bitmap of the right size is reused, so a caller that passes the same one for a whole
        // video allocates once.
        if (out.width() != w || out.height() != h) {
            out = Bitmap::forOverwrite(w, h);
        }
        if (format_ == AV_PIX_FMT_PAL8) {
            // For PAL8 the second plane is no picture data but 256 colours, each a 32-bit number
            // 0xAARRGGBB in the machine's byte order.
            const auto* palette = reinterpret_cast<const std::uint32_t*>(frame->data[1]);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* src = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
                TColor* dst = out.row(y);
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t argb = palette[src[x]];
                    // Swaps red and blue and drops the alpha: 0xFF102030 becomes 0x00302010.
                    dst[x] = ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
                }
            }
            return;
        }
        if (format_ == AV_PIX_FMT_GBRP) {
            for (int y = 0; y < h; ++y) {
                // The planes lie in the order green, blue, red. Rows are found through linesize,
                // which may be larger than the width because of padding.
                const std::uint8_t* g = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
                const std::uint8_t* b = frame->data[1] + static_cast<std::ptrdiff_t>(y) * frame->linesize[1];
                const std::uint8_t* r = frame->data[2] + static_cast<std::ptrdiff_t>(y) * frame->linesize[2];
                TColor* dst = out.row(y);
                for (int x = 0; x < w; ++x) {
                    dst[x] = TColor{r[x]} | (TColor{g[x]} << 8) | (TColor{b[x]} << 16);
                }
            }
            return;
        }
        if (isRgbFamily(d) && d->comp[0].depth <= 16) {
            // Any other RGB layout, exactly, through the descriptor; deeper channels keep their
            // top 8 bits.
            const int shift = d->comp[0].depth - 8;
            // In the descriptor of an RGB format, components 0, 1 and 2 are red, green and blue,
            // wherever they lie in memory.
            std::array<std::vector<std::uint16_t>, 3> rgb;
            for (int y = 0; y < h; ++y) {
                for (int c = 0; c < 3; ++c) {
                    readComponent(c, y, w);
                    // A copy, because reading the next component overwrites line.
                    rgb[static_cast<std::size_t>(c)] = line;
                }
                TColor* dst = out.row(y);
                for (int x = 0; x < w; ++x) {
                    auto at = [&](int c) -> TColor {
                        const int v = rgb[static_cast<std::size_t>(c)][static_cast<std::size_t>(x)];
                        // For 10-bit channels shift is 2, so 1023 becomes 255 and 512 becomes 128.
                        return static_cast<TColor>(shift >= 0 ? v >> shift : v << -shift) & 0xFFu;
                    };
                    dst[x] = at(0) | (at(1) << 8) | (at(2) << 16);
                }
            }
            return;
        }
        // YUV and the rest: converted by libswscale with the frame's own matrix and range.
        scaler.reset(sws_getCachedContext(scaler.release(),
                                          w,
                                          h,
                                          format_,
                                          w,
                                          h,
                                          AV_PIX_FMT_RGB0,
                                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                          nullptr,
                                          nullptr,
                                          nullptr));
        // sws_getCachedContext returns the old context when the parameters are the same, else
        // frees it and makes another. That is why scaler releases its pointer before the call: it
        // must not free a context that the call has already freed. Null comes back when the
        // conversion cannot be set up.
        if (!scaler) {
            invalidVideo();
        }
        // A stream that names no matrix gets the usual one for its height: BT.709 above 576 rows,
        // so for 1080, and BT.601 for 576 and fewer.
        const int space =
            frame->colorspace == AVCOL_SPC_UNSPECIFIED ? (h > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601) : frame->colorspace;
        const int* coefficients = sws_getCoefficients(space);
        const int fullIn = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        // The output is full-range RGB whatever the input is, hence the 1 for the destination.
        // Brightness 0 with contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
        // leaves the picture unchanged.
        sws_setColorspaceDetails(scaler.get(), coefficients, fullIn, coefficients, 1, 0, 1 << 16, 1 << 16);
        std::uint8_t* dstData[4] = {reinterpret_cast<std::uint8_t*>(out.data()), nullptr, nullptr, nullptr};
        // libswscale writes straight into the bitmap, which relies on its rows following each
        // other w * 4 bytes apart, without padding.
        int dstLines[4] = {w * 4, 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, h, dstData, dstLines);
        for (int y = 0; y < h; ++y) {
            TColor* row = out.row(y);
            for (int x = 0; x < w; ++x) {
                // The fourth byte of RGB0 is padding with no promised value, while a colour here
                // has to have 0 there to compare equal to one from the other ways.
                row[x] &= 0x00FFFFFFu;
            }
        }
    }

    // Gives levels over the full range of out.bits, 0 .. 255 or 0 .. 65535, whatever range and
    // depth the stream has. RGB goes through luminance, the rest through the first component
    // alone. It also reports in out.colour whether the frame holds any colour.
    void toGrey(GreyImage& out) {
        const auto format_ = static_cast<AVPixelFormat>(frame->format);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format_);
        if (d == nullptr) {
            invalidVideo();
        }
        const int w = info.width;
        const int h = info.height;
        const int depth = d->comp[0].depth;
        out.width = w;
        out.height = h;
        // Depths between 9 and 16 share one output range: a 10-bit stream is stretched to 16 bits,
        // not left at 0 .. 1023.
        out.bits = depth > 8 ? 16 : 8;
        out.colour = false;
        out.levels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        std::uint16_t* levels = out.levels.data();

        if (isRgbFamily(d)) {
            // By luminance, as pictures are read: colours first, exactly, then their luminance.
            if (depth <= 8) {
                Bitmap colours;
                toColour(colours);
                for (int y = 0; y < h; ++y) {
                    // The call stands left of || on purpose: it also fills the row, and with
                    // out.colour first it would be skipped after the first coloured row.
                    out.colour =
                        engine::greyRowFromColors(colours.row(y), w, levels + static_cast<std::ptrdiff_t>(y) * w) ||
                        out.colour;
                }
                return;
            }
            // The largest value of a channel, 1023 at 10 bits, which has to map to 65535.
            const std::uint32_t max = (1u << depth) - 1u;
            std::array<std::vector<std::uint16_t>, 3> rgb;
            for (int y = 0; y < h; ++y) {
                for (int c = 0; c < 3; ++c) {
                    readComponent(c, y, w);
                    rgb[static_cast<std::size_t>(c)] = line;
                }
                std::uint16_t* row = levels + static_cast<std::ptrdiff_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    const auto i = static_cast<std::size_t>(x);
                    const std::uint32_t r = rgb[0][i];
                    const std::uint32_t g = rgb[1][i];
                    const std::uint32_t b = rgb[2][i];
                    out.colour = out.colour || r != g || g != b;
                    const std::uint32_t v = engine::luminance(r, g, b);
                    // Scales with rounding to the nearest: at 10 bits, 512 gives (512 * 65535 +
                    // 511) / 1023 = 32800, and 1023 gives 65535.
                    row[x] = static_cast<std::uint16_t>((std::uint64_t{v} * 65535u + max / 2) / max);
                }
            }
            return;
        }

        // Grey and YUV: the luma plane, stretched to the full range when the stream has the
        // limited one (16 .. 235 at 8 bits), as YUV streams do unless they say otherwise.
        const bool grey = d->nb_components < 3;
        // An unnamed range is taken as full for grey streams and as limited for YUV. The YUVJ
        // formats are full range by definition, so they need no flag.
        const bool full = frame->color_range == AVCOL_RANGE_JPEG ||
                          (frame->color_range == AVCOL_RANGE_UNSPECIFIED && grey) || format_ == AV_PIX_FMT_YUVJ420P ||
                          format_ == AV_PIX_FMT_YUVJ422P || format_ == AV_PIX_FMT_YUVJ444P ||
                          format_ == AV_PIX_FMT_YUVJ440P;
        // The limits of the 8-bit range grow with the depth: at 10 bits unit is 4, so low is 64
        // and span 876, which puts white at 940.
        const std::int64_t unit = std::int64_t{1} << (depth - 8);
        const std::int64_t low = full ? 0 : 16 * unit;
        const std::int64_t span = full ? (std::int64_t{1} << depth) - 1 : 219 * unit;
        const std::int64_t top = out.bits == 16 ? 65535 : 255;
        for (int y = 0; y < h; ++y) {
            readComponent(0, y, w);
            std::uint16_t* row = levels + static_cast<std::ptrdiff_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                // Limited-range streams may hold values below black or above white; they are cut
                // off here, since the unsigned cast below would turn a negative one into a bright
                // level.
                const std::int64_t v = std::clamp<std::int64_t>(line[static_cast<std::size_t>(x)] - low, 0, span);
                // Rounded stretch to the output range: with 8 bits and limited range, 16 gives 0,
                // 235 gives 255, and 126 gives (110 * 255 + 109) / 219 = 128.
                row[x] = static_cast<std::uint16_t>((v * top + span / 2) / span);
            }
        }
        // Colour in the chroma planes: off the middle by more than 2 % of the range.
        if (!grey && (d->flags & AV_PIX_FMT_FLAG_PLANAR) != 0) {
            // Chroma planes may be smaller than the picture, and their size is rounded up: a width
            // of 5 halved gives 3 samples, so the last column is looked at too.
            const int cw = AV_CEIL_RSHIFT(w, d->log2_chroma_w);
            const int ch = AV_CEIL_RSHIFT(h, d->log2_chroma_h);
            const int cdepth = d->comp[1].depth;
            const int middle = 1 << (cdepth - 1);
            // At 8 bits the middle is 128 and the tolerance 256 / 50 = 5, so 123 .. 133 still
            // count as grey and 134 is colour. This allows for the small errors that lossy coding
            // leaves in a grey video.
            const int tolerance = (1 << cdepth) / 50;
            for (int c = 1; c <= 2 && !out.colour; ++c) {
                for (int y = 0; y < ch && !out.colour; ++y) {
                    readComponent(c, y, cw);
                    for (int x = 0; x < cw; ++x) {
                        if (std::abs(line[static_cast<std::size_t>(x)] - middle) > tolerance) {
                            out.colour = true;
                            // Leaves the row only; the conditions of the two outer loops then end
                            // the search, as one coloured sample decides it.
                            break;
                        }
                    }
                }
            }
        }
    }
};

// The reader as the program sees it.
class Reader final : public VideoReaderBackend {
  public:
    // If open() throws, m_impl is already complete and its members release what was opened up to
    // then.
    explicit Reader(const std::string& path) : m_impl(path) { m_impl.open(path); }

    const VideoInfo& info() const override { return m_impl.info; }
    bool nextGrey(engine::GreyImage& frame) override {
        // The end is remembered here because the decoder must not be asked again after it. Both
        // next functions share one decoder: a call to either moves on by one frame, so mixing them
        // gives successive frames and not two views of the same one.
        if (m_impl.ended || !m_impl.decodeNext()) {
            return false;
        }
        m_impl.toGrey(frame);
        return true;
    }
    bool nextColour(engine::Bitmap& frame) override {
        if (m_impl.ended || !m_impl.decodeNext()) {
            return false;
        }
        m_impl.toColour(frame);
        return true;
    }
    std::int64_t framesRead() const override { return m_impl.read; }

  private:
    ReaderImpl m_impl;
};

// ---- writing ----

// The file being written, seen by the muxer as a seekable stream; a second, reading view of it
// for the MP4 muxer's pass that moves its index to the front.
struct WriteTarget {
    state::StreamingFile file;
    // One cursor for reading and writing, as the muxer expects of a single stream; it goes back to
    // patch sizes it did not know at first.
    std::int64_t position = 0;
    // Stays set after the first failed access, so that cannotEncode() can name the file as the
    // cause even when the library's code says something else.
    bool failed = false;

    explicit WriteTarget(const std::string& path) : file(path) {}

    static int write(void* opaque, std::uint8_t* data, int n) {
        auto& t = *static_cast<WriteTarget*>(opaque);
        // The bytes go to the place the muxer last sought to, which may lie within what was
        // written before. A write counts as a whole or as failed, with no partial result.
        if (!t.file.writeAt(t.position, std::span<const std::uint8_t>(data, static_cast<std::size_t>(n)))) {
            t.failed = true;
            return AVERROR(EIO);
        }
        t.position += n;
        return n;
    }
    static int read(void* opaque, std::uint8_t* dst, int n) {
        auto& t = *static_cast<WriteTarget*>(opaque);
        const std::int64_t got = t.file.readAt(t.position, dst, static_cast<std::size_t>(n));
        if (got < 0) {
            t.failed = true;
            return AVERROR(EIO);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        t.position += got;
        return static_cast<int>(got);
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& t = *static_cast<WriteTarget*>(opaque);
        return seekStream(t.position, t.file.size(), offset, whence);
    }
};

// A second cursor over the file of a WriteTarget. The muxer reads at one place while it writes at
// another, so the two positions must not be shared.
struct ReadBack {
    // Borrowed: the target must outlive the view. In WriterImpl it does, as readBacks is declared
    // after target and so destroyed before it.
    WriteTarget* target;
    std::int64_t position = 0;

    static int read(void* opaque, std::uint8_t* dst, int n) {
        auto& r = *static_cast<ReadBack*>(opaque);
        const std::int64_t got = r.target->file.readAt(r.position, dst, static_cast<std::size_t>(n));
        if (got < 0) {
            return AVERROR(EIO);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        r.position += got;
        return static_cast<int>(got);
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& r = *static_cast<ReadBack*>(opaque);
        return seekStream(r.position, r.target->file.size(), offset, whence);
    }
};

// ---- a GIF frame's palette ----

struct Palette {
    std::array<std::uint32_t, 256> argb{}; // the frame's palette as the encoder takes it
    // The entries in use, from index 0; the rest of argb has no meaning until fillIndexed() fills
    // it up.
    int size = 0;
};

// The frame's colours into `palette`, each pixel its index into `indices`; false (and nothing
// reliable in either) when the frame has more than 256 colours.
bool exactPalette(const Bitmap& frame, Palette& palette, std::vector<std::uint8_t>& indices) {
    // Open addressing over 1024 slots: at most 256 colours, so probes stay short.
    constexpr std::uint32_t kSlots = 1024;
    // Left uninitialised on purpose: a slot's colour counts only where index holds 0 or more, and
    // -1 marks an empty slot. The probe below therefore tests index first.
    std::array<TColor, kSlots> colours;
    std::array<std::int16_t, kSlots> index;
    index.fill(-1);
    palette.size = 0;
    const std::size_t count = frame.pixelCount();
    const TColor* pixels = frame.data();
    // A starting value that no pixel may hold, so that the first pixel goes through the table and
    // gets an entry.
    TColor last = engine::kInvalidColor;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TColor c = pixels[i];
        // Runs of one colour skip the lookup and reuse the last index.
        if (c != last) {
            // Multiplicative hashing: the top 10 bits of the 32-bit product are the slot, 0 ..
            // 1023, to match kSlots.
            std::uint32_t slot = (c * 0x9E3779B1u) >> 22;
            while (index[slot] >= 0 && colours[slot] != c) {
                // The mask makes the probe go round from slot 1023 to 0, which works because
                // kSlots is a power of two.
                slot = (slot + 1) & (kSlots - 1);
            }
            if (index[slot] < 0) {
                // The test comes before the insertion: 256 colours are accepted, and only the
                // 257th different one gives up.
                if (palette.size == 256) {
                    return false;
                }
                colours[slot] = c;
                index[slot] = static_cast<std::int16_t>(palette.size);
                // From 0x00BBGGRR to opaque 0xAARRGGBB: 0x00302010 becomes 0xFF102030.
                palette.argb[static_cast<std::size_t>(palette.size)] =
                    0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
                ++palette.size;
            }
            last = c;
            lastIndex = static_cast<std::uint8_t>(index[slot]);
        }
        // Written without a bounds check, so the caller must have sized indices to the number of
        // pixels.
        indices[i] = lastIndex;
    }
    return true;
}

// A median cut of the frame's colours to 256, each pixel its box's colour: for frames with more.
void reducedPalette(const Bitmap& frame, Palette& palette, std::vector<std::uint8_t>& indices) {
    struct Entry {
        TColor colour;
        std::uint32_t count;
    };
    // Sorting a copy brings equal colours together, and the loop below turns each run into one
    // entry with its count. Pixels 5, 9, 5, 5 become the entries (5, 3) and (9, 1).
    std::vector<TColor> sorted(frame.data(), frame.data() + frame.pixelCount());
    std::sort(sorted.begin(), sorted.end());
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) {
            ++j;
        }
        entries.push_back({sorted[i], static_cast<std::uint32_t>(j - i)});
        i = j;
    }
    // A box is a half-open range of entries. The boxes split the whole of entries without gaps or
    // overlap, so sorting within one does not disturb the others.
    struct Box {
        std::size_t begin, end;
    };
    // Channel 0 is red, 1 green and 2 blue, as they lie from the lowest byte up.
    auto channel = [](TColor c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFFu); };
    // Returns the channel in which the box's colours spread furthest and puts the spread into
    // range; of equal spreads the first channel wins. Starting from -1 lets a spread of 0 be
    // accepted as well.
    auto widest = [&](const Box& b, int& range) {
        int best = 0;
        range = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 255;
            int hi = 0;
            for (std::size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, channel(entries[i].colour, k));
                hi = std::max(hi, channel(entries[i].colour, k));
            }
            if (hi - lo > range) {
                range = hi - lo;
                best = k;
            }
        }
        return best;
    };
    // Begins with one box for all colours, and a round below replaces one box with two. The frame
    // must not be empty, or that one box would have no pixels to average.
    std::vector<Box> boxes{{0, entries.size()}};
    while (boxes.size() < 256) {
        // The box with the widest channel among those that can be cut, weighted by its pixels.
        std::size_t pick = boxes.size();
        double score = -1;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            // A box of a single colour cannot be split; this also keeps both halves of any cut
            // from being empty.
            if (boxes[b].end - boxes[b].begin < 2) {
                continue;
            }
            int range = 0;
            widest(boxes[b], range);
            std::uint64_t pixels = 0;
            for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
                pixels += entries[i].count;
            }
            // A spread of 100 over 1000 pixels scores 100000 and comes before a spread of 200 over
            // 400 pixels with 80000, so large areas get finer steps than a few stray pixels.
            const double s = static_cast<double>(range) * static_cast<double>(pixels);
            if (s > score) {
                score = s;
                pick = b;
            }
        }
        // Each box is down to one colour, which ends the loop with fewer than 256 boxes.
        if (pick == boxes.size()) {
            break;
        }
        Box box = boxes[pick];
        int range = 0;
        const int k = widest(box, range);
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [&](const Entry& a, const Entry& b) { return channel(a.colour, k) < channel(b.colour, k); });
        std::uint64_t total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            total += entries[i].count;
        }
        std::uint64_t running = 0;
        std::size_t cut = box.begin + 1;
        // Walks to the weighted median. The loop stops one entry short of the end, so at least one
        // is left for the right half: with counts 1, 2, 7 the cut falls before the last entry, and
        // with 5, 1, 4 after the first, where half of the 10 pixels are reached.
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            running += entries[i].count;
            cut = i + 1;
            if (2 * running >= total) {
                break;
            }
        }
        // The left half takes the old place and the right half goes to the end. No index has been
        // handed out yet, so the order of the boxes does not matter.
        boxes[pick] = {box.begin, cut};
        boxes.push_back({cut, box.end});
    }
    // Each box's colour, the mean of its pixels; each colour to its box.
    std::vector<std::pair<TColor, std::uint8_t>> lookup;
    lookup.reserve(entries.size());
    palette.size = static_cast<int>(boxes.size());
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        // 64-bit sums, since a channel of up to 255 is multiplied by the pixel counts of large
        // pictures.
        std::array<std::uint64_t, 3> sum{};
        std::uint64_t pixels = 0;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
            for (int k = 0; k < 3; ++k) {
                sum[static_cast<std::size_t>(k)] +=
                    std::uint64_t{entries[i].count} * static_cast<std::uint64_t>(channel(entries[i].colour, k));
            }
            pixels += entries[i].count;
            lookup.emplace_back(entries[i].colour, static_cast<std::uint8_t>(b));
        }
        auto mean = [&](int k) {
            // Rounds to the nearest: a sum of 250 over 4 pixels gives (250 + 2) / 4 = 63. No box
            // is empty, so pixels is not 0.
            return static_cast<std::uint32_t>((sum[static_cast<std::size_t>(k)] + pixels / 2) / pixels);
        };
        palette.argb[b] = 0xFF000000u | (mean(0) << 16) | (mean(1) << 8) | mean(2);
    }
    // Sorted by colour for the binary search below; a colour occurs once in entries and so once
    // here.
    std::sort(lookup.begin(), lookup.end());
    const TColor* pixels = frame.data();
    for (std::size_t i = 0; i < frame.pixelCount(); ++i) {
        // The 0 is the smallest second member, so the search lands on the colour's own pair
        // whatever its box is. The pair exists, as the entries were made from these same pixels.
        const auto it = std::lower_bound(lookup.begin(), lookup.end(), std::make_pair(pixels[i], std::uint8_t{0}));
        indices[i] = it->second;
    }
}

// One video being written, called in the order open(), any number of frames, finish(). Members are
// destroyed in reverse order, so encoder and muxer go before the AVIOContext, and that before the
// target file. The muxer and the context keep pointers to this object and its target, hence no
// copying.
struct WriterImpl {
    std::string path;
    VideoFormat format;
    std::int32_t width;
    std::int32_t height;
    VideoOptions options;
    bool lossless;
    WriteTarget target;
    IoPtr io;
    std::unique_ptr<AVFormatContext, FormatOutputFreer> muxer;
    CodecPtr encoder;
    AVStream* stream = nullptr;
    FramePtr frame{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    SwsPtr scaler;
    // Frames accepted by the encoder; it doubles as the time stamp of the next one.
    std::int64_t added = 0;
    // The GIF frames that had more than 256 colours and went through reducedPalette().
    std::int64_t reduced = 0;
    bool headerWritten = false;
    bool finished = false;
    std::vector<std::uint8_t> indices; // a GIF frame's palette indices
    // Owns the views behind the muxer's extra reading contexts. They are held by pointer, so that
    // a view keeps its address when the vector grows.
    std::vector<std::unique_ptr<ReadBack>> readBacks;

    // Sets up the target file and the settings only; no frame may be added before open() has run.
    WriterImpl(const std::string& p, VideoFormat f, std::int32_t w, std::int32_t h, const VideoOptions& o)
        : path(p), format(f), width(w), height(h), options(o), lossless(isLossless(f, o)), target(p) {}
    ~WriterImpl() {
        // Abandoned: the file is dropped with the writer. The GIF muxer of FFmpeg 5.1 frees the
        // frame it holds back only in its trailer, so it gets one, into the file that goes.
        if (headerWritten && !finished && format == VideoFormat::Gif) {
            // Runs in the destructor's body, before any member is destroyed, while muxer and
            // context can still be used.
            av_write_trailer(muxer.get());
        }
    }
    WriterImpl(const WriterImpl&) = delete;
    WriterImpl& operator=(const WriterImpl&) = delete;

    // "Cannot create file <path>", with the reason when the disk is full.
    [[noreturn]] void cannotCreate() const { throw Error(state::cannotCreateFileMessage(path)); }
    [[noreturn]] void cannotEncode(int code) const {
        // A failed file access comes first, because the library would report it as a mere
        // input/output error without saying which file or why.
        if (target.failed) {
            cannotCreate();
        }
        if (code == AVERROR(ENOMEM)) {
            throw std::bad_alloc();
        }
        std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
        av_strerror(code, text.data(), text.size());
        throw Error(std::string("Cannot encode video: ") + text.data());
    }

    // The muxer's second look at the file (an MP4's index moved to the front): a reading view.
    static int openReadBack(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
        // The callback is a plain function without an object, so open() stored this in the muxer's
        // opaque field.
        auto* self = static_cast<WriterImpl*>(s->opaque);
        if ((flags & AVIO_FLAG_WRITE) != 0) {
            return AVERROR(EPERM);
        }
        // As in ReadSource::read, no exception may pass through the C caller, so a refused
        // allocation becomes a code.
        try {
            auto view = std::make_unique<ReadBack>(ReadBack{&self->target});
            IoPtr reader = makeIo(view.get(), false, &ReadBack::read, nullptr, &ReadBack::seek);
            *pb = reader.release();
            self->readBacks.push_back(std::move(view));
            return 0;
        } catch (const std::bad_alloc&) {
            return AVERROR(ENOMEM);
        }
    }
    static int closeReadBack(AVFormatContext*, AVIOContext* pb) {
        // Takes over the context that openReadBack() released and frees it with its buffer on
        // return. The ReadBack behind it stays in readBacks until the writer goes.
        IoPtr closing(pb);
        return 0;
    }

    void open() {
        // Checked before anything is built, so that a path that cannot be written is reported as
        // such and not as an encoding failure.
        if (!target.file.ok()) {
            cannotCreate();
        }
        if (!frame || !packet) {
            throw std::bad_alloc();
        }
        const FormatChoice choice = choiceFor(format, lossless);
        AVFormatContext* m = nullptr;
        if (avformat_alloc_output_context2(&m, nullptr, choice.container, nullptr) < 0 || m == nullptr) {
            throw std::bad_alloc();
        }
        muxer.reset(m);
        // The muxer gets a read callback as well, but its main use is writing; the 1 << 16 byte
        // buffer collects small writes before they reach the file.
        io = makeIo(&target, true, &WriteTarget::read, &WriteTarget::write, &WriteTarget::seek);
        m->pb = io.get();
        m->flags |= AVFMT_FLAG_CUSTOM_IO;
        m->opaque = this;
        // Replaces the library's way of opening further files: a muxer that wants to read its
        // output again is given a view of the target, since the path it asks for is not used.
        m->io_open = &WriterImpl::openReadBack;
        m->io_close2 = &WriterImpl::closeReadBack;

        const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoder);
        if (codec == nullptr) {
            throw Error(std::string("Cannot encode video: no ") + choice.encoder + " encoder");
        }
        encoder.reset(avcodec_alloc_context3(codec));
        if (!encoder) {
            throw std::bad_alloc();
        }
        AVCodecContext* e = encoder.get();
        e->width = width;
        e->height = height;
        // One tick is one frame: at 25 frames a second the time base is 1/25, which lets send()
        // use the plain frame number as time stamp.
        e->time_base = AVRational{options.rate.den, options.rate.num};
        e->framerate = AVRational{options.rate.num, options.rate.den};
        e->sample_aspect_ratio = AVRational{1, 1};
        e->thread_count = 0;
        AVDictionary* settings = nullptr;
        // 4:2:0 halves both sides for chroma, which needs even sizes. A video of 641 x 480 is
        // stored as 4:4:4 instead.
        const bool even = width % 2 == 0 && height % 2 == 0;
        switch (format) {
        case VideoFormat::Mp4:
            if (lossless) {
                // RGB goes in as it is, because a conversion to YUV would round and the video
                // would no longer be exact.
                e->pix_fmt = AV_PIX_FMT_RGB24;
                e->colorspace = AVCOL_SPC_RGB;
                av_dict_set(&settings, "crf", "0", 0);
            } else {
                e->pix_fmt = even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
                // Reads options.crf without a test, so a video that is not lossless must come with
                // a value.
                av_dict_set(&settings, "crf", std::to_string(*options.crf).c_str(), 0);
            }
            // Lossless random dots: "ultrafast" encodes them three to four times as fast as "veryfast"
            // for a file a third larger (measured at 1920 x 1080: 100 against 25 frames a second on
            // their own, 65 against 50 MB for 24 label-matched frames), which keeps the encoder
            // beside the renderer; a lossy video is small whatever the preset and keeps "veryfast".
            av_dict_set(&settings, "preset", lossless ? "ultrafast" : "veryfast", 0);
            // Frame threads: beyond eight the frames wait for their references' rows and only
            // the memory grows (some 25 MB a frame in flight at 1920 x 1080).
            e->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
            break;
        case VideoFormat::WebM:
            if (lossless) {
                e->pix_fmt = AV_PIX_FMT_GBRP;
                e->colorspace = AVCOL_SPC_RGB;
                av_dict_set(&settings, "lossless", "1", 0);
            } else {
                e->pix_fmt = even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
                // A bit rate of 0 makes crf the sole guide for the quality; with a rate set,
                // libvpx would treat it as a ceiling besides.
                e->bit_rate = 0;
                av_dict_set(&settings, "crf", std::to_string(*options.crf).c_str(), 0);
            }
            // The fastest of the good-quality speeds, rows on every core. (libvpx 1.12's realtime
            // mode on several threads writes out of bounds on frames of some hundred pixels.)
            av_dict_set(&settings, "deadline", "good", 0);
            av_dict_set(&settings, "cpu-used", "5", 0);
            av_dict_set(&settings, "row-mt", "1", 0);
            break;
        case VideoFormat::Mkv:
            e->pix_fmt = AV_PIX_FMT_0RGB32; // B, G, R, 0 in memory: FFV1 takes 8-bit RGB only so
            e->colorspace = AVCOL_SPC_RGB;
            // Version 3 of the FFV1 format is the one that carries a checksum for each slice,
            // which the next setting turns on. The reader above checks them.
            av_dict_set(&settings, "level", "3", 0);
            av_dict_set(&settings, "slicecrc", "1", 0);
            // Makes each frame a key frame, which can be decoded without the ones before it.
            e->gop_size = 1;
            break;
        case VideoFormat::Gif:
            e->pix_fmt = AV_PIX_FMT_PAL8;
            break;
        }
        if (!lossless) {
            // These tags have to agree with the conversion in fill(), which uses the BT.709 matrix
            // and limited range; a player that trusts them would otherwise show shifted colours.
            e->color_range = AVCOL_RANGE_MPEG;
            e->colorspace = AVCOL_SPC_BT709;
            e->color_primaries = AVCOL_PRI_BT709;
            e->color_trc = AVCOL_TRC_IEC61966_2_1;
        }
        // Some containers keep the codec's headers once in the file's header and not in the
        // packets. The encoder must know that before it is opened.
        if ((m->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        const int opened = avcodec_open2(e, codec, &settings);
        // avcodec_open2 leaves the options it did not use in the dictionary. It is freed before
        // the result is tested, so that the throw does not leak it.
        av_dict_free(&settings);
        if (opened < 0) {
            cannotEncode(opened);
        }
        stream = avformat_new_stream(m, nullptr);
        if (stream == nullptr) {
            throw std::bad_alloc();
        }
        stream->time_base = e->time_base;
        stream->avg_frame_rate = e->framerate;
        // Must follow avcodec_open2, which produces the header data that is copied along with the
        // parameters.
        if (avcodec_parameters_from_context(stream->codecpar, e) < 0) {
            throw std::bad_alloc();
        }
        AVDictionary* muxing = nullptr;
        if (format == VideoFormat::Mp4) {
            // Makes the muxer move the index to the front when the trailer is written, for which
            // it reads the file again through openReadBack().
            av_dict_set(&muxing, "movflags", "+faststart", 0);
        }
        const int header = avformat_write_header(m, &muxing);
        av_dict_free(&muxing);
        if (header < 0) {
            cannotEncode(header);
        }
        // Only from here on may a trailer be written, and the destructor relies on that.
        headerWritten = true;

        // Format and size have to be set before the buffer is asked for, as they determine its
        // planes. The same frame then serves for all pictures.
        frame->format = e->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            throw std::bad_alloc();
        }
        if (format == VideoFormat::Gif) {
            // Sized once here, since both palette functions write into it without growing it.
            indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        }
    }

    // Copies a picture into the frame in the encoder's pixel format. The picture must have the
    // size of the video, which add() checks beforehand.
    void fill(const Bitmap& picture) {
        // The encoder may still hold a reference to the last picture's buffer. This call then
        // gives the frame a buffer of its own; without it, the new pixels would overwrite a
        // picture not encoded yet.
        if (av_frame_make_writable(frame.get()) < 0) {
            throw std::bad_alloc();
        }
        const int w = width;
        const int h = height;
        switch (static_cast<AVPixelFormat>(frame->format)) {
        case AV_PIX_FMT_RGB24:
            for (int y = 0; y < h; ++y) {
                const TColor* src = picture.row(y);
                std::uint8_t* dst = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
                for (int x = 0; x < w; ++x) {
                    dst[3 * x] = static_cast<std::uint8_t>(src[x]);
                    dst[3 * x + 1] = static_cast<std::uint8_t>(src[x] >> 8);
                    dst[3 * x + 2] = static_cast<std::uint8_t>(src[x] >> 16);
                }
            }
            break;
        // AV_PIX_FMT_0RGB32, set in open() for Mkv, is a name for this format on little-endian
        // machines.
        case AV_PIX_FMT_BGR0:
            for (int y = 0; y < h; ++y) {
                const TColor* src = picture.row(y);
                auto* dst = reinterpret_cast<std::uint32_t*>(frame->data[0] +
                                                             static_cast<std::ptrdiff_t>(y) * frame->linesize[0]);
                for (int x = 0; x < w; ++x) {
                    // 0x00BBGGRR to the bytes B, G, R, 0: 0x00RRGGBB read as a number.
                    const TColor c = src[x];
                    dst[x] = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
                }
            }
            break;
        case AV_PIX_FMT_GBRP:
            for (int y = 0; y < h; ++y) {
                const TColor* src = picture.row(y);
                // The same plane order as in toColour(): green, blue, red.
                std::uint8_t* g = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
                std::uint8_t* b = frame->data[1] + static_cast<std::ptrdiff_t>(y) * frame->linesize[1];
                std::uint8_t* r = frame->data[2] + static_cast<std::ptrdiff_t>(y) * frame->linesize[2];
                for (int x = 0; x < w; ++x) {
                    r[x] = static_cast<std::uint8_t>(src[x]);
                    g[x] = static_cast<std::uint8_t>(src[x] >> 8);
                    b[x] = static_cast<std::uint8_t>(src[x] >> 16);
                }
            }
            break;
        case AV_PIX_FMT_PAL8: {
            Palette palette;
            // A failed first try leaves palette and indices half filled, which does no harm, as
            // reducedPalette() writes all of the indices and sets the palette's size anew.
            if (!exactPalette(picture, palette, indices)) {
                reducedPalette(picture, palette, indices);
                ++reduced;
            }
            fillIndexed(palette, indices.data());
            break;
        }
        default: {
            // 4:2:0 or 4:4:4 YUV for a lossy video, BT.709, limited range.
            scaler.reset(sws_getCachedContext(scaler.release(),
                                              w,
                                              h,
                                              AV_PIX_FMT_RGB0,
                                              w,
                                              h,
                                              static_cast<AVPixelFormat>(frame->format),
                                              SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                                              nullptr,
                                              nullptr,
                                              nullptr));
            if (!scaler) {
                cannotEncode(AVERROR(EINVAL));
            }
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // The source is full-range RGB (1) and the destination limited range (0), the reverse
            // of the settings in toColour().
            sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
            const std::uint8_t* srcData[4] = {
                reinterpret_cast<const std::uint8_t*>(picture.data()), nullptr, nullptr, nullptr};
            // As when reading, the bitmap's rows are taken to lie w * 4 bytes apart.
            const int srcLines[4] = {w * 4, 0, 0, 0};
            sws_scale(scaler.get(), srcData, srcLines, 0, h, frame->data, frame->linesize);
            break;
        }
        }
    }

    // A GIF frame of `palette` and its pixels' indices into it.
    void fillIndexed(Palette palette, const std::uint8_t* pixels) {
        // Unused entries repeat the first, opaque: no entry may read as transparent.
        for (int i = palette.size; i < 256; ++i) {
            palette.argb[static_cast<std::size_t>(i)] = palette.argb[0];
        }
        // AVPALETTE_SIZE is 1024 bytes, which is 256 entries of 4 bytes.
        std::memcpy(frame->data[1], palette.argb.data(), AVPALETTE_SIZE);
        for (int y = 0; y < height; ++y) {
            // Row by row, because the frame's rows may be padded while the indices are packed.
            std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                        pixels + static_cast<std::ptrdiff_t>(y) * width,
                        static_cast<std::size_t>(width));
        }
    }

    void drain() {
        // One frame sent in may give no packet yet or several at once, so the encoder is emptied
        // until it wants more input (EAGAIN) or, after the flush, has nothing left (EOF).
        for (;;) {
            const int got = avcodec_receive_packet(encoder.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
                return;
            }
            if (got < 0) {
                cannotEncode(got);
            }
            // avformat_write_header may have chosen another time base than the one asked for. If
            // the stream runs at 1/12800, frame 3 of a video at 25 a second goes from 3 to 1536.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(muxer.get(), packet.get());
            av_packet_unref(packet.get());
            if (written < 0) {
                cannotEncode(written);
            }
        }
    }

    void check(std::int32_t w, std::int32_t h) const {
        // After finish() the encoder is flushed and takes no more frames.
        if (finished) {
            throw Error("Cannot encode video: it is finished");
        }
        if (w != width || h != height) {
            std::string message = "Cannot encode video: a frame of ";
            message.append(std::to_string(w))
                .append(" x ")
                .append(std::to_string(h))
                .append(" pixels in a video of ")
                .append(std::to_string(width))
                .append(" x ")
                .append(std::to_string(height));
            throw Error(message);
        }
    }

    void send() {
        // The frame number is the time stamp, in the encoder's time base of one tick a frame; the
        // duration is therefore 1.
        frame->pts = added;
        frame->pkt_duration = 1;
        const int sent = avcodec_send_frame(encoder.get(), frame.get());
        if (sent < 0) {
            cannotEncode(sent);
        }
        // Counted only once the encoder took the frame, so a refused one leaves no gap in the time
        // stamps.
        ++added;
        // Emptying the encoder after each frame keeps its output from filling up, which would make
        // the next avcodec_send_frame answer EAGAIN.
        drain();
    }

    void add(const Bitmap& picture) {
        check(picture.width(), picture.height());
        fill(picture);
        send();
    }

    // Adds a frame whose palette was worked out beforehand; pixels must hold width * height
    // indices.
    void addIndexed(const Palette& palette, const std::uint8_t* pixels) {
        // The size agrees with itself, so this only tests whether the video is finished.
        check(width, height);
        if (av_frame_make_writable(frame.get()) < 0) {
            throw std::bad_alloc();
        }
        fillIndexed(palette, pixels);
        send();
    }

    void finish() {
        if (finished) {
            return;
        }
        // Tested before finished is set, so frames can still be added after this error.
        if (added == 0) {
            throw Error("Cannot encode video: it has no frames");
        }
        // Set before the work begins: should a step below throw, the destructor does not write a
        // trailer for the second time.
        finished = true;
        // A null frame ends the input; drain() then gets the packets the encoder held back, and
        // they must be in the file before the trailer.
        const int sent = avcodec_send_frame(encoder.get(), nullptr);
        if (sent < 0) {
            cannotEncode(sent);
        }
        drain();
        const int trailer = av_write_trailer(muxer.get());
        if (trailer < 0) {
            cannotEncode(trailer);
        }
        // The context still holds bytes in its buffer. They have to go through WriteTarget::write
        // first, or a failure in them would be seen only after the commit.
        avio_flush(io.get());
        // The commit stands last in the chain, so it is not tried after a failed write and a
        // damaged file does not take the place of the wanted one.
        if (target.failed || io->error < 0 || !target.file.commit()) {
            cannotCreate();
        }
    }
};

// The writer as the program sees it.
class Writer final : public VideoWriterBackend {
  public:
    Writer(const std::string& path,
           VideoFormat format,
           std::int32_t width,
           std::int32_t height,
           const VideoOptions& options)
        : m_impl(path, format, width, height, options) {
        // A throw from here destroys m_impl again, and the file is dropped because it was not
        // committed.
        m_impl.open();
    }

    void add(const engine::Bitmap& frame) override { m_impl.add(frame); }
    void finish() override { m_impl.finish(); }
    std::int64_t framesAdded() const override { return m_impl.added; }
    std::int64_t reducedFrames() const override { return m_impl.reduced; }
    // Lets saveGif() reach addIndexed(), which is not part of the interface the program sees.
    WriterImpl& impl() { return m_impl; }

  private:
    WriterImpl m_impl;
};

std::unique_ptr<VideoReaderBackend> openReader(const std::string& path) {
    quietLibraries();
    return std::make_unique<Reader>(path);
}

std::unique_ptr<VideoWriterBackend> openWriter(
    const std::string& path, VideoFormat format, std::int32_t width, std::int32_t height, const VideoOptions& options) {
    quietLibraries();
    // The settings are tested before a Writer exists, so a refused request does not touch the
    // file.
    if (auto problem = videoProblem(format, width, height, options)) {
        throw Error(*problem);
    }
    return std::make_unique<Writer>(path, format, width, height, options);
}

void saveGif(const std::string& path, std::span<const engine::Bitmap> frames, int delayCentiseconds) {
    // The empty case has to be ruled out before frames.front() below. The upper limits of 65535
    // here and for the sides are those of GIF's 16-bit fields.
    if (frames.empty() || delayCentiseconds < 0 || delayCentiseconds > 65535) {
        throw Error("GIF image is not valid");
    }
    const std::int32_t w = frames.front().width();
    const std::int32_t h = frames.front().height();
    for (const engine::Bitmap& f : frames) {
        if (f.width() != w || f.height() != h || w < 1 || h < 1 || w > 65535 || h > 65535) {
            throw Error("GIF image is not valid");
        }
    }
    // One palette for all the frames: the frames' colours, or a median cut of them all, so that a
    // colour shows the same in every frame.
    const auto frameSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Computed in double because the product of size and number of frames could overflow an
    // integer. The limit also keeps the height of the joined bitmap below within 32 bits.
    if (static_cast<double>(frameSize) * static_cast<double>(frames.size()) > static_cast<double>(kMaxPicturePixels)) {
        throw Error("GIF image is not valid");
    }
    // The frames are stacked into one tall picture, so that the palette functions see them as one.
    // Three frames of 100 x 50 make 100 x 150, and frame 2 starts at pixel 2 * 5000 = 10000.
    Bitmap all = Bitmap::forOverwrite(w, static_cast<std::int32_t>(frames.size()) * h);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::copy_n(frames[f].data(), frameSize, all.data() + f * frameSize);
    }
    Palette palette;
    std::vector<std::uint8_t> indices(all.pixelCount());
    if (!exactPalette(all, palette, indices)) {
        reducedPalette(all, palette, indices);
    }
    // Players show a delay below two hundredths as a tenth: two is the shortest.
    Writer writer(path, VideoFormat::Gif, w, h, {{100, std::max(delayCentiseconds, 2)}, {}});
    // The rate of 100 / delay makes one tick as long as the delay: 10 hundredths give 10 frames a
    // second, and 0 or 1 count as 2, which gives 50.
    for (std::size_t f = 0; f < frames.size(); ++f) {
        writer.impl().addIndexed(palette, indices.data() + f * frameSize);
    }
    writer.finish();
}

// The entries are matched by position, so their order must follow the members of VideoBackend.
constexpr VideoBackend kBackend{kVideoBackendVersion, &openReader, &openWriter, &saveGif};

} // namespace
} // namespace tessellon::platform

// C linkage keeps the name unmangled and the attribute makes it visible, so it can be looked up by
// name in a shared library. The table is a constant with static storage: the caller does not free
// the pointer.
extern "C" __attribute__((visibility("default"))) const tessellon::platform::VideoBackend* tessellon_video_backend() {
    return &tessellon::platform::kBackend;
}
