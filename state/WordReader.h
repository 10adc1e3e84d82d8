#pragma once

#include <cstddef>
#include <string>

namespace tessellon::state {

// Reads a state file as a sequence of words, the way the formats define them:
//   - white space (space, tab, CR, LF, vertical tab, form feed) in any number and mix separates
//     words; where the lines end does not matter;
//   - the files are read in text mode as they always were: a 0x1A byte ends the file;
//   - a word is everything up to the next white space, 0x1A or the end of the file.
//
// Only a regular file is opened (a FIFO, a device or a folder of that name is no state file, and
// opening it never waits), and only its first kMaxFileLength bytes are read: whatever lies under
// a state file's name, reading it costs next to nothing.
class WordReader {
  public:
    // How far a state file is read. The longest the program writes is a settings file, under a
    // kilobyte (a header and 58 whole numbers); the print settings file holds four texts as the
    // user typed them into the print settings dialog, numbers of a few characters. 64 KiB holds
    // any of them many times over, hand-edited white space included, and is read at once. A word
    // that this limit cuts is no word: the file ends before it.
    static constexpr std::size_t kMaxFileLength = std::size_t{64} << 10;

    enum class Status {
        End,     // no further word
        Word,    // `word` holds the next word
        TooLong, // the next word is longer than the limit: `word` holds its first `limit` bytes
    };

    // Opens `path` for reading and reads what it holds, up to kMaxFileLength bytes. isOpen()
    // tells whether that worked; a reader that is not open reads no word.
    explicit WordReader(const std::string& path);

    bool isOpen() const { return m_open; }

    // Skips white space and reads the next word into `word` (replacing its contents). The rest of
    // a word longer than `limit` is skipped.
    Status next(std::string& word, std::size_t limit = kMaxFileLength);

  private:
    std::string m_text; // what was read, up to the first 0x1A byte
    std::size_t m_at = 0;
    bool m_cut = false; // the file goes on beyond m_text (longer than kMaxFileLength)
    bool m_open = false;
};

} // namespace tessellon::state
