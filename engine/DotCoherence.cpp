#include "engine/DotCoherence.h"

#include "engine/Bitmap.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tessellon::engine {

namespace {

// Rounds of offers: a label refused by its best group tries the next. Measured on the sequences of
// bench/animation: one round leaves 1 to 6 % more flicker than two, and four give what eight do.
constexpr int kMatchRounds = 4;

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The working arrays of one thread, kept between rows.
struct Scratch {
    std::vector<std::int32_t> rightmost;  // per class
    std::vector<std::int32_t> classGroup; // per subpixel: the dot group of its class
    std::vector<TColor> classGroupColour; // per dot group
    std::vector<std::int32_t> groupLabel; // per group: the old label it keeps, -1 none, -2 not a group
    std::vector<std::int32_t> groupFirst; // per group: the first old label found in it
    std::vector<char> groupMixed;         // per group: another label found in it too
    std::vector<std::int32_t> labelCount; // per old label: its subpixels
    std::vector<std::int32_t> labelGroup; // per old label: the first group it reaches
    std::vector<char> labelMixed;         // per old label: it reaches another group too
    std::vector<std::int32_t> newLabel;   // per group: its label in the new numbering
    // Offers: each old label's groups, most subpixels first.
    std::vector<std::int32_t> labelStart; // per old label + 1: where its runs start in byLabel
    std::vector<std::int32_t> byLabel;    // runs ordered by old label
    std::vector<std::int32_t> labelRuns;  // per old label: its runs
    std::vector<std::int32_t> runGroup;   // per run of subpixels of one old label and one group
    std::vector<std::int32_t> runLabel;
    std::vector<std::int32_t> runLength;
    std::vector<std::int32_t> tally; // per group, while one label is counted
    std::vector<std::int32_t> touched;
    std::vector<std::pair<std::int32_t, std::int32_t>> offers; // (group, subpixels) per label, in order
    std::vector<std::int32_t> offerStart;                      // per old label + 1
    std::vector<std::int32_t> nextOffer;                       // per old label
    std::vector<std::int32_t> bestLabel;                       // per group, in a round
    std::vector<std::int32_t> bestCount;
    std::vector<std::int32_t> oldToNew; // per old label
    std::vector<char> placed;           // per old label: it has its group
    std::vector<TColor> labelColour;    // per new label, then the row's old ones
    std::vector<std::uint64_t> labelKey;

    static Scratch& ofThisThread() {
        thread_local Scratch s;
        return s;
    }
};

template <typename T> void fitTo(std::vector<T>& v, std::size_t n, T fill) {
    v.assign(n, fill);
}

} // namespace

DotColours::DotColours(std::vector<TColor> colours) : m_colours(std::move(colours)) {
    if (m_colours.empty()) {
        throw std::invalid_argument("DotColours needs at least one colour");
    }
    for (TColor& c : m_colours) {
        c = Bitmap::stored(c);
    }
}

TColor DotColours::draw(std::uint64_t key) const {
    const std::uint64_t h = mix(key);
    return m_colours[static_cast<std::size_t>((h >> 11) % m_colours.size())];
}

void classesFromLinks(std::span<const std::int32_t> links, std::span<std::int32_t> classes) {
    // Links lead left, so a class is known once its link's is.
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::int32_t to = links[i];
        classes[i] = (to < 0 || static_cast<std::size_t>(to) >= i) ? static_cast<std::int32_t>(i)
                                                                   : classes[static_cast<std::size_t>(to)];
    }
}

void dotGroups(std::span<const std::int32_t> classOf, int K, std::span<std::int32_t> groupOf) {
    const std::size_t n = classOf.size();
    if (K < 1 || n % static_cast<std::size_t>(K) != 0) {
        throw std::invalid_argument("dotGroups: a row of whole pixels");
    }
    std::vector<std::int32_t>& rightmost = Scratch::ofThisThread().rightmost;
    rightmost.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t c = classOf[i];
        if (c < 0 || static_cast<std::size_t>(c) >= n) {
            throw std::invalid_argument("dotGroups: a class out of range");
        }
        rightmost[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        groupOf[i] = rightmost[static_cast<std::size_t>(classOf[i])] / K;
    }
}

RowDots::RowDots(std::uint64_t seed, std::int64_t row) : m_key(mix(mix(seed) ^ static_cast<std::uint64_t>(row))) {}

