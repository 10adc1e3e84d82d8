#include "state/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace tessellon::state {

namespace {

// Different names for concurrent writers in one process; the process id separates processes.
std::atomic<unsigned> g_temporaryCounter{0};
// How many names a temporary file may try before the folder counts as full of them.
constexpr int kNameAttempts = 100;

// Closes a descriptor once, whichever way a function is left.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    // Closes now and tells whether the close succeeded (a delayed write error shows here).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int m_fd;
};

// The folder part of a path including its trailing slashes, or "" for a bare name.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void syncFolder(const std::string& folder) {
    // Makes the rename itself durable. Best effort: some file systems refuse fsync on a folder,
    // and the new file is complete either way.
    const Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

// What the name refers to, a symbolic link followed.
struct Target {
    std::string path;
    std::string folder;
    std::optional<struct stat> existing; // nullopt: nothing there yet
};

Target resolve(const std::string& requested) {
    Target target{requested, {}, std::nullopt};
    // Through a symbolic link, replace the file it points to, so that the link survives.
    struct stat st {};
    if (::lstat(requested.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(requested.c_str(), nullptr)) {
            target.path = resolved;
            std::free(resolved);
        }
    }
    target.folder = folderOf(target.path);
    if (::stat(target.path.c_str(), &st) == 0) {
        target.existing = st;
    }
    return target;
}

// Whether this user may write the existing file. Opening for writing changes nothing in it;
// O_NONBLOCK keeps a pipe from waiting for a reader (a pipe is refused before this anyway).
bool userMayWrite(const std::string& path) {
    return Descriptor(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)).valid();
}

// --- temporaries left behind ---

constexpr std::string_view kTemporaryPrefix = ".tessellon-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// The process id in a name of our temporaries (".tessellon-<pid>-<n>.tmp"), or 0 for any other.
pid_t temporaryOwner(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return 0;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    pid_t pid = 0;
    const auto [afterPid, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || pid <= 0 || afterPid == name.data() + name.size() || *afterPid != '-') {
        return 0;
    }
    const std::string_view counter(afterPid + 1, static_cast<std::size_t>(name.data() + name.size() - afterPid - 1));
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    return pid;
}

// A temporary no one has written to for this long, of a process that no longer runs here, is
// left over. The pause guards a folder shared over the network, where the process id may be
// another machine's: its writer writes on without pause until it renames the file.
constexpr std::time_t kStaleAfterSeconds = 60;

// Removes from `folder` the named temporaries of ours that a process killed in the middle of a
// save left behind (where the file system has no nameless files, every save makes one): regular
// files of this user, named as freshName() names them, whose process no longer runs, untouched
// for kStaleAfterSeconds. Each folder is looked through once while the program runs, at its
// first write there, so a batch of thousands of files pays for it once.
void removeStaleTemporaries(const std::string& folder) {
    const std::string path = folder.empty() ? "." : folder;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return;
    }
    // Known by its name as well: a folder removed and another made gets the same inode number.
    static std::mutex mutex;
    static std::set<std::tuple<dev_t, ino_t, std::string>> seen;
    {
        const std::lock_guard lock(mutex);
        if (!seen.insert({st.st_dev, st.st_ino, path}).second) {
            return;
        }
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = temporaryOwner(entry->d_name);
        if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue; // not ours, or its process may still be writing it
        }
        struct stat file {};
        if (::fstatat(::dirfd(dir), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode) &&
            file.st_uid == ::geteuid() && now - file.st_mtime >= kStaleAfterSeconds) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// A new file in the folder, open for reading too (a streaming writer reads back what it wrote). A
