// Metafiles are drawn by a helper process under limits: hostile files, and a helper that crashes,
// hangs or answers wrongly, cost a message and nothing else.

#include "MetafileFixtures.h"

#include "engine/Error.h"
#include "platform/io/MetafileCodec.h"
#include "platform/io/Picture.h"
#include "platform/io/Sanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

namespace tessellon::platform {
namespace {

using test::Bytes;

// The expected texts repeat the messages in full because the cases compare whole strings, so a
// reworded message has to change here too.
const std::string kInvalid = "Metafile is not valid";
const std::string kTooLong = "Metafile took too long to draw";

std::string dataFile(const std::string& name) {
    return std::string(TESSELLON_TEST_DATA) + "/" + name;
}

// Turns the outcome of a call into text: an empty string means that it returned normally. Only
// Error is caught, so any other exception still fails the test that made the call.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// The descriptor that the directory iterator itself opens is counted as well. It is there in each
// call, so two counts can be compared with each other, but a single count means little.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// No helper is left running or unreaped.
void expectNoChildLeft() {
    // Cleared first so that ECHILD can only come from this waitpid. With WNOHANG a child still
    // running gives 0 and an ended, unreaped one gives its process id; -1 with ECHILD means that
    // there is no child at all.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The largest resident size any helper of this process reached, in megabytes.
long largestHelperMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // Linux reports ru_maxrss in kilobytes. RUSAGE_CHILDREN covers only children that were waited
    // for, and keeps the highest value of the whole process, so helpers of earlier tests in the
    // same run count too.
    return usage.ru_maxrss / 1024;
}

// Helpers built with AddressSanitizer carry its shadow memory and quarantine, and the sanitizer
// replaces the address-space limit with caps of its own (see the helper's __asan_default_options).
constexpr long kHelperMegabytes = TESSELLON_ADDRESS_SANITIZER ? 800 : 256;

// The files that once crashed, froze or exhausted the program. Some end at whichever limit comes
// first, which depends on the build (no address-space limit under AddressSanitizer).
struct Hostile {
    const char* file;
    // When the list is not empty, the load must fail with one of these texts, whichever limit was
    // reached first.
    std::vector<std::string> messages; // empty: the file loads, at this size
    std::int32_t width = 0;
    std::int32_t height = 0;
};

TEST(MetafileHelper, HostileFilesEndInAMessageOrACorrectPicture) {
    const std::vector<Hostile> cases = {
        {"emf_text_in_many_fonts.emf", {}, 914, 657},
        {"emf_glyph_index_text.emf", {}, 40, 30},
        {"emf_frame_8192_square.emf", {kInvalid}},
        {"emf_bounds_1268229_tall.emf", {kInvalid}},
        {"emf_ellipse_822m_units_tall.emf", {kInvalid}},
        {"emf_huge_shapes_slow_and_greedy.emf", {kInvalid, kTooLong}},
        {"wmf_placeable_box_8192_square.wmf", {kInvalid}},
        {"wmf_dib_claims_30000_square.wmf", {}, 40, 30},
        {"wmf_max_record_claims_4g.wmf", {kInvalid}},
        {"wmf_stretchdib_to_25914x12841.wmf", {kTooLong}},
        {"wmf_stretchdib_huge_dest_damaged.wmf", {kTooLong, kInvalid}},
    };
    // Counted before the first helper starts; the same count after the loop shows that no pipe or
    // file stayed open, even on the paths that failed.
    const std::size_t descriptors = openDescriptors();
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.file);
        std::optional<Picture> picture;
        std::string message;
        // Measures this process alone. What the helper uses is bounded separately, by its resident
        // size after the loop.
        const test::AllocationReport parent =
            test::measureAllocations([&] { message = messageOf([&] { picture = Picture::load(dataFile(c.file)); }); });
        if (c.messages.empty()) {
            ASSERT_TRUE(picture) << message;
            EXPECT_EQ(picture->width(), c.width);
            // For the 40 x 30 pictures this allows 40 * 30 * 4 + 65536 = 70336 bytes in one
            // allocation.
            EXPECT_EQ(picture->height(), c.height);
            // Only what the picture itself needs, beside the file's bytes.
            EXPECT_LE(parent.largest, std::size_t(c.width) * std::size_t(c.height) * 4 + 64 * 1024);
        } else {
            // A file that loads although it should fail leaves the message empty. No list holds an
            // empty string, so that case fails here as well.
            EXPECT_NE(std::find(c.messages.begin(), c.messages.end(), message), c.messages.end()) << message;
            EXPECT_LT(parent.largest, 1u << 20);
        }
    }
    // Checked after the loop because a helper's usage is counted only once it has been reaped.
    EXPECT_LT(largestHelperMegabytes(), kHelperMegabytes);
    EXPECT_EQ(openDescriptors(), descriptors);
    expectNoChildLeft();
}

