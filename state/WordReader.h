#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace tessellon::state {

// Reads a state file as a sequence of words, the way the formats define them:
//   - white space (space, tab, CR, LF, vertical tab, form feed) in any number and mix separates
//     words; where the lines end does not matter;
//   - the files are read in text mode as they always were: a 0x1A byte ends the file;
//   - a word is everything up to the next white space, 0x1A or the end of the file.
//
// The file is read in a stream, so its size does not matter; only the word being read is held.
class WordReader {
  public:
    // A word longer than this is not held whole: no value in these files comes near it, and it
    // keeps a damaged or hostile file from filling the memory.
    static constexpr std::size_t kMaxWordLength = std::size_t{1} << 20;

    enum class Status {
        End,     // no further word
        Word,    // `word` holds the next word
        TooLong, // the next word is longer than the limit: `word` holds its first `limit` bytes
    };

    // Opens `path` for reading. isOpen() tells whether that worked; a reader that is not open
    // reads no word.
    explicit WordReader(const std::string& path);

    bool isOpen() const { return m_file != nullptr; }

    // Skips white space and reads the next word into `word` (replacing its contents). The rest of
    // a word longer than `limit` is skipped.
    Status next(std::string& word, std::size_t limit = kMaxWordLength);

  private:
    int get();

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    bool m_ended = false;
};

} // namespace tessellon::state
