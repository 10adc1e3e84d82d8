#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tessellon::platform {

// A picture file opened for reading. Only regular files are pictures: a folder, a FIFO, a socket
// or a device is refused without being read, and the open itself never waits (a FIFO without a
// writer would block an ordinary open forever).
class InputFile {
  public:
    // Throws Error("Cannot open file %s") (path as given) when path does not name a regular file
    // or it cannot be opened.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return m_path; }
    // The size when the file was opened.
    std::int64_t size() const { return m_size; }

    // Reads up to n bytes from offset into dst; returns how many, 0 at the end of the file. Safe to
    // call from several threads at once. Throws Error("Cannot open file %s") when reading fails.
    std::size_t readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n) const;

  private:
    std::string m_path;
    int m_fd = -1;
    std::int64_t m_size = 0;
};

// The whole content of the file named by path (a regular file, see InputFile).
// Throws Error("Cannot open file %s") when it cannot be opened or read (path as given).
std::vector<std::uint8_t> readFileBytes(const std::string& path);
// The first `count` bytes of the file (count <= its size). Throws as readFileBytes, also when the
// file has become shorter.
std::vector<std::uint8_t> readFileBytes(const InputFile& file, std::int64_t count);

// Sequential access to a file's bytes in modest chunks, or to bytes already in memory, for the
// decoders: they see the same interface either way and never need the whole file at once.
//
// A file that turns out shorter than its size at opening (it was cut while being read) simply
// ends there; decoders then report it as they report any file that ends early.
class ChunkReader {
  public:
    // A quarter of a megabyte: large enough that reading costs few calls, small enough to stay
    // in the processor's cache while its pixels are converted.
    static constexpr std::size_t kDefaultChunk = std::size_t{256} << 10;

    // All of `bytes` is available at once. The bytes must outlive the reader.
    explicit ChunkReader(std::span<const std::uint8_t> bytes);
    // The file from its start, read `chunk` bytes at a time (at least 1). The file must outlive
    // the reader.
    explicit ChunkReader(const InputFile& file, std::size_t chunk = kDefaultChunk);

    // The size of the whole input, and where the next byte lies in it.
    std::int64_t size() const { return m_size; }
    std::int64_t position() const { return m_endOffset - (m_end - m_next); }
    std::int64_t remaining() const { return m_size - position(); }

    // The bytes available from the current position without another read: at least one unless
    // the input has ended (then none). Consume them with advance().
    std::span<const std::uint8_t> peek() {
        if (m_next == m_end) {
            refill();
        }
        return {m_next, static_cast<std::size_t>(m_end - m_next)};
    }
    // Consumes n bytes of what peek() gave (n <= its size).
    void advance(std::size_t n) { m_next += n; }

    // The next byte, or -1 at the end of the input.
    int next() {
        if (m_next == m_end && !refill()) {
            return -1;
        }
        return *m_next++;
    }

    // Copies the next n bytes into dst; returns how many it copied (fewer only at the end).
    std::size_t read(std::uint8_t* dst, std::size_t n);
    // Moves forward by n bytes; returns false when the input ends first (then it stands at the end).
    bool skip(std::int64_t n);
    // Goes back (or on) to `offset` from the start of the input (0 <= offset <= size()), for a
    // decoder that checks a file's structure before it decodes it.
    void seek(std::int64_t offset);

  private:
    // Reads the next chunk after the bytes already consumed; false at the end of the input.
    bool refill();

    const InputFile* m_file = nullptr;
    const std::uint8_t* m_bytes = nullptr; // the start of the input held in memory
    std::vector<std::uint8_t> m_buffer;
    const std::uint8_t* m_next = nullptr;
    const std::uint8_t* m_end = nullptr;
    std::int64_t m_endOffset = 0; // the input offset of m_end
    std::int64_t m_size = 0;
};

// Receives a file's content piece by piece; returns false when a write failed.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// Writes a file by letting produce() feed the sink, by the rules of state::writeFileAtomically:
// the file holds the whole new content or its old one, a file the user may not write is left
// alone, and a folder the user may not add files to has its existing file written in place.
// Throws Error("Cannot create file %s") when the new content could not be put in place (path as
// given), followed by ": No space left on device" when the disk was full
// (state::cannotCreateFileMessage). An exception thrown by produce() leaves path untouched and
// propagates.
void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);

// Receives a file's content a piece at a time, each at its offset; returns false when a write
// failed.
using PlacedSink = std::function<bool(std::int64_t offset, std::span<const std::uint8_t>)>;

// The same for content written in any order, each piece where it belongs (state::StreamingFile):
// the file is put in place, by the same rules, only once produce() has returned and every write
// succeeded. Throws as writeFileAtomically.
void writeFilePlaced(const std::string& path, const std::function<void(const PlacedSink&)>& produce);

} // namespace tessellon::platform
