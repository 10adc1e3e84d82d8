#include "engine/Animation.h"

#include "engine/BatchModel.h"
#include "engine/BitmapHost.h"
#include "engine/RunControl.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tessellon::engine;

namespace {

constexpr std::int32_t kW = 30; // the default pattern width

// A far plane with a near box whose left edge is at `left`.
GreyImage boxMap(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t size = 40) {
    GreyImage map;
    map.width = width;
    map.height = height;
    map.bits = 16;
    map.levels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (std::int32_t y = height / 4; y < height - height / 4; ++y) {
        for (std::int32_t x = std::max(left, 0); x < std::min(left + size, width); ++x) {
            map.levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                40000;
        }
    }
    return map;
}

// The same scene painted in the depth colours: white far (depth 0), red near (6).
Bitmap boxPicture(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t size = 40) {
    Bitmap picture(width, height, clWhite);
    for (std::int32_t y = height / 4; y < height - height / 4; ++y) {
        for (std::int32_t x = std::max(left, 0); x < std::min(left + size, width); ++x) {
            picture.row(y)[x] = clRed;
        }
    }
    return picture;
}

// A batch that is an animation, its frames rendered one after another as a batch renders them:
// each frame's run on a host of its own, lent the batch's state.
struct Animation {
    GenerationSettings settings;
    BatchModel batch;
    unsigned threads = 0;

    explicit Animation(AnimationOptions options, std::int64_t firstFrame = 0) {
        settings.presetDotChoices();
        batch.setAnimation(options);
        batch.startFrames(firstFrame);
    }

    Bitmap run(BitmapHost& host) {
        // The pattern's own seed changes from frame to frame, as the clock does in the window.
        RunControl control(host, settings, [this] { return 1000u + static_cast<std::uint32_t>(frames++); });
        control.setPassOptions({threads});
        control.setFrameState(batch.frameState());
        EXPECT_TRUE(control.go2Click());
        return std::move(host.picture());
    }
    Bitmap fullDepth(const GreyImage& map, int K) {
        BitmapHost host;
        auto full = std::make_shared<FullDepthMap>();
        full->grey = map;
        full->options.nearDepth = 10;
        full->options.oversample = K;
        host.picture() = Bitmap(map.width, map.height);
        host.setFullDepthMap(std::move(full));
        return run(host);
    }
    Bitmap painted(const Bitmap& picture) {
        BitmapHost host;
        host.picture() = picture;
        return run(host);
    }

    int frames = 0;
};

std::int64_t changedPixels(const Bitmap& a, const Bitmap& b) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < a.pixelCount(); ++i) {
        n += a.data()[i] != b.data()[i] ? 1 : 0;
    }
    return n;
}

// For each subpixel of row y of a map, the members of its class (FullDepthClasses::left), as a
// set of places (beyond the left edge, the place it continues from).
std::vector<std::set<std::int64_t>> classMembers(const GreyImage& map, std::int32_t y, int K) {
    FullDepthOptions options;
    options.nearDepth = 10;
    options.oversample = K;
    const FullDepthRenderer renderer(options, kW);
    const FullDepthClasses& c = renderer.classes(map, y);
    std::vector<std::int64_t> root(static_cast<std::size_t>(c.count));
    for (std::int64_t i = 0; i < c.count; ++i) {
        const std::int64_t l = c.left[i];
        root[static_cast<std::size_t>(i)] = l == i ? i : (l < 0 ? l : root[static_cast<std::size_t>(l)]);
    }
    std::map<std::int64_t, std::set<std::int64_t>> members;
    for (std::int64_t i = 0; i < c.count; ++i) {
        members[root[static_cast<std::size_t>(i)]].insert(i);
    }
    std::vector<std::set<std::int64_t>> out(static_cast<std::size_t>(c.count));
    for (std::int64_t i = 0; i < c.count; ++i) {
        out[static_cast<std::size_t>(i)] = members[root[static_cast<std::size_t>(i)]];
    }
    return out;
}

} // namespace

