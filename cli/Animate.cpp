#include "cli/Animate.h"

#include "cli/ProgressBar.h"
#include "engine/Animation.h"
#include "engine/BatchModel.h"
#include "engine/BitmapHost.h"
#include "engine/Error.h"
#include "engine/OutputNames.h"
#include "engine/RandomPattern.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/Picture.h"
#include "platform/io/Video.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace tessellon::cli {

namespace {

constexpr std::string_view kProgramName = "tessellon-render";

// What the frames are: greys in full depth, greys cut into depth colours, or depth pictures in the
// depth colours (painted frames).
enum class FrameKind { FullDepth, GreyDepth, Painted };

// One frame as read: its index in the animation, the input it came from and its pixels.
struct Frame {
    std::int64_t index = 0;
    std::size_t input = 0;
    engine::GreyImage grey; // FullDepth
    engine::Bitmap picture; // GreyDepth, Painted
};

// A frame as rendered.
struct Done {
    std::int64_t index = 0;
    std::size_t input = 0;
    engine::Bitmap picture;
};

// A queue between two stages that holds at most `capacity` items; closing it ends the stage
// after it once it is empty, or at once when it is abandoned (a failure downstream).
template <typename T> class Stage {
  public:
    explicit Stage(std::size_t capacity) : m_capacity(capacity) {}

    // False when the queue was abandoned: the producer stops.
    bool push(T item) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_items.size() < m_capacity || m_abandoned; });
        if (m_abandoned) {
            return false;
        }
        m_items.push_back(std::move(item));
        m_ready.notify_one();
        return true;
    }
    // False at the end: closed and empty, or abandoned.
    bool pop(T& item) {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_items.empty() || m_closed || m_abandoned; });
        if (m_abandoned || m_items.empty()) {
            return false;
        }
        item = std::move(m_items.front());
        m_items.pop_front();
        m_room.notify_one();
        return true;
    }
    void close() {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.notify_all();
    }
    void abandon() {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_items.clear();
        m_ready.notify_all();
        m_room.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<T> m_items;
    std::size_t m_capacity;
    bool m_closed = false;
    bool m_abandoned = false;
};

// A failure with the file it concerns.
struct Failure {
    std::string file;
    std::string message;
};

Failure failureOf(const std::string& file, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return {file, e.what()};
    } catch (const std::bad_alloc&) {
        return {file, "Out of memory"};
    } catch (const std::exception& e) {
        return {file, e.what()};
    }
}

// The inputs, frame after frame: a picture is one frame, a video its frames in turn.
class FrameSource {
  public:
    FrameSource(const std::vector<std::string>& inputs, FrameKind kind, const RenderSetup& setup)
        : m_inputs(inputs), m_kind(kind), m_setup(setup) {}

    // The next frame, false after the last. Throws what the readers throw; input() then names the
    // file.
    bool next(Frame& frame) {
        while (m_input < m_inputs.size()) {
            const std::string& path = m_inputs[m_input];
            if (platform::isVideoFileName(path)) {
                if (!m_video) {
                    m_video = std::make_unique<platform::VideoReader>(path);
                }
                const bool got =
                    m_kind == FrameKind::Painted ? m_video->nextColour(frame.picture) : m_video->nextGrey(frame.grey);
                if (!got) {
                    m_video.reset();
                    ++m_input;
                    continue;
                }
                if (m_kind == FrameKind::GreyDepth) {
                    frame.picture = engine::quantiseGrey(frame.grey, *m_setup.greyDepth);
                }
            } else {
                switch (m_kind) {
                case FrameKind::FullDepth:
                    frame.grey = platform::loadGreyLevels(path);
                    break;
                case FrameKind::GreyDepth:
                    frame.picture = engine::quantiseGrey(platform::loadGreyLevels(path), *m_setup.greyDepth);
                    break;
                case FrameKind::Painted: {
                    platform::Picture picture = platform::Picture::load(path);
                    frame.picture = std::move(picture.bitmap());
                    break;
                }
                }
            }
            frame.index = m_index++;
            frame.input = m_input;
            if (!platform::isVideoFileName(path)) {
                ++m_input;
            }
            return true;
        }
        return false;
    }

    std::size_t input() const { return m_input; }
    // The frames read so far of the input being read.
    std::int64_t framesOfInput() const { return m_video ? m_video->framesRead() : 0; }

  private:
    const std::vector<std::string>& m_inputs;
    FrameKind m_kind;
    const RenderSetup& m_setup;
    std::size_t m_input = 0;
    std::int64_t m_index = 0;
    std::unique_ptr<platform::VideoReader> m_video;
};

// Each video's announced frames (-1 when it announces none; a picture counts 1), and the rate of
// the first video. Opens each video once. Throws, naming the file, for one that does not open.
struct InputsInfo {
    std::vector<std::int64_t> frames;
    std::optional<platform::FrameRate> rate;
    bool counted = true; // every input's frames are known
    std::int64_t total = 0;
};

// The frame's size as a text, "W x H".
std::string sizeText(std::int32_t width, std::int32_t height) {
    std::string text = std::to_string(width);
    text.append(" x ").append(std::to_string(height));
    return text;
}

} // namespace

