/*
 * Encodes frames into a video file on a worker thread, fed by the caller through a short queue.
 * One mutex guards the queue, the flags and the results, and one condition variable wakes both
 * sides when they change. After close() the worker drains the queue and finishes the file, while
 * abandon() makes it quit before taking another frame. The results are published together as the
 * worker ends.
 */
#include "forms/AnimationEncoder.h"

namespace tessellon::forms {

AnimationEncoder::AnimationEncoder(std::string file, platform::VideoFormat format, platform::VideoOptions options)
    : m_file(std::move(file)), m_format(format), m_options(options), m_thread([this] { work(); }) {}

AnimationEncoder::~AnimationEncoder() {
    abandon();
}

bool AnimationEncoder::ready(std::chrono::milliseconds patience) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, patience, [this] { return m_ended || m_queue.size() < kQueued; });
}

std::optional<AnimationEncoder::Failure> AnimationEncoder::add(engine::Bitmap frame, std::string source) {
    std::unique_lock lock(m_mutex);
    // m_ended must end the wait too, since a finished worker never makes room again.
    m_changed.wait(lock, [this] { return m_ended || m_queue.size() < kQueued; });
    if (m_ended) {
        return m_failure;
    }
    m_queue.emplace_back(std::move(frame), std::move(source));
    lock.unlock();
    m_changed.notify_all();
    return std::nullopt;
}

void AnimationEncoder::close() {
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
}

bool AnimationEncoder::ended(std::chrono::milliseconds patience) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, patience, [this] { return m_ended; });
}

std::optional<AnimationEncoder::Failure> AnimationEncoder::failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

bool AnimationEncoder::abandon() {
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    // The destructor comes here again after an explicit abandon(), when the thread is already
    // joined.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    const std::lock_guard lock(m_mutex);
    return m_written;
}

std::int64_t AnimationEncoder::reducedFrames() const {
    const std::lock_guard lock(m_mutex);
    return m_reduced;
}

void AnimationEncoder::work() {
    std::unique_ptr<platform::VideoWriter> writer;
    // Whose failure an exception is: the output's while the writer is made and ended, else the
    // frame's source.
    std::string blamed = m_file;
    std::optional<Failure> failure;
    bool ending = false;
    try {
        for (;;) {
            std::pair<engine::Bitmap, std::string> next;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_abandoned || m_closing || !m_queue.empty(); });
                // Tested before the queue, so abandoning wins over close() and over waiting
                // frames; a frame already being encoded is completed first.
                if (m_abandoned) {
                    break;
                }
                if (m_queue.empty()) {
                    ending = true; // closed, every frame encoded
                    break;
                }
                // Taken out under the lock but encoded outside it, so add() can refill the queue
                // meanwhile: two frames may wait while a third is encoded.
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all(); // room in the queue
            const engine::Bitmap& frame = next.first;
            if (!writer) {
                blamed = m_file;
                writer =
                    std::make_unique<platform::VideoWriter>(m_file, m_format, frame.width(), frame.height(), m_options);
            }
            blamed = next.second;
            writer->add(frame);
        }
        if (ending) {
            blamed = m_file;
            if (!writer) {
                // Caught below like a writer's error, so close() without a single frame ends in a
                // failure naming the output file.
                throw std::runtime_error("Cannot encode video: it has no frames");
            }
            writer->finish();
        }
    } catch (const std::exception& error) {
        failure = Failure{blamed, error.what()};
        // finish() can throw when ending is already true, and m_written must not report a file
        // then.
        ending = false;
    }
    const std::int64_t reduced = writer ? writer->reducedFrames() : 0;
    // Unfinished, the writer leaves nothing behind.
    writer.reset();
    {
        const std::lock_guard lock(m_mutex);
        m_failure = std::move(failure);
        m_written = ending;
        m_reduced = reduced;
        // Set only once the writer is gone, so a caller that sees ended() return true finds the
        // file settled and the results filled in.
        m_ended = true;
        m_queue.clear();
    }
    m_changed.notify_all();
}

} // namespace tessellon::forms