TEST(MetafileHelper, HostilePicturesDrawCorrectly) {
    // Text drawn from glyph indices, in red; and a DIB whose header claims 30000 x 30000 but has
    // no pixels, which draws nothing.
    const Picture glyphs = Picture::load(dataFile("emf_glyph_index_text.emf"));
    const Picture dib = Picture::load(dataFile("wmf_dib_claims_30000_square.wmf"));
    int red = 0;
    for (std::int32_t y = 0; y < glyphs.height(); ++y) {
        for (std::int32_t x = 0; x < glyphs.width(); ++x) {
            const engine::TColor c = glyphs.pixels().pixel(x, y);
            // Stops at the first wrong pixel. Blended shades fail here, so the text must have hard
            // edges.
            ASSERT_TRUE(c == engine::clRed || c == engine::clWhite) << x << "," << y;
            red += c == engine::clRed ? 1 : 0;
        }
    }
    // An all-white picture would pass the loop above; this count is what proves that text was
    // drawn.
    EXPECT_GT(red, 20);
    EXPECT_EQ(dib.pixels(), engine::Bitmap(40, 30, engine::clWhite));
}

// Keeps the default limits except for the two clocks, which each case sets apart, and a limit of
// 1000 pixels. The 2 x 1 picture that the well-behaved case expects fits easily.
MetafileLimits testLimits(int cpuMs, int wallMs) {
    MetafileLimits limits = defaultMetafileLimits();
    limits.maxPixels = 1000;
    limits.cpuTime = std::chrono::milliseconds(cpuMs);
    limits.wallTime = std::chrono::milliseconds(wallMs);
    return limits;
}

struct Misbehaviour {
    const char* mode;
    std::string message; // empty: the picture arrives
    // Ten seconds on both clocks, so that a case that is not about time ends for its own reason
    // and not at a time limit.
    MetafileLimits limits = testLimits(10000, 10000);
};

