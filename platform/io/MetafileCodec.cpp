// Metafiles, drawn by the helper process tessellon-metafile and received over a pipe.
//
// The helper's answer is one frame (platform/io/MetafileFrame.h). This side trusts nothing in it
// beyond what it checks: the magic and version, a picture no larger than it asked for, pixels with
// a zero fourth byte, a message of printable text, the end mark, the end of the stream right after
// it, and an exit status of 0. While it waits it watches the helper's CPU time (from
// /proc/PID/stat) and the clock, and kills the helper when either runs out.

#include "platform/io/MetafileCodec.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/MetafileFrame.h"
#include "platform/io/ProgramFolder.h"
#include "platform/io/Sanitizer.h"

#include "engine/Error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr bool kSanitized = TESSELLON_ADDRESS_SANITIZER == 1;

constexpr milliseconds kCpuTime{750};
constexpr std::chrono::nanoseconds kCpuTimePerPixel{60};
constexpr milliseconds kWallTime{10000};
constexpr std::int64_t kMemoryMegabytes = 384;
constexpr int kSanitizerSlowdown = 4;

// How often the CPU time and the clock are looked at while the helper says nothing.
constexpr milliseconds kWatchInterval{10};

const std::string kHelperName = frame::kHelperName;

[[noreturn]] void invalid() {
    throw Error("Metafile is not valid");
}
[[noreturn]] void tooLong() {
    throw Error("Metafile took too long to draw");
}
[[noreturn]] void cannotStart() {
    throw Error("Cannot start the metafile helper " + kHelperName);
}

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

  private:
    int m_fd = -1;
};

// Moves fd to a number above the helper's standard descriptors and its result descriptor, so that
// setting those up in the helper can never overwrite it.
void moveAboveResult(Descriptor& fd) {
    if (fd.get() > frame::kResultDescriptor) {
        return;
    }
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, frame::kResultDescriptor + 1);
    if (moved < 0) {
        cannotStart();
    }
    fd.reset(moved);
}

// The file's bytes in a memory file the helper reads as its standard input (and can map).
Descriptor memoryFileOf(std::span<const std::uint8_t> file) {
    Descriptor fd(::memfd_create("tessellon-metafile-input", MFD_CLOEXEC));
    if (fd.get() < 0) {
        cannotStart();
    }
    for (std::size_t done = 0; done < file.size();) {
        const ssize_t n = ::write(fd.get(), file.data() + done, file.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            cannotStart();
        }
        done += static_cast<std::size_t>(n);
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
        cannotStart();
    }
    moveAboveResult(fd);
    return fd;
}

// CPU time (user and system) the process has used so far, or nullopt when it cannot be read.
std::optional<milliseconds> cpuTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // The command name (field 2) is in parentheses and may contain anything; count after it.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields 3 to 15: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt,
    // cmajflt, utime, stime.
    if (std::sscanf(
            line.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
        return std::nullopt;
    }
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return milliseconds((utime + stime) * 1000 / static_cast<unsigned long long>(ticksPerSecond));
}

// One run of the helper: started by the constructor, always reaped by the time it is destroyed.
class HelperRun {
  public:
    HelperRun(const std::string& helperPath,
              MetafileKind kind,
              std::span<const std::uint8_t> file,
              const MetafileLimits& limits)
        : m_limits(limits), m_start(Clock::now()) {
        Descriptor input = memoryFileOf(file);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            cannotStart();
        }
        m_result.reset(ends[0]);
        Descriptor writeEnd(ends[1]);
        moveAboveResult(writeEnd);
        // A larger pipe moves a big picture in fewer rounds; the default works too.
        ::fcntl(m_result.get(), F_SETPIPE_SZ, 1 << 20);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (!kSanitized) {
            // The libraries print warnings of their own; a sanitizer's report should stay visible.
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), frame::kResultDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, frame::kResultDescriptor + 1);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXCPU);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<std::string> args = {
            helperPath,
            kind == MetafileKind::Enhanced ? "emf" : "wmf",
            std::to_string(limits.maxPixels),
            // The most it may be given, with the time for the largest picture it may draw.
            std::to_string(
                (limits.cpuTime + std::chrono::duration_cast<milliseconds>(limits.cpuTimePerPixel * limits.maxPixels))
                    .count()),
            std::to_string(limits.memoryMegabytes),
        };
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_pid, helperPath.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            cannotStart();
        }
    }

    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    ~HelperRun() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap(true);
        }
    }

    std::uint32_t read32() {
        std::array<std::uint8_t, 4> b{};
        readAll(b.data(), b.size());
        return le::u32(b.data());
    }

    // Reads n bytes, waiting between pieces as long as the limits allow.
    void readAll(std::uint8_t* into, std::size_t n) {
        while (n > 0) {
            if (!waitForData()) {
                failed();
            }
            const ssize_t got = ::read(m_result.get(), into, n);
            if (got == 0) {
                failed();
            }
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                failed();
            }
            into += got;
            n -= static_cast<std::size_t>(got);
        }
    }

    // After the end mark: the stream must end there, and the helper must exit with status 0.
    void finish() {
        std::uint8_t extra = 0;
        if (!waitForData() || ::read(m_result.get(), &extra, 1) != 0) {
            failed();
        }
        while (!reap(false)) {
            if (!checkLimits()) {
                failed();
            }
            ::poll(nullptr, 0, static_cast<int>(kWatchInterval.count()));
        }
        if (!WIFEXITED(m_status) || WEXITSTATUS(m_status) != 0) {
            invalid();
        }
    }

    void allowMoreCpuTime(milliseconds more) { m_limits.cpuTime += more; }

    // The helper broke off its answer or sent something malformed: ends it and throws the
    // message that fits why it failed.
    [[noreturn]] void failed() {
        if (m_pid > 0) {
            // It may still be writing or running; what it says no longer counts.
            ::kill(m_pid, SIGKILL);
            reap(true);
        }
        // RLIMIT_CPU ends a helper that outlived our watch with SIGXCPU.
        if (m_outOfTime || (WIFSIGNALED(m_status) && WTERMSIG(m_status) == SIGXCPU)) {
            tooLong();
        }
        invalid();
    }

  private:
    // Waits until the answer has bytes to read or has ended; false when the helper's time ran out
    // (after killing it).
    bool waitForData() {
        for (;;) {
            pollfd p{m_result.get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(kWatchInterval.count()));
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
            if (!checkLimits()) {
                return false;
            }
        }
    }

    // False, after killing the helper, when it used up its CPU or wall-clock time.
    bool checkLimits() {
        const bool wallOut = Clock::now() - m_start > m_limits.wallTime;
        const std::optional<milliseconds> cpu = m_pid > 0 ? cpuTimeOf(m_pid) : std::nullopt;
        const bool cpuOut = cpu && *cpu > m_limits.cpuTime;
        if (!wallOut && !cpuOut) {
            return true;
        }
        m_outOfTime = true;
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap(true);
        }
        return false;
    }

    // True when the helper has ended (and was reaped).
    bool reap(bool block) {
        if (m_pid <= 0) {
            return true;
        }
        for (;;) {
            const pid_t r = ::waitpid(m_pid, &m_status, block ? 0 : WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                return true;
            }
            if (r == 0) {
                return false;
            }
            if (errno != EINTR) {
                // Somebody else reaped it (a SIGCHLD handler that waits for any child); its status
                // is lost, which counts as a failure.
                m_pid = -1;
                m_status = -1;
                return true;
            }
        }
    }

    MetafileLimits m_limits;
    Clock::time_point m_start;
    Descriptor m_result;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_outOfTime = false;
};

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The message after kFailure: ends the answer, and is thrown.
[[noreturn]] void receiveFailure(HelperRun& run) {
    const std::uint32_t length = run.read32();
    if (length == 0 || length > frame::kMaxMessageLength) {
        run.failed();
    }
    std::string message(length, '\0');
    run.readAll(reinterpret_cast<std::uint8_t*>(message.data()), length);
    if (!printable(message) || run.read32() != frame::kEndMark) {
        run.failed();
    }
    run.finish();
    throw Error(message);
}

