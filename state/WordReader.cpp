#include "state/WordReader.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::state {

namespace {

constexpr char kEndOfFileByte = 0x1A;

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads up to `count` bytes of `fd` into `text`; false on a read error.
bool readUpTo(int fd, std::size_t count, std::string& text) {
    text.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, text.data() + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return true;
}

} // namespace

WordReader::WordReader(const std::string& path) {
    // O_NONBLOCK: opening a FIFO does not wait for a writer; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    // One byte beyond the limit tells whether the file goes on.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && readUpTo(fd, kMaxFileLength + 1, m_text)) {
        m_open = true;
        m_cut = m_text.size() > kMaxFileLength;
        m_text.resize(std::min(m_text.size(), kMaxFileLength));
        if (const std::size_t end = m_text.find(kEndOfFileByte); end != std::string::npos) {
            m_text.resize(end);
            m_cut = false;
        }
    } else {
        m_text.clear();
    }
    ::close(fd);
}

WordReader::Status WordReader::next(std::string& word, std::size_t limit) {
    word.clear();
    while (m_at < m_text.size() && isWhiteSpace(m_text[m_at])) {
        ++m_at;
    }
    if (m_at == m_text.size()) {
        return Status::End;
    }
    std::size_t end = m_at;
    while (end < m_text.size() && !isWhiteSpace(m_text[end])) {
        ++end;
    }
    const std::size_t start = m_at;
    m_at = end;
    if (end == m_text.size() && m_cut) {
        return Status::End; // the limit cut this word: what follows it is not read
    }
    const std::size_t length = end - start;
    word.assign(m_text, start, std::min(length, limit));
    return length > limit ? Status::TooLong : Status::Word;
}

} // namespace tessellon::state