TEST(MetafileHelper, MisbehavingHelperCostsOnlyAMessage) {
    // The last three cases make one clock run out well before the other. "hang" and
    // "keeps-running" get 300 ms of wall time against 10 s of CPU time, while "spin" gets 200 ms
    // of CPU time against 20 s of wall time. Each limit is thus shown to work without the other's
    // help.
    const std::vector<Misbehaviour> cases = {
        {"picture", ""},
        {"message", "Stream read error"},
        {"message-after-size", kInvalid},
        {"unknown-outcome", kInvalid},
        {"crash", kInvalid},
        {"abort-mid-picture", kInvalid},
        {"nothing", kInvalid},
        {"exit-1", kInvalid},
        {"bad-magic", kInvalid},
        {"other-version", kInvalid},
        {"unknown-kind", kInvalid},
        {"picture-cut-short", kInvalid},
        {"without-end-mark", kInvalid},
        {"trailing-byte", kInvalid},
        {"fourth-byte-set", kInvalid},
        {"beyond-pixel-limit", kInvalid},
        {"claims-4g-pixels", kInvalid},
        {"unprintable-message", kInvalid},
        {"over-long-message", kInvalid},
        {"hang", kTooLong, testLimits(10000, 300)},
        {"spin", kTooLong, testLimits(200, 20000)},
        {"keeps-running", kTooLong, testLimits(10000, 300)},
    };
    const std::size_t descriptors = openDescriptors();
    for (const Misbehaviour& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string mode = c.mode;
        const Bytes input(mode.begin(), mode.end());
        std::optional<engine::Bitmap> picture;
        std::string message;
        const test::AllocationReport parent = test::measureAllocations([&] {
            message = messageOf(
                [&] { picture = drawInHelper(MetafileKind::Enhanced, input, c.limits, TESSELLON_FAKE_HELPER); });
        });
        // Compares the whole text, so an empty expectation also demands that nothing was thrown.
        EXPECT_EQ(message, c.message);
        // Nothing the helper claims is allocated before it is checked.
        EXPECT_LT(parent.largest, 64u * 1024);
        if (c.message.empty()) {
            ASSERT_TRUE(picture);
            EXPECT_EQ(*picture, engine::Bitmap(2, 1, engine::clBlue));
        }
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    expectNoChildLeft();
}

TEST(MetafileHelper, PixelLimitIsTheHelpersToo) {
    const Bytes emf = test::emfRedRectangle();
    const Bytes wmf = test::wmfRedRectangle();
    MetafileLimits limits = defaultMetafileLimits();
    // Both readers are tried, with the limit set anew for each because the previous round leaves
    // it one lower. The limit itself is still allowed: 40 * 30 = 1200 pixels draw under a limit of
    // 1200 and are refused under 1199.
    for (const auto& [kind, file] : {std::pair{MetafileKind::Enhanced, emf}, std::pair{MetafileKind::Windows, wmf}}) {
        limits.maxPixels = test::kMetafileWidth * test::kMetafileHeight;
        EXPECT_EQ(drawInHelper(kind, file, limits, metafileHelperPath()).width(), test::kMetafileWidth);
        limits.maxPixels -= 1;
        EXPECT_EQ(messageOf([&] { drawInHelper(kind, file, limits, metafileHelperPath()); }), kInvalid);
    }
}

// Changes only the placeable header: the records still draw the small rectangle in their 40 x 30
// window. At 96 units per inch one unit is one pixel, so a side of 4096 asks for 4096 x 4096
// pixels.
Bytes wmfOfSide(int side) {
    Bytes wmf = test::wmfRedRectangle();
    test::patch16(wmf, test::kWmfPlaceableRightField, static_cast<std::uint32_t>(side));
    test::patch16(wmf, test::kWmfPlaceableRightField + 2, static_cast<std::uint32_t>(side));
    test::patch16(wmf, test::kWmfPlaceableInchField, 96);
    // Must follow the patches, because the checksum covers the box and the units per inch.
    test::fixPlaceableChecksum(wmf);
    return wmf;
}

TEST(MetafileHelper, AddressSpaceLimitEndsAGreedyDrawing) {
    if (TESSELLON_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    }
    // A picture at the pixel limit, 4096 x 4096: libwmf's picture and ours take 64 MB each, more
    // than 160 MB of address space leaves once the helper has started (under 100 MB).
    const Bytes small = wmfOfSide(40);
    const Bytes large = wmfOfSide(4096);
    MetafileLimits limits = defaultMetafileLimits();
    // Draws the large picture under the default memory limit first, which shows that its size
    // alone is no reason to refuse it.
    EXPECT_EQ(drawInHelper(MetafileKind::Windows, large, limits, metafileHelperPath()).width(), 4096);
    limits.memoryMegabytes = 160;
    // The small picture must still draw under 160 MB. Otherwise the failure below could mean only
    // that the helper had no room to start.
    EXPECT_EQ(drawInHelper(MetafileKind::Windows, small, limits, metafileHelperPath()).width(), 40);
    EXPECT_EQ(messageOf([&] { drawInHelper(MetafileKind::Windows, large, limits, metafileHelperPath()); }), kInvalid);
}

TEST(MetafileHelper, HelperThatCannotRunIsReported) {
    const Bytes emf = test::emfRedRectangle();
    test::TempFolder folder;
    test::writeAll(folder.path("not-a-program"), emf);
    // One path names nothing and the other a file that holds a metafile instead of a program. Both
    // must end in the same message, and neither may leave a child behind.
    for (const std::string& path : {folder.path("missing"), folder.path("not-a-program")}) {
        EXPECT_EQ(messageOf([&] { drawInHelper(MetafileKind::Enhanced, emf, defaultMetafileLimits(), path); }),
                  "Cannot start the metafile helper tessellon-metafile");
    }
    expectNoChildLeft();
}

TEST(MetafileHelper, FoundBesideTheProgramOrInItsLibexecFolder) {
    test::TempFolder prefix;
    const std::filesystem::path bin = prefix.path("bin");
    const std::filesystem::path libexec = prefix.path("libexec/tessellon");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(libexec);
    const auto install = [](const std::filesystem::path& to) {
        std::filesystem::copy_file(TESSELLON_FAKE_HELPER, to / "tessellon-metafile");
        return (to / "tessellon-metafile").string();
    };
    // Without either, this build's own helper.
    EXPECT_EQ(metafileHelperPathFrom(bin.string()), metafileHelperPath());
    EXPECT_EQ(metafileHelperPathFrom(bin.string()), TESSELLON_METAFILE_HELPER);
    // The libexec folder has to be filled first. A helper beside the program takes precedence, so
    // with both in place the libexec one could no longer be seen to be found.
    const std::string installed = install(libexec);
    // Resolves both paths before comparing them, so the path found may be spelled differently as
    // long as it leads to the same file.
    EXPECT_EQ(std::filesystem::canonical(metafileHelperPathFrom(bin.string())), std::filesystem::canonical(installed));
    const std::string beside = install(bin);
    EXPECT_EQ(metafileHelperPathFrom(bin.string()), beside);
}

TEST(MetafileHelper, SeveralThreadsDrawAtOnce) {
    std::vector<std::thread> threads;
    // Sized before the first thread starts and never resized, so each thread can write its own
    // element without a lock.
    std::vector<std::string> outcomes(4);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&outcomes, i] {
            const Bytes file = i % 2 == 0 ? test::emfRedRectangle() : test::wmfRedRectangle();
            outcomes[i] = messageOf([&] {
                const engine::Bitmap b = i % 2 == 0 ? decodeEmf(file) : decodeWmf(file);
                // (20, 15) is the middle of the rectangle from (10, 8) to (30, 22). A wrong colour
                // is thrown as an Error so that it travels through messageOf into the outcome, to
                // be compared after the threads are joined.
                if (b.pixel(20, 15) != engine::clRed) {
                    throw Error("wrong picture");
                }
            });
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(outcomes, std::vector<std::string>(4, ""));
    expectNoChildLeft();
}

} // namespace
} // namespace tessellon::platform
