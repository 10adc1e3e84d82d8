/*
 * Reads picture files through a checked descriptor and writes new ones through the state library's
 * atomic and streaming writers, turning failures into Error. InputFile offers reads at an offset,
 * on which both the whole-file reader and ChunkReader are built. ChunkReader keeps a window from
 * m_next to m_end, with m_endOffset as the input offset of its end; position, refill, skip and
 * seek all depend on these three agreeing.
 */
#include "platform/io/FileBytes.h"

#include "engine/Error.h"
#include "state/AtomicFile.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::platform {

InputFile::InputFile(const std::string& path) : m_path(path) {
    // Refuse anything but a regular file before opening it: opening a device can have effects of
    // its own. The open does not wait, and fstat checks again what was actually opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Error("Cannot open file " + path);
    }
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A constructor that throws gets no destructor call, so the descriptor has to be closed
        // here.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        throw Error("Cannot open file " + path);
    }
    // Taken from the opened descriptor, not from the first stat, as the path may name another file
    // by then.
    m_size = static_cast<std::int64_t>(info.st_size);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
    ::close(m_fd);
}

// pread leaves the descriptor's own position alone, so calls don't disturb each other. A signal
// only causes another try, and a result shorter than n is passed on to the caller.
std::size_t InputFile::readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n) const {
    for (;;) {
        const ssize_t got = ::pread(m_fd, dst, n, static_cast<off_t>(offset));
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw Error("Cannot open file " + m_path);
        }
    }
}

std::vector<std::uint8_t> readFileBytes(const InputFile& file, std::int64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    std::size_t done = 0;
    // A single read may return less than asked, so this goes on until the buffer is full.
    while (done < bytes.size()) {
        const std::size_t got = file.readAt(static_cast<std::int64_t>(done), bytes.data() + done, bytes.size() - done);
        if (got == 0) {
            throw Error("Cannot open file " + file.path()); // cut while being read
        }
        done += got;
    }
    return bytes;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    const InputFile file(path);
    return readFileBytes(file, file.size());
}

// produce is handed to the state library unchanged, which works only while both sink types are the
// same.
static_assert(std::is_same_v<ByteSink, state::ByteSink>);
ChunkReader::ChunkReader(std::span<const std::uint8_t> bytes)
    : m_bytes(bytes.data()), m_next(bytes.data()), m_end(bytes.data() + bytes.size()),
      m_endOffset(static_cast<std::int64_t>(bytes.size())), m_size(static_cast<std::int64_t>(bytes.size())) {}

// The window starts empty at offset 0, so the first peek() or next() reads the first chunk. A
// chunk of 0 would leave no room to read into, hence the minimum.
ChunkReader::ChunkReader(const InputFile& file, std::size_t chunk)
    : m_file(&file), m_buffer(std::max<std::size_t>(chunk, 1)), m_next(m_buffer.data()), m_end(m_buffer.data()),
      m_size(file.size()) {}

// Overwrites the buffer, so it may be called only when the window is used up. Input held in memory
// has no file and ends at once.
bool ChunkReader::refill() {
    if (m_file == nullptr || m_endOffset >= m_size) {
        return false;
    }
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(m_size - m_endOffset, std::ssize(m_buffer)));
    const std::size_t got = m_file->readAt(m_endOffset, m_buffer.data(), want);
    if (got == 0) {
        m_size = m_endOffset; // the file was cut after it was opened: it ends here
        return false;
    }
    m_next = m_buffer.data();
    m_end = m_next + got;
    m_endOffset += static_cast<std::int64_t>(got);
    return true;
}

std::size_t ChunkReader::read(std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::span<const std::uint8_t> available = peek();
        if (available.empty()) {
            break;
        }
        const std::size_t take = std::min(n - done, available.size());
        std::memcpy(dst + done, available.data(), take);
        advance(take);
        done += take;
    }
    return done;
}

bool ChunkReader::skip(std::int64_t n) {
    const std::int64_t buffered = m_end - m_next;
    if (n <= buffered) {
        m_next += n;
        return true;
    }
    // Past what is buffered: drop the buffer and continue reading further on.
    const std::int64_t target = position() + n;
    // With the window empty, position() equals m_endOffset. At position 1000 with 100 bytes
    // buffered, skipping 5000 moves it to 6000 without reading what lies between.
    m_next = m_end;
    m_endOffset = std::min(target, m_size);
    return target <= m_size;
}

void ChunkReader::seek(std::int64_t offset) {
    if (m_file == nullptr) {
        // Memory is one window over the whole input, so moving m_next is enough; m_end and
        // m_endOffset stay as they are.
        m_next = m_bytes + offset;
        return;
    }
    // The next read starts there.
    m_next = m_end;
    m_endOffset = offset;
}

void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    if (!state::writeFileAtomically(path, produce)) {
        throw Error(state::cannotCreateFileMessage(path));
    }
}

void writeFilePlaced(const std::string& path, const std::function<void(const PlacedSink&)>& produce) {
    state::StreamingFile file(path);
    if (!file.ok()) {
        throw Error(state::cannotCreateFileMessage(path));
    }
    // A write may fail on another thread: its reason (a full disk) is told there.
    std::string failure;
    produce([&](std::int64_t offset, std::span<const std::uint8_t> bytes) {
        if (file.writeAt(offset, bytes)) {
            return true;
        }
        if (failure.empty()) {
            failure = state::cannotCreateFileMessage(path);
        }
        return false;
    });
    // Checked here as well, in case produce() ignored the sink's false and returned normally.
    if (!failure.empty()) {
        throw Error(failure); // the file, never committed, is gone
    }
    if (!file.commit()) {
        throw Error(state::cannotCreateFileMessage(path));
    }
}

} // namespace tessellon::platform