// nameless one (O_TMPFILE) is given its temporary name only once it is complete, so a process
// killed while writing leaves nothing behind; file systems without nameless files, or a system
// without /proc to name one through, get a named one at once.
class Temporary {
  public:
    explicit Temporary(std::string folder) : m_folder(std::move(folder)) {}
    ~Temporary() {
        m_fd.reset();
        if (!m_name.empty()) {
            ::unlink(m_name.c_str());
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool create() {
        m_fd.reset(::open(m_folder.empty() ? "." : m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (m_fd.valid()) {
            struct stat st {};
            if (::stat(procPath().c_str(), &st) == 0) {
                return true;
            }
            m_fd.reset();
        }
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = freshName();
            m_fd.reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (m_fd.valid()) {
                m_name = std::move(name);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    int fd() const { return m_fd.get(); }

    // Flushes the complete file to the disk and puts it in place of `path`.
    bool commit(const std::string& path) {
        if (::fsync(m_fd.get()) != 0) {
            return false;
        }
        // A nameless file takes the final name at once when nothing has it yet (a new output): no
        // temporary name exists at any moment, so a process killed now leaves nothing behind.
        // linkat never replaces a file; one that exists is replaced through a temporary name.
        if (m_name.empty()) {
            if (::linkat(AT_FDCWD, procPath().c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                return m_fd.close();
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        if (m_name.empty() && !giveName()) {
            return false;
        }
        if (!m_fd.close() || ::rename(m_name.c_str(), path.c_str()) != 0) {
            return false;
        }
        m_name.clear();
        return true;
    }

  private:
    std::string freshName() const {
        // A short name, so that a target name near the length limit still works.
        std::string name = m_folder;
        name.append(kTemporaryPrefix)
            .append(std::to_string(::getpid()))
            .append("-")
            .append(std::to_string(g_temporaryCounter.fetch_add(1)))
            .append(kTemporarySuffix);
        return name;
    }
    std::string procPath() const { return "/proc/self/fd/" + std::to_string(m_fd.get()); }

    bool giveName() {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = freshName();
            if (::linkat(AT_FDCWD, procPath().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = std::move(name);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    std::string m_folder;
    Descriptor m_fd;
    std::string m_name; // empty while the file has no name
};

// Gives the new file the old one's owner, group and permission bits. False when the owner or
// group cannot be kept (another user's file that this user may write).
bool keepOwnerAndMode(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return false;
    }
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    // After the owner: a change of owner may clear the set-id bits.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Overwrites an existing file with `bytes`: room for the new length is reserved first, so that a
// full disk fails before anything is overwritten.
bool writeInPlace(const std::string& path, std::span<const std::uint8_t> bytes) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    const auto size = static_cast<off_t>(bytes.size());
    if (size > 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return false;
    }
    return writeAll(fd.get(), bytes) && ::ftruncate(fd.get(), size) == 0 && ::fsync(fd.get()) == 0 && fd.close();
}

// The same with the content in another file, `size` bytes of `from`, copied a piece at a time.
bool writeInPlaceFrom(const std::string& path, int from, std::int64_t size) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    if (size > 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    std::vector<std::uint8_t> piece(std::size_t{1} << 20);
    for (std::int64_t done = 0; done < size;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(size - done, static_cast<std::int64_t>(piece.size())));
        const ssize_t n = ::pread(from, piece.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || !writeAll(fd.get(), std::span(piece).first(static_cast<std::size_t>(n)))) {
            return false;
        }
        done += n;
    }
    return ::ftruncate(fd.get(), static_cast<off_t>(size)) == 0 && ::fsync(fd.get()) == 0 && fd.close();
}

// The folder for content that cannot be made beside its target.
std::string systemTemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

thread_local int t_lastWriteError = 0;

} // namespace

int lastWriteError() {
    return t_lastWriteError;
}

std::string cannotCreateFileMessage(const std::string& path) {
    std::string message = "Cannot create file " + path;
    if (t_lastWriteError == ENOSPC || t_lastWriteError == EDQUOT) {
        message.append(": ").append(std::strerror(t_lastWriteError));
    }
    return message;
}

bool writeFileAtomically(const std::string& requestedPath, const std::function<void(const ByteSink&)>& produce) {
    // Each failure keeps the errno of the call that failed, before anything else can change it.
    t_lastWriteError = 0;
    const auto failed = [](int error) {
        t_lastWriteError = error;
        return false;
    };
    const Target target = resolve(requestedPath);
    if (target.existing && !S_ISREG(target.existing->st_mode)) {
        return failed(0);
    }
    if (target.existing && !userMayWrite(target.path)) {
        return failed(errno);
    }

    removeStaleTemporaries(target.folder);
    Temporary temporary(target.folder);
    const bool created = temporary.create();
    const int createError = errno;
    const bool replace = created && (!target.existing || keepOwnerAndMode(temporary.fd(), *target.existing));
    if (!replace) {
        if (!target.existing) {
            return failed(createError);
        }
        // No file can be made beside it, or it would change hands: the content is gathered
        // first, so that produce() failing leaves the file untouched.
        std::vector<std::uint8_t> content;
        produce([&content](std::span<const std::uint8_t> bytes) {
            content.insert(content.end(), bytes.begin(), bytes.end());
            return true;
        });
        return writeInPlace(target.path, content) || failed(errno);
    }

    int writeError = 0;
    produce([&](std::span<const std::uint8_t> bytes) {
        if (writeError == 0 && !writeAll(temporary.fd(), bytes)) {
            writeError = errno != 0 ? errno : EIO;
        }
        return writeError == 0;
    });
    if (writeError != 0) {
        return failed(writeError);
    }
    if (!temporary.commit(target.path)) {
        return failed(errno);
    }
    syncFolder(target.folder);
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    return writeFileAtomically(path, [bytes](const ByteSink& sink) { sink(asBytes(bytes)); });
}

struct StreamingFile::Impl {
    Target target;
    std::optional<Temporary> temporary; // beside the target, or in the system's folder (inPlace)
    bool inPlace = false;
    bool failed = false;
    bool committed = false;
    std::int64_t size = 0;
};

// Each failure of a streaming file keeps the errno of the call that failed, for
// cannotCreateFileMessage(), as writeFileAtomically does.
bool StreamingFile::fail(int error) {
    t_lastWriteError = error;
    m_impl->failed = true;
    return false;
}

StreamingFile::StreamingFile(const std::string& path) : m_impl(std::make_unique<Impl>()) {
    t_lastWriteError = 0;
    Impl& f = *m_impl;
    f.target = resolve(path);
    if (f.target.existing && !S_ISREG(f.target.existing->st_mode)) {
        fail(0);
        return;
    }
    if (f.target.existing && !userMayWrite(f.target.path)) {
        fail(errno);
        return;
    }
    removeStaleTemporaries(f.target.folder);
    f.temporary.emplace(f.target.folder);
    const bool created = f.temporary->create();
    const int createError = errno;
    if (created && (!f.target.existing || keepOwnerAndMode(f.temporary->fd(), *f.target.existing))) {
        return;
    }
    // No file can be made beside it, or it would change hands: an existing file is written in
    // place at the end, from a file kept elsewhere meanwhile.
    f.temporary.reset();
    if (!f.target.existing) {
        fail(createError);
        return;
    }
    f.inPlace = true;
    f.temporary.emplace(systemTemporaryFolder());
    if (!f.temporary->create()) {
        const int error = errno;
        f.temporary.reset();
        fail(error);
    }
}

StreamingFile::~StreamingFile() = default;

bool StreamingFile::ok() const {
    return !m_impl->failed;
}

bool StreamingFile::writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    Impl& f = *m_impl;
    if (f.failed || f.committed || offset < 0) {
        m_impl->failed = true;
        return false;
    }
    const int fd = f.temporary->fd();
    std::int64_t at = offset;
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail(n < 0 && errno != 0 ? errno : EIO);
        }
        at += n;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    f.size = std::max(f.size, at);
    return true;
}

std::int64_t StreamingFile::readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n) const {
    const Impl& f = *m_impl;
    if (!f.temporary || offset < 0) {
        return -1;
    }
    if (offset >= f.size) {
        return 0;
    }
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), f.size - offset));
    for (;;) {
        const ssize_t got = ::pread(f.temporary->fd(), dst, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

std::int64_t StreamingFile::size() const {
    return m_impl->size;
}

bool StreamingFile::commit() {
    Impl& f = *m_impl;
    if (f.failed || f.committed) {
        return false;
    }
    f.committed = true;
    if (f.inPlace) {
        const bool written = writeInPlaceFrom(f.target.path, f.temporary->fd(), f.size);
        const int error = errno;
        f.temporary.reset();
        return written || fail(error);
    }
    if (!f.temporary->commit(f.target.path)) {
        const int error = errno;
        f.temporary.reset();
        return fail(error);
    }
    f.temporary.reset();
    syncFolder(f.target.folder);
    return true;
}

} // namespace tessellon::state
