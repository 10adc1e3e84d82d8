#include "engine/RunControl.h"

#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "engine/WidthDots.h"

#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

namespace tessellon::engine {

namespace {

// "Pattern Width: <w>, Pattern Height: <h>", without allocating.
void showPatternSize(RunHost& host, std::int32_t width, std::int32_t height) {
    // The labels take 15 and 18 characters and an int32_t at most 11 with its sign, so the longest
    // text is 55 characters. append checks no bound, so longer labels must keep that sum within
    // the array.
    char text[80];
    char* p = text;
    auto append = [&p](std::string_view s) {
        for (char c : s) {
            *p++ = c;
        }
    };
    append("Pattern Width: ");
    p = std::to_chars(p, p + 12, width).ptr;
    append(", Pattern Height: ");
    p = std::to_chars(p, p + 12, height).ptr;
    host.setStatusText(StatusBar::Main, 1, std::string_view(text, static_cast<std::size_t>(p - text)));
}

} // namespace

std::int32_t runPatternWidth(bool randomPattern, const GenerationSettings& settings, std::int32_t patternInPlaceWidth) {
    return randomPattern ? settings.truncatedReal(Box::PatternWidth) : patternInPlaceWidth;
}

std::int32_t runPatternWidth(RunHost& host, const GenerationSettings& settings) {
    const bool random = host.isChecked(Item::RndmPattern1);
    return runPatternWidth(random, settings, random ? 0 : host.patternSize().width);
}

RunControl::RunControl(RunHost& host, GenerationSettings& settings, Clock clock)
    : m_host(host), m_settings(settings), m_clock(std::move(clock)) {}

bool RunControl::go2Click() {
    if (!m_host.isEnabled(Item::Go2)) {
        return false;
    }
    // This run's frame state, if one was lent: taken, so that a run started at one of its yields
    // renders on its own.
    FrameState* const frame = std::exchange(m_frameState, nullptr);
    m_host.setStatusText(StatusBar::Main, 0, "0% Complete");
    m_host.setEnabled(Item::Stop1, true);
    m_host.setEnabled(Item::Go2, false);
    m_host.setEnabled(Item::Pause1, true);
    m_host.setEnabled(Item::SavePattern1, true);
    m_host.setEnabled(Item::RndmPattern1, true);
    m_host.setEnabled(Item::CurrentPattern1, true);
    m_host.setEnabled(Item::CopyPattern1, true);

    // A map in full depth takes its depths from its greys: the depth boxes do not apply to it, and
    // a box left holding no number must not stop it.
    const std::shared_ptr<const FullDepthMap> fullDepth = m_host.fullDepthMap();
    const DepthLookup depths(fullDepth ? DepthValues{} : m_settings.captureDepths());

    // The pattern width, fixed for the rest of the run whatever happens at its yields.
    const bool random = m_host.isChecked(Item::RndmPattern1);
    const std::int32_t patternWidth = runPatternWidth(random, m_settings, random ? 0 : m_host.patternSize().width);
    // Choices that the pattern width cannot show are refused before the run makes anything: before
    // the random pattern is cleared, or, with the pattern in place, once its size is shown.
    if (!random) {
        showPatternSize(m_host, patternWidth, m_host.patternSize().height);
    }
    if (fullDepth) {
        if (auto problem = fullDepthProblem(fullDepth->options, patternWidth)) {
            throw Error(*problem);
        }
    }
    if (random) {
        if (!generateRandomPattern(m_host, m_settings, patternWidth, m_clock)) {
            return false;
        }
        showPatternSize(m_host, patternWidth, m_host.patternSize().height);
    }

    // The frame of an animation begins, once its pattern is made.
    if (frame != nullptr) {
        frame->beginFrame({m_host.pictureSize(), random, random ? m_settings.buildPatternPalette() : PatternPalette{}});
    }

    // The frame's renderer, made for this run alone.
    std::unique_ptr<RowRenderer> rows;
    if (fullDepth) {
        // Runs of new classes continue a loaded pattern; random dots take a column a dot.
        rows = std::make_unique<FullDepthRows>(
            *fullDepth, patternWidth, frame, random ? RunColumns::Scattered : RunColumns::Continued);
    } else {
        rows = std::make_unique<StereogramRows>(m_host, depths, patternWidth, frame);
    }
    if (!runRowPass(m_host, m_settings, *rows, m_passOptions)) {
        return false;
    }
    // In full depth the dots mark the far plane's separation, whatever the settings' pattern width.
    const std::optional<std::int64_t> farSeparation =
        fullDepth ? std::optional(fullDepthFarSeparation(fullDepth->options, patternWidth)) : std::nullopt;
    if (m_host.isChecked(Item::GenerateWidthDots1) && !drawWidthDots(m_host, m_settings, farSeparation)) {
        return false;
    }

    if (frame != nullptr) {
        frame->endFrame();
    }
    m_host.setStatusText(StatusBar::Main, 0, "100% Complete");
    showIdle();
    return true;
}

void RunControl::showIdle() {
    // Go2 last: a new run may start only once the items of this one show idle.
    m_host.setEnabled(Item::Stop1, false);
    m_host.setEnabled(Item::Pause1, false);
    m_host.setVisible(Item::Pause1, true);
    m_host.setVisible(Item::Proceed1, false);
    m_host.setEnabled(Item::Go2, true);
}

void RunControl::stop1Click() {
    if (m_host.isEnabled(Item::Stop1)) {
        showIdle();
    }
}

void RunControl::pause1Click() {
    // Pausing hides Pause1 but leaves it enabled, so the visibility test is what makes a second
    // click do nothing.
    if (!m_host.isEnabled(Item::Pause1) || !m_host.isVisible(Item::Pause1)) {
        return;
    }
    m_host.setVisible(Item::Pause1, false);
    m_host.setVisible(Item::Proceed1, true);
}

void RunControl::proceed1Click() {
    if (!m_host.isEnabled(Item::Proceed1) || !m_host.isVisible(Item::Proceed1)) {
        return;
    }
    m_host.setVisible(Item::Proceed1, false);
    m_host.setVisible(Item::Pause1, true);
}

// Reads one check and writes both, so the pair ends up opposite even if it was equal before: with
// both checked, only CurrentPattern1 stays checked.
void RunControl::swapPatternMode() {
    const bool random = m_host.isChecked(Item::RndmPattern1);
    m_host.setChecked(Item::RndmPattern1, !random);
    m_host.setChecked(Item::CurrentPattern1, random);
}

void RunControl::rndmPattern1Click() {
    if (m_host.isEnabled(Item::RndmPattern1)) {
        swapPatternMode();
    }
}

void RunControl::currentPattern1Click() {
    if (m_host.isEnabled(Item::CurrentPattern1)) {
        swapPatternMode();
    }
}

void RunControl::generateWidthDots1Click() {
    m_host.setChecked(Item::GenerateWidthDots1, !m_host.isChecked(Item::GenerateWidthDots1));
}

} // namespace tessellon::engine
