#include "engine/RowThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessellon::engine {

namespace {

constexpr unsigned kMaxThreads = 64;

class PassHelpers {
  public:
    static PassHelpers& instance() {
        static PassHelpers helpers;
        return helpers;
    }

    // Lets up to `count` helpers run `work` alongside the caller until finish(). One pass at a
    // time: the caller serialises passes (a second caller waits in begin()).
    void begin(unsigned count, const std::function<void()>& work) {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_work == nullptr && m_active == 0; });
        grow(count);
        m_work = &work;
        m_wanted = count;
        ++m_generation;
        lock.unlock();
        m_changed.notify_all();
    }

    // No helper starts `work` from now on; returns when those that started have returned from it.
    void finish() {
        std::unique_lock lock(m_mutex);
        m_work = nullptr;
        m_idle.wait(lock, [&] { return m_active == 0; });
        lock.unlock();
        m_idle.notify_all();
    }

    PassHelpers(const PassHelpers&) = delete;
    PassHelpers& operator=(const PassHelpers&) = delete;
    ~PassHelpers() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_threads.clear(); // joins
    }

  private:
    PassHelpers() = default;

    // Starts threads until there are `count` (fewer if the system refuses more).
    void grow(unsigned count) {
        while (m_threads.size() < count) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break; // fewer helpers: the calling thread takes what they would have done
            }
        }
    }

    void serve() {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock,
                           [&] { return m_stopping || (m_work != nullptr && m_generation != seen && m_wanted > 0); });
            if (m_stopping) {
                return;
            }
            seen = m_generation;
            --m_wanted;
            ++m_active;
            const std::function<void()>* work = m_work;
            lock.unlock();
            (*work)();
            lock.lock();
            if (--m_active == 0) {
                m_idle.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed; // work offered, or stopping
    std::condition_variable m_idle;    // a helper left its work
    const std::function<void()>* m_work = nullptr;
    std::uint64_t m_generation = 0;
    unsigned m_wanted = 0;
    unsigned m_active = 0;
    bool m_stopping = false;
    std::vector<std::jthread> m_threads;
};

} // namespace

unsigned passThreadCount(unsigned requested) {
    return requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
}

void renderClaimsOnPassThreads(unsigned threads,
                               std::int64_t first,
                               std::int64_t end,
                               std::int64_t rowsPerClaim,
                               const std::function<void(std::int64_t, std::int64_t)>& renderClaim,
                               const std::function<void(std::int64_t)>& beforeClaim) {
    rowsPerClaim = std::max<std::int64_t>(1, rowsPerClaim);
    if (threads <= 1) {
        // No helper: the claims one after the other, without waiting for another caller's pass.
        for (std::int64_t y0 = first; y0 < end; y0 += rowsPerClaim) {
            beforeClaim(y0);
            renderClaim(y0, std::min(end, y0 + rowsPerClaim) - y0);
        }
        return;
    }
    std::atomic<std::int64_t> next{first};
    std::mutex failureMutex;
    std::exception_ptr helperFailure;
    auto claim = [&](std::int64_t y0) { renderClaim(y0, std::min(end, y0 + rowsPerClaim) - y0); };
    const std::function<void()> work = [&] {
        try {
            for (std::int64_t y0; (y0 = next.fetch_add(rowsPerClaim)) < end;) {
                claim(y0);
            }
        } catch (...) {
            next = end; // nobody takes another claim
            const std::lock_guard lock(failureMutex);
            if (!helperFailure) {
                helperFailure = std::current_exception();
            }
        }
    };

    PassHelpers& helpers = PassHelpers::instance();
    helpers.begin(std::clamp(threads, 1u, kMaxThreads) - 1, work);
    {
        struct Finish {
            PassHelpers& helpers;
            std::atomic<std::int64_t>& next;
            std::int64_t end;
            ~Finish() {
                next = end; // after a failure here, the helpers stop at their next claim
                helpers.finish();
            }
        } finish{helpers, next, end};
        for (std::int64_t y0; (y0 = next.fetch_add(rowsPerClaim)) < end;) {
            beforeClaim(y0);
            claim(y0);
        }
    }
    if (helperFailure) {
        std::rethrow_exception(helperFailure);
    }
}

} // namespace tessellon::engine
