// What lies under a state file's name is not always a state file: the four readers open only a
// regular file, never wait on a FIFO, and read no further than a state file can be long.

#include "state/DepthMapChoices.h"
#include "state/PrintSettings.h"
#include "state/SettingsFile.h"
#include "state/StateFiles.h"
#include "state/WindowAttributes.h"
#include "state/WordReader.h"

#include "TempDir.h"

#include "tests/support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessellon::state;
using tessellon::testsupport::TempDir;

namespace {

// Each reader, and whether it took anything from the file at `path`.
struct Reader {
    std::string name;
    std::function<bool(const std::string& path)> readsSomething;
};

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all{
        {std::string(kSettingsFileName),
         [](const std::string& path) {
             tessellon::testsupport::StartupSettings d;
             const SettingsLoadResult result = LoadSettingsFile(path, d.model);
             return result.status == SettingsLoadResult::Status::Applied && result.valuesRead > 0;
         }},
        {std::string(kWindowAttributesFileName),
         [](const std::string& path) { return LoadWindowAttributes(path).has_value(); }},
        {std::string(kPrintSettingsFileName),
         [](const std::string& path) { return LoadPrintSettings(path) != LoadedPrintSettings{}; }},
        {std::string(kDepthMapChoicesFileName),
         [](const std::string& path) { return LoadDepthMapChoices(path).has_value(); }},
    };
    return all;
}

// A file of `size` bytes that begins with `text` and holds zero bytes after it, without taking
// room on the disk (a sparse file).
std::string sparseFile(const TempDir& dir, const std::string& name, const std::string& text, off_t size) {
    const std::string path = dir.write(name, text);
    if (::truncate(path.c_str(), size) != 0) {
        ADD_FAILURE() << "truncate " << path;
    }
    return path;
}

// A valid file of each kind, written as the program writes it.
std::string validText(const std::string& name) {
    if (name == kSettingsFileName) {
        tessellon::engine::GenerationSettings settings;
        return formatSettingsFile(settings);
    }
    if (name == kWindowAttributesFileName) {
        return "0 574 484 200 150 1 1 1 1 0 0 126 232 864 477";
    }
    if (name == kPrintSettingsFileName) {
        return "10 20 2 3";
    }
    return "DepthMap1 0 5 -12 3 0 7 1";
}

} // namespace

TEST(StateFileReading, AFifoOrAFolderIsNoStateFileAndIsNotWaitedOn) {
    TempDir dir;
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const std::string fifo = dir.file(reader.name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        // Opening a FIFO for reading waits for a writer: a reader that did so would hang here.
        EXPECT_FALSE(reader.readsSomething(fifo));
        EXPECT_FALSE(WordReader(fifo).isOpen());
        ::unlink(fifo.c_str());
        EXPECT_FALSE(reader.readsSomething(dir.path().string())) << "a folder";
    }
    tessellon::testsupport::StartupSettings d;
    EXPECT_EQ(LoadSettingsFile(dir.path().string(), d.model).status, SettingsLoadResult::Status::CannotOpen);
}

// A 4 GiB file of zero bytes is one word that never ends; read a byte at a time it would cost
// seconds per file. Only the first kMaxFileLength bytes are read, and a word that limit cuts is
// no word, so the file gives nothing; a valid file followed by such a tail still loads.
TEST(StateFileReading, AHugeSparseFileIsReadOnlyAsFarAsAStateFileCanBeLong) {
    TempDir dir;
    constexpr off_t kFourGiB = off_t{4} << 30;
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        EXPECT_FALSE(reader.readsSomething(sparseFile(dir, reader.name, "", kFourGiB)));
        EXPECT_TRUE(reader.readsSomething(sparseFile(dir, reader.name, validText(reader.name) + " ", kFourGiB)));
    }
}

TEST(StateFileReading, NothingBeyondTheLimitIsRead) {
    TempDir dir;
    const std::string padding(WordReader::kMaxFileLength - 4, ' ');
    // The first word within the limit is read; one that starts inside it and ends beyond it is cut
    // and so is not read; one that starts beyond it is never seen.
    EXPECT_EQ(LoadPrintSettings(dir.write("p.kvf", padding + "10 20 2 3")), (LoadedPrintSettings{"10", {}, {}, {}}));
    EXPECT_EQ(LoadPrintSettings(dir.write("p.kvf", padding + "1 223 4")), (LoadedPrintSettings{"1", {}, {}, {}}));
    EXPECT_EQ(LoadPrintSettings(dir.write("p.kvf", padding + "    10")), LoadedPrintSettings{});
    // A file exactly as long as the limit is read whole.
    EXPECT_EQ(LoadPrintSettings(dir.write("p.kvf", padding + "1 23")), (LoadedPrintSettings{"1", "23", {}, {}}));
}
