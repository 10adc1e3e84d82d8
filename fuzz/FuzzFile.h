#pragma once

// The readers under test take a path (and the picture reader picks its format by the name's
// extension), so each input is written to a file in memory first: /dev/shm where there is one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace tessellon::fuzz {

class FuzzFile {
  public:
    // A file of this process named "...<suffix>", e.g. ".bmp" or "Settings.kvf".
    explicit FuzzFile(const std::string& suffix) {
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_path = std::string(folder) + "/tessellon-fuzz-" + std::to_string(::getpid()) + suffix;
    }
    ~FuzzFile() { ::unlink(m_path.c_str()); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Replaces the file's content with the input; returns its path.
    const std::string& write(const std::uint8_t* data, std::size_t size) {
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
            std::abort(); // the harness itself failed: no input can be judged
        }
        return m_path;
    }

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

} // namespace tessellon::fuzz
