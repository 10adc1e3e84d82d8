#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tessellon::state {

// Receives a file's content piece by piece. Returns false once a write has failed; the pieces
// after that are dropped, and the save as a whole fails.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// Every file the program writes goes through here: the file at `path` ends up holding either the
// whole new content or what it held before, and a file the user may not write is never replaced.
//
// produce() is called once and feeds the new content to the sink. Then, in this order:
//  - The content goes to a new file in the same folder (nameless where the file system allows,
//    so that a process killed part way leaves nothing behind), which is flushed to the disk and
//    only then put in place: a nameless file where nothing has that name yet takes the name
//    directly; otherwise the file is named and renamed over `path` (a process killed between the
//    two leaves a hidden temporary file, never a damaged target). A reader sees the old file or
//    the whole new one. Such a temporary file (".tessellon-<pid>-<n>.tmp"), left by a process
//    that no longer runs and untouched for a minute, is removed by the first write of a later
//    process into that folder.
//  - An existing file keeps its permission bits, and its owner and group where the user may give
//    them; a new file gets the usual bits (0666 less the umask).
//  - A symbolic link is followed: the file it points to is replaced and the link stays.
//  - Where no new file can be made beside it (a folder the user may not add files to), or a
//    replacement could not keep the file's owner, an existing file is written in place instead:
//    the content is first gathered in memory, room for it is reserved on the disk, and only then
//    is the file overwritten and cut to its new length, each step checked. Only a failure in the
//    middle of that last step (or the process killed there) can leave the file part written.
//
// Nothing is written, and false returned, when the folder does not exist, the name is a folder,
// a device or a pipe, an existing file cannot be opened for writing by this user (a read-only
// file stays exactly as it is), or any write, flush, close or rename fails (no room on the disk).
// A temporary file is removed on every failure. Returns true only when the new content is in
// place. Never throws for an I/O failure; an exception thrown by produce() leaves `path` as it
// was and propagates (std::bad_alloc may come from gathering a large in-place write).
bool writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);

// The same for content already in memory.
bool writeFileAtomically(const std::string& path, std::string_view bytes);

// Why the last writeFileAtomically (or StreamingFile) of this thread failed: the errno of the call that failed
// (ENOSPC when the disk is full), 0 when what lies at the path (a folder, a device, a pipe) is
// no file to write.
int lastWriteError();

// What the user is told when a file could not be written: "Cannot create file <path>", and, when
// the last write of this thread ran out of room, why: ": No space left on device" (or ": Disk
// quota exceeded"), since the user can do something about that.
std::string cannotCreateFileMessage(const std::string& path);

// A file written over a long time, in any order and read back while it grows (a video, whose
// container goes back to fill in sizes and indexes), and put in place by the same rules only when
// commit() succeeds: the file at `path` then holds the whole new content, and before that, or
// when the writer is destroyed without a commit (Stop, an error, an exception), it keeps what it
// held and nothing is left beside it.
//
// The new content lives in a new file beside the target, as above. Where none can be made there
// and the target exists (a folder the user may not add files to), it lives in a nameless file in
// the system's temporary folder instead, and commit() writes it over the target in place after
// reserving its room, so that memory stays flat however long the file grows.
class StreamingFile {
  public:
    // Makes the new, empty file. Nothing is made, and ok() is false, when the folder does not
    // exist, the name is a folder, a device or a pipe, or an existing file cannot be opened for
    // writing by this user.
    explicit StreamingFile(const std::string& path);
    ~StreamingFile();
    StreamingFile(const StreamingFile&) = delete;
    StreamingFile& operator=(const StreamingFile&) = delete;

    bool ok() const;
    // Writes the bytes at `offset` (beyond the end, the gap reads as zeros); false once a write
    // has failed, and every call after that fails too.
    bool writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
    // Reads up to n bytes at `offset`; how many, 0 at the end, -1 when reading failed.
    std::int64_t readAt(std::int64_t offset, std::uint8_t* dst, std::size_t n) const;
    // The length written so far.
    std::int64_t size() const;
    // Flushes the content to the disk and puts it in place. True only when it is in place; after a
    // failed commit the target is as it was. Once only.
    bool commit();

    // Every failure here, as of writeFileAtomically, is told by lastWriteError() and
    // cannotCreateFileMessage() on the thread that met it.

  private:
    bool fail(int error);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tessellon::state
