/*
 * Serves next() one byte at a time through get(), which turns an unopened file, a read that ends
 * and a 0x1A byte into the same EOF, so the word loops have one end to test for.
 */
#include "state/WordReader.h"

namespace tessellon::state {

namespace {

constexpr int kEndOfFileByte = 0x1A;

bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

WordReader::WordReader(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}

int WordReader::get() {
    if (m_ended || !m_file) {
        return EOF;
    }
    const int c = std::getc(m_file.get());
    if (c == EOF || c == kEndOfFileByte) {
        // Remembered across calls, so a later next() cannot go on into the bytes behind a 0x1A.
        m_ended = true;
        return EOF;
    }
    return c;
}

WordReader::Status WordReader::next(std::string& word, std::size_t limit) {
    word.clear();
    int c = get();
    while (c != EOF && isWhiteSpace(c)) {
        c = get();
    }
    if (c == EOF) {
        return Status::End;
    }
    bool tooLong = false;
    while (c != EOF && !isWhiteSpace(c)) {
        if (word.size() < limit) {
            word.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
        c = get();
    }
    return tooLong ? Status::TooLong : Status::Word;
}

} // namespace tessellon::state
