#pragma once

// Ways to make saving fail as it fails for users: a folder or file the user may not write (the
// tests run as root in CI, where no permission stops a write, so they act as an ordinary user),
// a full file system (a small tmpfs, mounted where the test may mount one), and a process killed
// in the middle of a save.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessellon::testsupport {

// The user ("nobody") whose permissions count while an AsOrdinaryUser object lives, when the
// tests run as root; an ordinary user's own ids otherwise.
inline constexpr uid_t kOrdinaryUid = 65534;
inline constexpr gid_t kOrdinaryGid = 65534;

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Hands a file or folder to the ordinary user (a no-op when the tests already run as one), so
// that its permission bits decide what that user may do with it.
inline void giveToOrdinaryUser(const std::filesystem::path& path) {
    if (runningAsRoot()) {
        if (::lchown(path.c_str(), kOrdinaryUid, kOrdinaryGid) != 0) {
            throw std::runtime_error("lchown " + path.string() + ": " + std::strerror(errno));
        }
    }
}

// For its lifetime the process acts as the ordinary user: file permissions apply as they do to
// users. Without root it changes nothing.
class AsOrdinaryUser {
  public:
    AsOrdinaryUser() {
        if (runningAsRoot()) {
            m_switched = ::setegid(kOrdinaryGid) == 0 && ::seteuid(kOrdinaryUid) == 0;
            if (!m_switched) {
                throw std::runtime_error(std::string("seteuid: ") + std::strerror(errno));
            }
        }
    }
    ~AsOrdinaryUser() {
        if (m_switched) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

  private:
    bool m_switched = false;
};

// For its lifetime no file may grow beyond `bytes`: a write past that fails part way, as on a
// full disk (SIGXFSZ is ignored meanwhile, so the write reports the failure instead).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
            throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
        }
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    void (*m_oldHandler)(int);
    rlimit m_old{};
};

// Whether the ordinary user can reach `folder` (a temporary folder below one only root may enter
// cannot serve these tests).
inline bool ordinaryUserCanReach(const std::filesystem::path& folder) {
    const AsOrdinaryUser user;
    return ::access(folder.c_str(), X_OK) == 0;
}

// What a child process reported: "" when its checks passed, "skip: <reason>" when it could not
// run them here, else the first failure.
struct ChildReport {
    std::string text;
    bool passed() const { return text.empty(); }
    bool skipped() const { return text.rfind("skip: ", 0) == 0; }
};

// Runs body() in a forked child and returns what it reported. For checks that change what the
// whole process sees (a mount of its own), so that nothing outlives the child.
inline ChildReport inChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {"pipe failed"};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return {"fork failed"};
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        }
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {"the child ended abnormally (status " + std::to_string(status) + ")"};
    }
    return {text};
}

// Inside a child of inChild(): mounts a tmpfs of `bytes` bytes on `folder`, in a mount namespace
// of the child's own. Returns "" or "skip: <why>" where mounting is not allowed.
inline std::string mountSmallFileSystem(const std::filesystem::path& folder, std::size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("skip: cannot make a mount namespace here (") + std::strerror(errno) + "); needs root";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("skip: cannot make mounts private (") + std::strerror(errno) + ")";
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tessellon-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("skip: cannot mount a tmpfs (") + std::strerror(errno) + ")";
    }
    return {};
}

// Starts body() in a child that calls `ready` once it is in the middle of its work; the child is
// killed with SIGKILL as soon as it says so. Returns false when the child never got there.
// `ready` writes to a pipe; body() must call it and then keep working (or wait) until killed.
inline bool killInTheMiddle(const std::function<void(const std::function<void()>& ready)>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        const int fd = pipeFds[1];
        body([fd] {
            const char byte = 'r';
            (void)::write(fd, &byte, 1);
            // Wait here to be killed: the save stays exactly in the middle.
            for (;;) {
                ::pause();
            }
        });
        ::_exit(1); // finished without saying it was in the middle
    }
    ::close(pipeFds[1]);
    char byte = 0;
    const bool inMiddle = ::read(pipeFds[0], &byte, 1) == 1;
    ::close(pipeFds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return inMiddle && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace tessellon::testsupport