engine::Bitmap receive(HelperRun& run, const MetafileLimits& limits) {
    if (run.read32() != frame::kMagic || run.read32() != frame::kVersion) {
        run.failed();
    }
    const std::uint32_t kind = run.read32();
    if (kind == frame::kFailure) {
        receiveFailure(run);
    }
    if (kind != frame::kPicture) {
        run.failed();
    }
    const std::int64_t width = run.read32();
    const std::int64_t height = run.read32();
    const std::int64_t limit = std::min(limits.maxPixels, engine::Bitmap::kMaxPixels);
    if (width < 1 || height < 1 || width > limit || height > limit || width * height > limit) {
        run.failed();
    }
    run.allowMoreCpuTime(std::chrono::duration_cast<milliseconds>(limits.cpuTimePerPixel * (width * height)));
    const std::uint32_t outcome = run.read32();
    if (outcome == frame::kFailure) {
        receiveFailure(run);
    }
    if (outcome != frame::kPixels) {
        run.failed();
    }
    engine::Bitmap out(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    run.readAll(reinterpret_cast<std::uint8_t*>(out.data()), out.byteCount());
    const engine::TColor* p = out.data();
    const std::size_t count = out.byteCount() / sizeof(engine::TColor);
    for (std::size_t i = 0; i < count; ++i) {
        if ((p[i] & 0xFF000000u) != 0) {
            run.failed();
        }
    }
    if (run.read32() != frame::kEndMark) {
        run.failed();
    }
    run.finish();
    return out;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

MetafileLimits defaultMetafileLimits() {
    const int slowdown = kSanitized ? kSanitizerSlowdown : 1;
    MetafileLimits limits;
    limits.cpuTime = kCpuTime * slowdown;
    limits.cpuTimePerPixel = kCpuTimePerPixel * slowdown;
    limits.wallTime = kWallTime * slowdown;
    limits.memoryMegabytes = kMemoryMegabytes;
    return limits;
}

engine::Bitmap drawInHelper(MetafileKind kind,
                            std::span<const std::uint8_t> file,
                            const MetafileLimits& limits,
                            const std::string& helperPath) {
    HelperRun run(helperPath, kind, file, limits);
    return receive(run, limits);
}

std::string metafileHelperPathFrom(const std::string& programFolder) {
    const std::vector<std::string> candidates = {
        programFolder + "/" + kHelperName,
        programFolder + "/" + TESSELLON_METAFILE_HELPER_FROM_BIN,
        TESSELLON_METAFILE_HELPER_BUILT,
        TESSELLON_METAFILE_HELPER_INSTALLED,
    };
    for (const std::string& c : candidates) {
        if (isExecutableFile(c)) {
            return c;
        }
    }
    throw Error("Cannot find the metafile helper " + kHelperName);
}

std::string metafileHelperPath() {
    static const std::string found = metafileHelperPathFrom(programFolder());
    return found;
}

engine::Bitmap decodeEmf(std::span<const std::uint8_t> file) {
    return drawInHelper(MetafileKind::Enhanced, file, defaultMetafileLimits(), metafileHelperPath());
}

engine::Bitmap decodeWmf(std::span<const std::uint8_t> file) {
    return drawInHelper(MetafileKind::Windows, file, defaultMetafileLimits(), metafileHelperPath());
}

} // namespace tessellon::platform
