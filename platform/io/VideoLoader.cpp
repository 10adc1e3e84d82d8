#include "platform/io/VideoBackend.h"

#include "engine/Error.h"
#include "platform/io/ProgramFolder.h"

#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

// The front of Video.h: the readers and writers live in the video library, loaded on first use.

namespace tessellon::platform {

namespace {

const std::string kLibraryName = "tessellon-video.so";

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Beside the program, in the private folder as seen from the program's folder (the layout of the
// build tree and of an installation), where this build put it, where it installs it.
std::string libraryPath() {
    const std::string folder = programFolder();
    const std::vector<std::string> candidates = {
        folder + "/" + kLibraryName,
        folder + "/" + TESSELLON_VIDEO_LIBRARY_FROM_BIN,
        TESSELLON_VIDEO_LIBRARY_BUILT,
        TESSELLON_VIDEO_LIBRARY_INSTALLED,
    };
    for (const std::string& c : candidates) {
        if (isRegularFile(c)) {
            return c;
        }
    }
    throw Error("Cannot load the video library " + kLibraryName + ": it is not installed");
}

// Loaded once and kept for the life of the process (never closed: FFmpeg's libraries start
// threads and keep state of their own). A failure is told again at every use.
const VideoBackend& backend() {
    static std::once_flag once;
    static const VideoBackend* loaded = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        try {
            const std::string path = libraryPath();
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* why = ::dlerror();
                failure = "Cannot load the video library " + path + ": " + (why != nullptr ? why : "unknown error");
                return;
            }
            using Entry = const VideoBackend* (*)();
            auto entry = reinterpret_cast<Entry>(::dlsym(handle, "tessellon_video_backend"));
            const VideoBackend* table = entry != nullptr ? entry() : nullptr;
            if (table == nullptr || table->version != kVideoBackendVersion) {
                failure = "Cannot load the video library " + path + ": it belongs to another version of the program";
                return;
            }
            loaded = table;
        } catch (const Error& e) {
            failure = e.what();
        }
    });
    if (loaded == nullptr) {
        throw Error(failure);
    }
    return *loaded;
}

} // namespace

VideoReader::VideoReader(const std::string& path) : m_impl(backend().openReader(path)) {}

VideoReader::~VideoReader() = default;

const VideoInfo& VideoReader::info() const {
    return m_impl->info();
}

bool VideoReader::nextGrey(engine::GreyImage& frame) {
    return m_impl->nextGrey(frame);
}

bool VideoReader::nextColour(engine::Bitmap& frame) {
    return m_impl->nextColour(frame);
}

std::int64_t VideoReader::framesRead() const {
    return m_impl->framesRead();
}

VideoWriter::VideoWriter(
    const std::string& path, VideoFormat format, std::int32_t width, std::int32_t height, const VideoOptions& options) {
    // A choice that cannot be made is told without loading anything.
    if (auto problem = videoProblem(format, width, height, options)) {
        throw Error(*problem);
    }
    m_impl = backend().openWriter(path, format, width, height, options);
}

VideoWriter::~VideoWriter() = default;

void VideoWriter::add(const engine::Bitmap& frame) {
    m_impl->add(frame);
}

void VideoWriter::finish() {
    m_impl->finish();
}

std::int64_t VideoWriter::framesAdded() const {
    return m_impl->framesAdded();
}

std::int64_t VideoWriter::reducedFrames() const {
    return m_impl->reducedFrames();
}

void saveAnimatedGif(const std::string& path, std::span<const engine::Bitmap> frames, int delayCentiseconds) {
    backend().saveAnimatedGif(path, frames, delayCentiseconds);
}

} // namespace tessellon::platform
