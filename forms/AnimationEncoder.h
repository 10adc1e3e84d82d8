#pragma once

#include "engine/Bitmap.h"
#include "platform/io/Video.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tessellon::forms {

// The file of an animation that Generate List renders, encoded on a thread of its own while the
// window renders the next frame and goes on handling the user's events (a lossless VP9 frame of
// 1080p takes a few hundred milliseconds): the frames wait in a queue of at most kQueued, so memory
// holds a few frames whatever the length. The video is made at the first frame, of its size, and
// put in place only once close() has let the thread end it; abandoned before (a stop, an error,
// the destructor), the frames still waiting and the writer are dropped, which leaves nothing
// (platform::VideoWriter).
//
// An encoding that fails ends the thread; the failure names the frame's source (or the output
// file, for the writer's own errors) and is told by the next add() or by failure().
class AnimationEncoder {
  public:
    static constexpr std::size_t kQueued = 2;

    struct Failure {
        std::string file;    // the frame's source, or the output file
        std::string message; // the writer's message
    };

    AnimationEncoder(std::string file, platform::VideoFormat format, platform::VideoOptions options);
    ~AnimationEncoder();
    AnimationEncoder(const AnimationEncoder&) = delete;
    AnimationEncoder& operator=(const AnimationEncoder&) = delete;

    // Whether add() would hand a frame over at once (there is room, or a failure to tell); waits
    // up to `patience` for it.
    bool ready(std::chrono::milliseconds patience);
    // Hands over the next frame, rendered from `source`, waiting for room if need be. Returns the
    // failure of an earlier frame instead, if there was one (this frame is then dropped).
    std::optional<Failure> add(engine::Bitmap frame, std::string source);
    // No more frames: the thread encodes those waiting, ends the file and puts it in place.
    void close();
    // Whether the thread has ended (after close(): the file is in place, or failure() says why
    // not); waits up to `patience` for it.
    bool ended(std::chrono::milliseconds patience);
    std::optional<Failure> failure() const;
    // Drops the frames waiting and the writer, and waits for the thread. Returns whether the file
    // was put in place all the same: close() came first and its ending had begun.
    bool abandon();

    std::int64_t reducedFrames() const;

  private:
    void work();

    const std::string m_file;
    const platform::VideoFormat m_format;
    const platform::VideoOptions m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<engine::Bitmap, std::string>> m_queue;
    bool m_closing = false;   // close(): no more frames come
    bool m_abandoned = false; // abandon(): drop what waits
    bool m_ended = false;     // the thread is over
    bool m_written = false;   // the file is in place
    std::optional<Failure> m_failure;
    std::int64_t m_reduced = 0;
    std::thread m_thread; // last: it starts once the members above exist
};

} // namespace tessellon::forms