void RowDots::colour(std::span<const std::int32_t> classOf,
                     int K,
                     DotMode mode,
                     const DotColours& colours,
                     std::span<TColor> colourOfClass) {
    const std::size_t n = classOf.size();
    Scratch& s = Scratch::ofThisThread();
    s.classGroup.resize(n);
    dotGroups(classOf, K, s.classGroup);
    const std::size_t width = n / static_cast<std::size_t>(K);
    s.classGroupColour.resize(width);
    colourGroups(s.classGroup, static_cast<std::int32_t>(width), mode, colours, s.classGroupColour);
    for (std::size_t i = 0; i < n; ++i) {
        colourOfClass[static_cast<std::size_t>(classOf[i])] =
            s.classGroupColour[static_cast<std::size_t>(s.classGroup[i])];
    }
}

void RowDots::colourGroups(std::span<const std::int32_t> groupOf,
                           std::int32_t groups,
                           DotMode mode,
                           const DotColours& colours,
                           std::span<TColor> colourOfGroup,
                           std::span<std::uint64_t> keyOfGroup) {
    const std::size_t n = groupOf.size();
    const auto width = static_cast<std::size_t>(std::max(groups, 0));
    Scratch& s = Scratch::ofThisThread();
    const std::span<const std::int32_t> group = groupOf;
    auto outOfRange = [groups](std::int32_t g) { return g < 0 || g >= groups; };

    constexpr std::int32_t kNoGroup = -2;
    constexpr std::int32_t kNoLabel = -1;
    fitTo(s.groupLabel, width, kNoGroup);

    const bool carried = mode == DotMode::Coherent && m_label.size() == n && !m_labelColour.empty();
    const std::size_t oldLabels = carried ? m_labelColour.size() : 0;
    if (!carried) {
        std::int32_t* groupLabel = s.groupLabel.data();
        for (std::size_t i = 0; i < n; ++i) {
            if (outOfRange(group[i])) {
                throw std::invalid_argument("RowDots: a group out of range");
            }
            groupLabel[group[i]] = kNoLabel;
        }
    } else {
        // One pass: each old label's subpixels, its first group and whether it reaches another;
        // each group's first label and whether another reaches it.
        fitTo(s.labelCount, oldLabels, 0);
        fitTo(s.labelRuns, oldLabels, 0);
        s.runGroup.resize(n);
        s.runLabel.resize(n);
        s.runLength.resize(n);
        std::int32_t* labelRuns = s.labelRuns.data();
        std::int32_t* runGroup = s.runGroup.data();
        std::int32_t* runLabel = s.runLabel.data();
        std::int32_t* runLength = s.runLength.data();
        std::size_t runs = 0;
        fitTo(s.labelGroup, oldLabels, kNoLabel);
        fitTo(s.labelMixed, oldLabels, char{0});
        fitTo(s.groupFirst, width, kNoLabel);
        fitTo(s.groupMixed, width, char{0});
        // Raw pointers: the compiler cannot tell the vectors' own fields from the counts they hold.
        std::int32_t* labelCount = s.labelCount.data();
        std::int32_t* labelGroup = s.labelGroup.data();
        char* labelMixed = s.labelMixed.data();
        std::int32_t* groupFirst = s.groupFirst.data();
        char* groupMixed = s.groupMixed.data();
        const std::int32_t* label = m_label.data();
        const std::int32_t* groupAt = group.data();
        // Runs of subpixels that share their old label and their group (a dot's subpixels mostly)
        // are counted at once.
        for (std::size_t i = 0; i < n;) {
            const std::int32_t g = groupAt[i];
            const std::int32_t l = label[i];
            std::size_t j = i + 1;
            while (j < n && groupAt[j] == g && label[j] == l) {
                ++j;
            }
            if (outOfRange(g)) {
                throw std::invalid_argument("RowDots: a group out of range");
            }
            labelCount[l] += static_cast<std::int32_t>(j - i);
            ++labelRuns[l];
            runGroup[runs] = g;
            runLabel[runs] = l;
            runLength[runs] = static_cast<std::int32_t>(j - i);
            ++runs;
            if (labelGroup[l] != g) {
                if (labelGroup[l] == kNoLabel) {
                    labelGroup[l] = g;
                } else {
                    labelMixed[l] = 1;
                }
            }
            if (groupFirst[g] != l) {
                if (groupFirst[g] == kNoLabel) {
                    groupFirst[g] = l;
                } else {
                    groupMixed[g] = 1;
                }
            }
            i = j;
        }
        for (std::size_t g = 0; g < width; ++g) {
            if (s.groupFirst[g] != kNoLabel) {
                s.groupLabel[g] = kNoLabel;
            }
        }
        // A label whose subpixels all went to one group that holds nothing else keeps it: the offers
        // below would give it that group in their first round, whatever the others do.
        std::vector<char>& placed = s.placed;
        placed.assign(oldLabels, 0);
        bool rest = false;
        for (std::size_t l = 0; l < oldLabels; ++l) {
            const auto g = static_cast<std::size_t>(s.labelGroup[l]);
            if (s.labelMixed[l] == 0 && s.groupMixed[g] == 0) {
                s.groupLabel[g] = static_cast<std::int32_t>(l);
                placed[l] = 1;
            } else {
                rest = true;
            }
        }
        if (rest) {
            // The runs of each label that reaches several groups, by a counting sort.
            fitTo(s.labelStart, oldLabels + 1, 0);
            for (std::size_t l = 0; l < oldLabels; ++l) {
                s.labelStart[l + 1] = s.labelStart[l] + (s.labelMixed[l] != 0 ? labelRuns[l] : 0);
            }
            s.byLabel.resize(static_cast<std::size_t>(s.labelStart[oldLabels]));
            s.nextOffer.assign(s.labelStart.begin(), s.labelStart.end() - 1);
            std::int32_t* byLabel = s.byLabel.data();
            std::int32_t* nextOffer = s.nextOffer.data();
            for (std::size_t r = 0; r < runs; ++r) {
                const std::int32_t l = runLabel[r];
                if (labelMixed[l] != 0) {
                    byLabel[nextOffer[l]++] = static_cast<std::int32_t>(r);
                }
            }
            // Each label's groups with the subpixels it has in them, most first, ties leftmost.
            fitTo(s.tally, width, 0);
            s.offers.clear();
            s.offerStart.assign(oldLabels + 1, 0);
            for (std::size_t l = 0; l < oldLabels; ++l) {
                const std::size_t first = s.offers.size();
                if (placed[l] != 0) {
                    // no offers
                } else if (s.labelMixed[l] == 0) {
                    s.offers.emplace_back(s.labelGroup[l], s.labelCount[l]);
                } else {
                    s.touched.clear();
                    std::int32_t* tally = s.tally.data();
                    for (std::int32_t k = s.labelStart[l]; k < s.labelStart[l + 1]; ++k) {
                        const std::int32_t g = runGroup[byLabel[k]];
                        if (tally[g] == 0) {
                            s.touched.push_back(g);
                        }
                        tally[g] += runLength[byLabel[k]];
                    }
                    for (const std::int32_t g : s.touched) {
                        s.offers.emplace_back(g, s.tally[static_cast<std::size_t>(g)]);
                        s.tally[static_cast<std::size_t>(g)] = 0;
                    }
                    std::sort(s.offers.begin() + static_cast<std::ptrdiff_t>(first),
                              s.offers.end(),
                              [](const auto& a, const auto& b) {
                                  return a.second != b.second ? a.second > b.second : a.first < b.first;
                              });
                }
                s.offerStart[l + 1] = static_cast<std::int32_t>(s.offers.size());
            }
            // Rounds of offers: each label without a group offers itself to the best group still
            // free; each group keeps the offer that brings most subpixels, ties the lowest label.
            s.nextOffer.assign(s.offerStart.begin(), s.offerStart.end() - 1);
            fitTo(s.bestLabel, width, kNoLabel);
            fitTo(s.bestCount, width, 0);
            for (int round = 0; round < kMatchRounds; ++round) {
                s.touched.clear();
                for (std::size_t l = 0; l < oldLabels; ++l) {
                    if (placed[l]) {
                        continue;
                    }
                    std::int32_t& next = s.nextOffer[l];
                    while (next < s.offerStart[l + 1] &&
                           s.groupLabel[static_cast<std::size_t>(s.offers[static_cast<std::size_t>(next)].first)] !=
                               kNoLabel) {
                        ++next;
                    }
                    if (next == s.offerStart[l + 1]) {
                        continue;
                    }
                    const auto [g, count] = s.offers[static_cast<std::size_t>(next)];
                    const auto gi = static_cast<std::size_t>(g);
                    if (s.bestLabel[gi] == kNoLabel) {
                        s.touched.push_back(g);
                    }
                    if (s.bestLabel[gi] == kNoLabel || count > s.bestCount[gi]) {
                        s.bestLabel[gi] = static_cast<std::int32_t>(l);
                        s.bestCount[gi] = count;
                    }
                }
                if (s.touched.empty()) {
                    break;
                }
                for (const std::int32_t g : s.touched) {
                    const auto gi = static_cast<std::size_t>(g);
                    s.groupLabel[gi] = s.bestLabel[gi];
                    placed[static_cast<std::size_t>(s.bestLabel[gi])] = 1;
                    s.bestLabel[gi] = kNoLabel;
                    s.bestCount[gi] = 0;
                }
            }
        }
    }

    // The new numbering: the labels kept, oldest first, then the new ones from left to right.
    s.oldToNew.assign(oldLabels, kNoLabel);
    for (std::size_t g = 0; g < width; ++g) {
        if (s.groupLabel[g] >= 0) {
            s.oldToNew[static_cast<std::size_t>(s.groupLabel[g])] = 0;
        }
    }
    // Filled in the thread's spare arrays, which then take the row's old ones: no allocation once
    // the arrays have grown to the rows' size.
    std::vector<TColor>& labelColour = s.labelColour;
    std::vector<std::uint64_t>& labelKey = s.labelKey;
    labelColour.clear();
    labelKey.clear();
    labelColour.reserve(width);
    labelKey.reserve(width);
    for (std::size_t l = 0; l < oldLabels; ++l) {
        if (s.oldToNew[l] == 0) {
            s.oldToNew[l] = static_cast<std::int32_t>(labelColour.size());
            labelColour.push_back(m_labelColour[l]);
            labelKey.push_back(m_labelKey[l]);
        }
    }
    s.newLabel.resize(width);
    for (std::size_t g = 0; g < width; ++g) {
        const std::int32_t old = s.groupLabel[g];
        if (old == kNoGroup) {
            continue;
        }
        if (old >= 0) {
            s.newLabel[g] = s.oldToNew[static_cast<std::size_t>(old)];
        } else {
            s.newLabel[g] = static_cast<std::int32_t>(labelColour.size());
            const std::uint64_t key = m_key ^ mix(m_births++);
            labelColour.push_back(colours.draw(key));
            labelKey.push_back(key);
        }
        const auto label = static_cast<std::size_t>(s.newLabel[g]);
        colourOfGroup[g] = labelColour[label];
        if (!keyOfGroup.empty()) {
            keyOfGroup[g] = labelKey[label];
        }
    }

    m_label.resize(n);
    std::int32_t* label = m_label.data();
    const std::int32_t* newLabel = s.newLabel.data();
    const std::int32_t* groupAt = group.data();
    for (std::size_t i = 0; i < n; ++i) {
        label[i] = newLabel[groupAt[i]];
    }
    std::swap(m_labelColour, labelColour);
    std::swap(m_labelKey, labelKey);
}