// Whatever the pass and the oversampling: frames of one map are identical, while fresh dots
// change about three pixels in four (four pattern colours).
TEST(Animation, AnUnchangedMapGivesIdenticalFrames) {
    for (const int K : {0, 1, 4}) { // 0: the sixteen-colour pass
        SCOPED_TRACE(K);
        auto frame = [&](Animation& a) {
            return K == 0 ? a.painted(boxPicture(200, 40, 80)) : a.fullDepth(boxMap(200, 40, 80), K);
        };
        Animation coherent({7, DotMode::Coherent});
        const Bitmap first = frame(coherent);
        for (int t = 1; t < 4; ++t) {
            EXPECT_EQ(changedPixels(frame(coherent), first), 0) << "frame " << t;
        }
        EXPECT_EQ(coherent.batch.animationState()->nextFrame(), 4);

        Animation fresh({7, DotMode::Fresh});
        const Bitmap a = frame(fresh);
        const Bitmap b = frame(fresh);
        EXPECT_GT(changedPixels(a, b), static_cast<std::int64_t>(a.pixelCount()) / 2);
    }
}

// At one subpixel a pixel a pixel whose class is the same set of pixels as in the frame before
// keeps its colour; most of the others do too.
TEST(Animation, AMovingObjectChangesOnlyThePixelsWhoseClassesChange) {
    const std::int32_t width = 240;
    const std::int32_t height = 8;
    Animation animation({11, DotMode::Coherent});
    GreyImage map = boxMap(width, height, 40);
    Bitmap pixels = animation.fullDepth(map, 1);
    std::int64_t moved = 0;
    std::int64_t classChanged = 0;
    for (int step = 1; step <= 12; ++step) {
        const GreyImage next = boxMap(width, height, 40 + 5 * step);
        const Bitmap nextPixels = animation.fullDepth(next, 1);
        for (std::int32_t y = 0; y < height; ++y) {
            const auto before = classMembers(map, y, 1);
            const auto after = classMembers(next, y, 1);
            for (std::int32_t x = 0; x < width; ++x) {
                if (before[static_cast<std::size_t>(x)] == after[static_cast<std::size_t>(x)]) {
                    ASSERT_EQ(nextPixels.pixel(x, y), pixels.pixel(x, y)) << "step " << step << ", " << x << ", " << y;
                } else {
                    ++classChanged;
                }
                moved += nextPixels.pixel(x, y) != pixels.pixel(x, y) ? 1 : 0;
            }
        }
        map = next;
        pixels = nextPixels;
    }
    EXPECT_GT(classChanged, 0);
    EXPECT_LT(moved, classChanged / 2);
}

// The same seed gives the same frames, on one thread or on every core; another seed others.
TEST(Animation, TheSameSeedGivesTheSameFramesWhateverTheThreads) {
    auto frames = [](std::uint32_t seed, unsigned threads, int K) {
        Animation animation({seed, DotMode::Coherent});
        animation.threads = threads;
        std::vector<Bitmap> out;
        for (int t = 0; t < 4; ++t) {
            out.push_back(K == 0 ? animation.painted(boxPicture(400, 140, 50 + 7 * t))
                                 : animation.fullDepth(boxMap(400, 140, 50 + 7 * t), K));
        }
        return out;
    };
    for (const int K : {0, 4}) {
        SCOPED_TRACE(K);
        const std::vector<Bitmap> one = frames(42, 1, K);
        const std::vector<Bitmap> many = frames(42, 0, K);
        const std::vector<Bitmap> other = frames(43, 0, K);
        for (std::size_t t = 0; t < one.size(); ++t) {
            EXPECT_EQ(changedPixels(one[t], many[t]), 0) << "frame " << t;
            EXPECT_GT(changedPixels(one[t], other[t]), 0) << "frame " << t;
        }
    }
}

