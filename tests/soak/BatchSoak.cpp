// A batch of small depth pictures rendered by tessellon-render, stopped again and again at random
// moments (an interrupt, a termination request or a kill) and started again over the same outputs,
// which it skips once written, until nine tenths are written; then it runs to the end. At every
// stop the output folder may hold only complete stereograms, each keeping the relation with its
// depth picture; at the end it holds all of them.
//
// SOAK_FILES (default 1000) and SOAK_SEED steer it.

#include "SoakSupport.h"

#include "engine/OutputNames.h"
#include "engine/RenderPass.h"
#include "platform/io/Picture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::soak {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t startRender(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

TEST(BatchSoak, StoppedAtRandomMomentsLeavesOnlyCompleteStereograms) {
    const int count = fromEnvironment("SOAK_FILES", 1000);
    std::mt19937_64 random(seed() ^ 0x9E3779B97F4A7C15ull);
    QTemporaryDir dir;
    const fs::path in = fs::path(dir.path().toStdString()) / "in";
    const fs::path out = fs::path(dir.path().toStdString()) / "out";
    fs::create_directories(in);
    fs::create_directories(out);

    std::vector<engine::Bitmap> depths;
    std::vector<std::string> args = {TESSELLON_RENDER};
    for (int i = 0; i < count; ++i) {
        const auto w = static_cast<std::int32_t>(8 + random() % 120);
        const auto h = static_cast<std::int32_t>(4 + random() % 60);
        depths.push_back(randomDepthPicture(random, w, h));
        const std::string path = (in / ("depth" + std::to_string(i) + ".bmp")).string();
        platform::Picture::fromBitmap(depths.back()).save(path);
        args.push_back(path);
    }
    // A loaded pattern, so the relation can be checked exactly; shorter than most pictures, tiled.
    const engine::Bitmap pattern = randomPattern(random, 31, 17);
    const std::string patternPath = (fs::path(dir.path().toStdString()) / "pattern.bmp").string();
    platform::Picture::fromBitmap(pattern).save(patternPath);
    for (const char* a : {"--prefix", "--pattern", "--quiet"}) {
        args.emplace_back(a);
        if (std::string(a) == "--prefix") {
            args.push_back((out / "img").string());
        } else if (std::string(a) == "--pattern") {
            args.push_back(patternPath);
        }
    }
    const engine::DepthLookup lookup(engine::GenerationSettings().captureDepths());

    std::set<std::string> expected;
    for (int i = 0; i < count; ++i) {
        expected.insert(engine::batchOutputName("img", i, count));
    }
    std::set<std::string> checked;
    int rounds = 0;
    int interrupted = 0;
    std::size_t writtenBeforeTheLastRound = 0;
    const auto start = Clock::now();
    while (checked.size() < expected.size() && !::testing::Test::HasFailure()) {
        ++rounds;
        const pid_t pid = startRender(args);
        ASSERT_GT(pid, 0);
        writtenBeforeTheLastRound = checked.size();
        // Stopped at a random moment until nine tenths are written; then it may finish. Within a
        // fifth of a second of the start: a whole round of small pictures takes about a second, so
        // each round writes a few dozen pictures at most and the batch is stopped dozens of times,
        // in the start-up, the middle of a picture or between two.
        if (checked.size() < expected.size() * 9 / 10 && rounds <= 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
            const int stops[] = {SIGINT, SIGTERM, SIGKILL};
            if (::kill(pid, stops[random() % 3]) == 0) {
                ++interrupted;
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << rounds;
        }
        for (const fs::directory_entry& e : fs::directory_iterator(out)) {
            const std::string name = e.path().filename().string();
            ASSERT_EQ(expected.count(name), 1u) << "a file that is not a finished output: " << name;
            if (checked.count(name) != 0) {
                continue;
            }
            const int index = std::stoi(name.substr(3));
            const platform::Picture p = platform::Picture::load(e.path().string());
            ASSERT_NE(p.bitmapIfAny(), nullptr) << name;
            EXPECT_EQ(relationBroken(*p.bitmapIfAny(), depths[index], pattern, true, lookup, pattern.width()), "")
                << name;
            checked.insert(name);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "batch soak: " << count << " pictures in " << rounds << " rounds (" << interrupted
              << " stopped at random moments, " << writtenBeforeTheLastRound
              << " pictures written in the rounds before the last) in " << seconds << " s; " << checked.size()
              << " stereograms complete and checked, no other file left\n";
    EXPECT_EQ(checked, expected);
}

} // namespace
} // namespace tessellon::soak