int runAnimation(
    const Options& options, const RenderSetup& setup, std::ostream& out, std::ostream& err, bool showProgress) {
    const FrameKind kind = setup.fullDepth   ? FrameKind::FullDepth
                           : setup.greyDepth ? FrameKind::GreyDepth
                                             : FrameKind::Painted;
    int status = 0;
    auto fail = [&](const std::string& file, const std::string& reason) {
        err << kProgramName << ": " << file << ": " << reason << "\n";
        status = 1;
        return status;
    };

    // The inputs: each video opened once for its rate and its announced frames.
    InputsInfo info;
    for (const std::string& input : options.inputs) {
        if (!platform::isVideoFileName(input)) {
            info.frames.push_back(1);
            continue;
        }
        try {
            const platform::VideoReader reader(input);
            info.frames.push_back(reader.info().frames);
            if (!info.rate) {
                info.rate = reader.info().rate;
            }
        } catch (...) {
            const Failure f = failureOf(input, std::current_exception());
            return fail(f.file, f.message);
        }
    }
    const bool videos = info.rate.has_value();

    // With numbered frames and a video, every video is read through first: a damaged one then
    // writes nothing, and the frames are counted for the names' width.
    if (options.prefix && videos) {
        for (std::size_t i = 0; i < options.inputs.size(); ++i) {
            if (!platform::isVideoFileName(options.inputs[i])) {
                continue;
            }
            try {
                platform::VideoReader reader(options.inputs[i]);
                engine::GreyImage grey;
                engine::Bitmap colour;
                while (kind == FrameKind::Painted ? reader.nextColour(colour) : reader.nextGrey(grey)) {
                }
                info.frames[i] = reader.framesRead();
            } catch (...) {
                const Failure f = failureOf(options.inputs[i], std::current_exception());
                return fail(f.file, f.message);
            }
        }
    }
    for (const std::int64_t n : info.frames) {
        info.counted = info.counted && n >= 0;
        info.total += std::max<std::int64_t>(n, 0);
    }

    // The animation.
    engine::AnimationOptions animation;
    animation.seed = setup.seed.value_or(engine::systemClockSeconds());
    animation.dots = options.freshDots ? engine::DotMode::Fresh : engine::DotMode::Coherent;
    animation.segmentFrames = options.segment;
    const std::int64_t first = options.firstFrame;
    const std::int64_t last = options.lastFrame.value_or(std::numeric_limits<std::int64_t>::max());
    const std::int64_t warmUp = engine::warmUpStart(animation, first);
    if (info.counted && first >= info.total) {
        err << kProgramName << ": --frames starts at frame " << first << ", but the animation has " << info.total
            << " frames (0 to " << info.total - 1 << ")\n";
        return 2;
    }

    engine::BatchModel batch;
    batch.add(options.inputs);
    if (options.prefix) {
        batch.setStart(static_cast<std::int32_t>(options.start));
        batch.setDigits(options.digits ? options.digits : std::optional<int>(engine::counterWidth(info.total)));
        batch.setPrefix(*options.prefix);
        batch.setOverwrite(options.overwrite);
    }
    batch.setAnimation(animation);
    batch.startFrames(warmUp);

    // The video's choices.
    std::optional<platform::VideoFormat> format;
    platform::VideoOptions video;
    if (options.output) {
        format = platform::videoFormatOf(*options.output);
        video.rate = options.fps.value_or(info.rate.value_or(platform::FrameRate{30, 1}));
        video.crf = options.videoQuality;
        if (auto problem = platform::videoProblem(*format, 1, 1, video)) {
            err << kProgramName << ": " << *problem << "\n";
            return 2;
        }
    }

    // The progress: frames rendered of the frames to render, when they are known.
    const std::int64_t toRender = info.counted ? (last < info.total ? last + 1 : info.total) - warmUp : 0;
    std::optional<ProgressBar> bar;
    if (showProgress) {
        bar.emplace(err, 1);
    }

    FrameSource source(options.inputs, kind, setup);
    Stage<Frame> decoded(2);
    Stage<Done> rendered(2);
    std::optional<Failure> readFailure;
    std::optional<Failure> writeFailure;
    // Made by the rendering stage at the first frame, before it hands the encoder any.
    std::unique_ptr<platform::VideoWriter> writer;
    // Pictures the encoder is done with, for the next frames to render into: memory the process
    // already holds, rather than fresh pages to fault in each frame. A few at most.
    constexpr std::size_t kSparePictures = 4;
    std::mutex spareMutex;
    std::vector<engine::Bitmap> spare;
    spare.reserve(kSparePictures);
    auto spareFrame = [&](std::int32_t w, std::int32_t h) {
        const std::lock_guard lock(spareMutex);
        while (!spare.empty()) {
            engine::Bitmap b = std::move(spare.back());
            spare.pop_back();
            if (b.width() == w && b.height() == h) {
                return b;
            }
        }
        return engine::Bitmap::forOverwrite(w, h);
    };

    // Decoding: frames before the warm-up are not needed, those after the last not read.
    std::jthread reader([&] {
        try {
            Frame frame;
            while (source.next(frame)) {
                if (frame.index > last) {
                    break;
                }
                if (frame.index >= warmUp && !decoded.push(std::move(frame))) {
                    break;
                }
                frame = Frame{};
            }
        } catch (...) {
            readFailure = failureOf(options.inputs[std::min(source.input(), options.inputs.size() - 1)],
                                    std::current_exception());
        }
        decoded.close();
    });

    // Encoding, or writing numbered frames, in order.
    std::jthread encoder([&] {
        Done done;
        while (rendered.pop(done)) {
            const std::string name = writer ? *options.output : batch.outputName(done.index);
            try {
                if (writer) {
                    writer->add(done.picture);
                    const std::lock_guard lock(spareMutex);
                    if (spare.size() < kSparePictures) {
                        spare.push_back(std::move(done.picture));
                    }
                } else if (batch.keepsExisting(name)) {
                    if (!options.quiet) {
                        out << name << ": " << engine::BatchModel::kNotSavedMessage << "\n";
                    }
                } else {
                    platform::Picture picture = platform::Picture::fromBitmap(std::move(done.picture));
                    picture.save(name, setup.save);
                    const std::lock_guard lock(spareMutex);
                    if (spare.size() < kSparePictures) {
                        spare.push_back(std::move(picture.bitmap()));
                    }
                }
            } catch (...) {
                writeFailure = failureOf(name, std::current_exception());
                rendered.abandon();
                decoded.abandon();
                return;
            }
        }
    });

    // Rendering, frame after frame with the state carried, each frame's rows on every core.
    std::optional<Failure> renderFailure;
    std::optional<engine::PictureSize> size;
    std::vector<bool> colourNoted(options.inputs.size(), false);
    std::int64_t renderedFrames = 0;
    Frame frame;
    while (decoded.pop(frame)) {
        const std::string& input = options.inputs[frame.input];
        try {
            const engine::PictureSize frameSize =
                kind == FrameKind::FullDepth ? engine::PictureSize{frame.grey.width, frame.grey.height}
                                             : engine::PictureSize{frame.picture.width(), frame.picture.height()};
            if (!size) {
                size = frameSize;
                if (format) {
                    // The first frame fixes the video's size; the file is made now, put in place at the end.
                    writer = std::make_unique<platform::VideoWriter>(
                        *options.output, *format, frameSize.width, frameSize.height, video);
                }
            } else if (frameSize.width != size->width || frameSize.height != size->height) {
                throw Error("Frame " + std::to_string(frame.index) + " is " +
                            sizeText(frameSize.width, frameSize.height) + " pixels, not " +
                            sizeText(size->width, size->height) + " as the first");
            }
            engine::BitmapHost host;
            if (kind == FrameKind::FullDepth) {
                if (frame.grey.colour && !colourNoted[frame.input]) {
                    colourNoted[frame.input] = true;
                    if (!options.quiet) {
                        err << kProgramName << ": " << input
                            << ": note: not a greyscale picture; its colours are read as greys by their luminance\n";
                    }
                }
                auto map = std::make_shared<engine::FullDepthMap>();
                map->grey = std::move(frame.grey);
                map->options = *setup.fullDepth;
                host.picture() = spareFrame(map->grey.width, map->grey.height);
                host.setFullDepthMap(std::move(map));
            } else {
                host.picture() = std::move(frame.picture);
            }
            runJob(host, setup, {}, setup.passThreads, batch.frameState());
            ++renderedFrames;
            if (bar) {
                const std::int64_t percent = toRender > 0 ? 100 * renderedFrames / toRender
                                                          : 100 * static_cast<std::int64_t>(frame.input) /
                                                                static_cast<std::int64_t>(options.inputs.size());
                bar->update(0, static_cast<int>(std::min<std::int64_t>(99, percent)));
            }
            if (frame.index >= first && !rendered.push(Done{frame.index, frame.input, std::move(host.picture())})) {
                break;
            }
        } catch (...) {
            renderFailure = failureOf(input, std::current_exception());
            decoded.abandon();
            rendered.abandon();
            break;
        }
        frame = Frame{};
    }
    rendered.close();
    reader.join();
    encoder.join();
    if (bar) {
        bar->finish();
    }

    // The first failure in the order of the frames: reading, rendering, writing.
    for (const auto* failure : {&readFailure, &renderFailure, &writeFailure}) {
        if (*failure) {
            writer.reset(); // nothing of the video stays
            return fail((*failure)->file, (*failure)->message);
        }
    }
    if (!size) {
        return fail(options.inputs.front(), "the animation has no frame to write");
    }
    if (writer) {
        try {
            writer->finish();
        } catch (...) {
            const Failure f = failureOf(*options.output, std::current_exception());
            return fail(f.file, f.message);
        }
        if (writer->reducedFrames() > 0 && !options.quiet) {
            err << kProgramName << ": " << *options.output << ": note: " << writer->reducedFrames()
                << " frames had more than 256 colours and were given the 256 of a median cut\n";
        }
    }
    return status;
}

} // namespace tessellon::cli