// With segments, a shard that starts rendering at warmUpStart of its first frame gives exactly the
// frames of the whole run, wherever it starts (at a segment's beginning, inside the frames where
// two segments overlap, anywhere else).
TEST(Animation, ShardsGiveTheFramesOfTheWholeRun) {
    const AnimationOptions options{5, DotMode::Coherent, 10, 4};
    ASSERT_EQ(animationProblem(options), std::nullopt);
    const int frames = 34;
    auto mapAt = [](int t) { return boxMap(160, 30, 20 + 3 * t); };
    std::vector<Bitmap> whole;
    {
        Animation animation(options);
        for (int t = 0; t < frames; ++t) {
            whole.push_back(animation.fullDepth(mapAt(t), 4));
        }
    }
    for (const int first : {0, 6, 8, 10, 17, 20, 27}) {
        SCOPED_TRACE(first);
        const std::int64_t from = warmUpStart(options, first);
        EXPECT_LE(from, first);
        Animation shard(options, from);
        for (int t = static_cast<int>(from); t < frames; ++t) {
            const Bitmap frame = shard.fullDepth(mapAt(t), 4);
            if (t >= first) {
                ASSERT_EQ(changedPixels(frame, whole[static_cast<std::size_t>(t)]), 0) << "frame " << t;
            }
        }
    }
    // A shard started anywhere else differs (the dots of the frames before are missing).
    Animation late(options, 12);
    for (int t = 12; t < 14; ++t) {
        late.fullDepth(mapAt(t), 4);
    }
    EXPECT_GT(changedPixels(late.fullDepth(mapAt(14), 4), whole[14]), 0);

    EXPECT_EQ(warmUpStart(options, 0), 0);
    EXPECT_EQ(warmUpStart(options, 9), 0);
    EXPECT_EQ(warmUpStart(options, 10), 6);
    EXPECT_EQ(warmUpStart(options, 25), 16);
    EXPECT_EQ(warmUpStart({5, DotMode::Coherent, 0, 4}, 25), 0);
    EXPECT_EQ(animationProblem({5, DotMode::Coherent, 7, 4}),
              std::string("A segment (7 frames) must be at least 8 frames, twice its overlap"));
}

// A row whose map row is the last frame's is taken from the last frame (AnimationState::sameRow)
// rather than rendered again: the frames are exactly those of every row rendered and coloured
// anew, frame after frame, with label matching, while two segments overlap, and when the
// renderer's choices change between frames.
TEST(Animation, RowsTakenFromTheLastFrameAreThoseRenderedAnew) {
    const std::int32_t width = 150;
    const std::int32_t height = 24;
    struct Case {
        const char* name;
        AnimationOptions options;
        int K;
    };
    const Case cases[] = {
        {"K = 1", {3, DotMode::Coherent}, 1},
        {"K = 4", {3, DotMode::Coherent}, 4},
        {"segments", {3, DotMode::Coherent, 6, 3}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animation animation(c.options);
        AnimationState reference(c.options);
        GenerationSettings settings;
        settings.presetDotChoices();
        std::vector<TColor> row(static_cast<std::size_t>(width));
        for (int t = 0; t < 14; ++t) {
            // The box moves in rows 6 .. 17 only; the near depth changes once.
            const GreyImage map = boxMap(width, height, 30 + 4 * (t % 5));
            const std::int32_t near = t < 9 ? 10 : 12;
            FullDepthOptions options;
            options.nearDepth = near;
            options.oversample = c.K;
            BitmapHost host;
            auto full = std::make_shared<FullDepthMap>();
            full->grey = map;
            full->options = options;
            host.picture() = Bitmap(width, height);
            host.setFullDepthMap(std::move(full));
            const Bitmap frame = animation.run(host);

            reference.beginFrame({{width, height}, true, settings.buildPatternPalette()});
            AnimationColouring colouring(reference);
            const FullDepthRenderer renderer(options, kW);
            for (std::int32_t y = 0; y < height; ++y) {
                renderer.renderRow(
                    map.levels.data() + static_cast<std::size_t>(y) * width, 16, width, y, colouring, row.data());
                for (std::int32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(frame.pixel(x, y), row[static_cast<std::size_t>(x)])
                        << "frame " << t << ", " << x << ", " << y;
                }
            }
            reference.endFrame();
        }
    }
}
