// tessellon-metafile: draws one metafile for the program, in a process of its own, so that a
// crash, a hang or a huge allocation inside the metafile libraries ends this process and not the
// program. How it is started and what it answers: platform/io/MetafileFrame.h.
//
// It sets its own limits before it touches the file: CPU time (RLIMIT_CPU), address space
// (RLIMIT_AS) and no core dumps. The program watches the CPU time and the clock as well and kills
// it when either runs out; the limits here hold should the program stop watching.
//
// It draws exactly one metafile and leaves with _exit(): neither Qt nor the libraries get to tear
// anything down, which spares the time and the faults of their shutdown (libemf2svg's fontconfig
// shutdown among them).

#include "platform/io/MetafileFrame.h"
#include "platform/io/Sanitizer.h"
#include "platform/io/metafile-child/MetafileDraw.h"

#include "engine/Error.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tessellon;
namespace frame = platform::frame;

constexpr bool kSanitized = TESSELLON_ADDRESS_SANITIZER == 1;

struct Request {
    bool enhanced = false;
    std::int64_t maxPixels = 0;
    std::int64_t cpuMilliseconds = 0;
    std::int64_t memoryMegabytes = 0;
};

std::optional<std::int64_t> positive(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<Request> parse(int argc, char** argv) {
    if (argc != 5) {
        return std::nullopt;
    }
    const std::string_view kind = argv[1];
    const auto pixels = positive(argv[2]);
    const auto cpu = positive(argv[3]);
    const auto memory = positive(argv[4]);
    if ((kind != "emf" && kind != "wmf") || !pixels || !cpu || !memory) {
        return std::nullopt;
    }
    return Request{kind == "emf", *pixels, *cpu, *memory};
}

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

void applyLimits(const Request& request) {
    setLimit(RLIMIT_CORE, 0, 0);
    // Whole seconds, rounded up, and one more: the program's own watch is the finer one.
    const auto seconds = static_cast<rlim_t>((request.cpuMilliseconds + 999) / 1000 + 1);
    setLimit(RLIMIT_CPU, seconds, seconds + 1);
    if (!kSanitized) {
        const auto bytes = static_cast<rlim_t>(request.memoryMegabytes) << 20;
        setLimit(RLIMIT_AS, bytes, bytes);
    }
    // Nobody waits for the answer once the program is gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

bool writeAll(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t written = ::write(frame::kResultDescriptor, p, n);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool write32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v),
                               static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    return writeAll(b, sizeof b);
}

bool sendHeader(std::uint32_t kind) {
    return write32(frame::kMagic) && write32(frame::kVersion) && write32(kind);
}

bool sendSize(std::int32_t width, std::int32_t height) {
    return sendHeader(frame::kPicture) && write32(static_cast<std::uint32_t>(width)) &&
           write32(static_cast<std::uint32_t>(height));
}

bool sendPixels(const engine::Bitmap& picture) {
    return write32(frame::kPixels) && writeAll(picture.data(), picture.byteCount()) && write32(frame::kEndMark);
}

// The message that follows kFailure; only texts of our own reach the program, in printable ASCII.
bool sendMessage(std::string message) {
    const bool printable = std::all_of(message.begin(), message.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (message.empty() || message.size() > frame::kMaxMessageLength || !printable) {
        message = "Metafile is not valid";
    }
    return write32(static_cast<std::uint32_t>(message.size())) && writeAll(message.data(), message.size()) &&
           write32(frame::kEndMark);
}

// The metafile: standard input is a memory file, mapped rather than copied.
std::span<const std::uint8_t> input() {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0 || st.st_size < 0) {
        throw Error("Metafile is not valid");
    }
    if (st.st_size == 0) {
        return {};
    }
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
    if (mapped == MAP_FAILED) {
        throw Error("Metafile is not valid");
    }
    return {static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(st.st_size)};
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

engine::Bitmap draw(const Request& request,
                    std::span<const std::uint8_t> file,
                    char* program,
                    const platform::metafile::SizeKnown& sizeKnown) {
    if (!request.enhanced) {
        return platform::metafile::drawWindowsMetafile(file, request.maxPixels, sizeKnown);
    }
    // Text needs Qt's font database, hence an application; the offscreen platform needs no
    // display and no window system, whatever the program runs on.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("QT_QPA_PLATFORMTHEME");
    qInstallMessageHandler(quiet);
    static int argc = 1;
    static char* argv[] = {program, nullptr};
    new QGuiApplication(argc, argv); // never destroyed: the process ends with _exit
    // Qt's raster engine splits large fills over the global thread pool and waits for the parts;
    // on a machine with many cores that wait sometimes never ends (Qt 6.4 loses a part now and
    // then), and the drawing is reported as too slow. One pooled thread keeps the split, and the
    // parts all run.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    return platform::metafile::drawEnhancedMetafile(file, request.maxPixels, sizeKnown);
}

} // namespace

#if TESSELLON_ADDRESS_SANITIZER
// Without an address-space limit, huge requests fail here instead of reserving gigabytes, and the
// resident size is capped; leaks are not looked for, since the helper leaves with _exit.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=384:hard_rss_limit_mb=768";
}
#endif

int main(int argc, char** argv) {
    const std::optional<Request> request = parse(argc, argv);
    if (!request) {
        return 2;
    }
    applyLimits(*request);
    bool sizeSent = false;
    const auto sizeKnown = [&sizeSent](std::int32_t width, std::int32_t height) {
        sizeSent = sendSize(width, height);
        if (!sizeSent) {
            ::_exit(1);
        }
    };
    bool sent = false;
    const auto failed = [&sizeSent](const std::string& message) {
        return (sizeSent ? write32(frame::kFailure) : sendHeader(frame::kFailure)) && sendMessage(message);
    };
    try {
        sent = sendPixels(draw(*request, input(), argv[0], sizeKnown));
    } catch (const Error& e) {
        sent = failed(e.what());
    } catch (const std::bad_alloc&) {
        sent = failed("Metafile is not valid");
    }
    ::_exit(sent ? 0 : 1);
}