AnimationDots::AnimationDots(std::uint64_t seed, DotMode mode, DotColours colours)
    : m_seed(seed), m_mode(mode), m_colours(std::move(colours)) {}

void AnimationDots::ensureRows(std::int64_t height) {
    while (static_cast<std::int64_t>(m_rows.size()) < height) {
        m_rows.emplace_back(m_seed, static_cast<std::int64_t>(m_rows.size()));
    }
}

RowDots& AnimationDots::row(std::int64_t y) {
    ensureRows(y + 1);
    return m_rows[static_cast<std::size_t>(y)];
}

void composeRow(std::span<const std::int32_t> classOf, std::span<const TColor> colourOfClass, int K, TColor* out) {
    const std::size_t width = classOf.size() / static_cast<std::size_t>(K);
    if (K == 1) {
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = colourOfClass[static_cast<std::size_t>(classOf[x])];
        }
        return;
    }
    const auto n = static_cast<std::uint32_t>(K);
    const std::uint32_t half = n / 2;
    for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t b = 0;
        for (std::size_t k = 0; k < static_cast<std::size_t>(K); ++k) {
            const TColor c = colourOfClass[static_cast<std::size_t>(classOf[x * static_cast<std::size_t>(K) + k])];
            r += c & 0xFFu;
            g += (c >> 8) & 0xFFu;
            b += (c >> 16) & 0xFFu;
        }
        out[x] = ((r + half) / n) | (((g + half) / n) << 8) | (((b + half) / n) << 16);
    }
}

} // namespace tessellon::engine
