#include "engine/RunControl.h"

#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "engine/WidthDots.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace tessellon::engine {

namespace {

// "Pattern Width: <w>, Pattern Height: <h>", without allocating.
void showPatternSize(RunHost& host, std::int32_t width, std::int32_t height) {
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

RunControl::RunControl(RunHost& host, GenerationSettings& settings, Clock clock)
    : m_host(host), m_settings(settings), m_clock(std::move(clock)) {}

bool RunControl::go2Click() {
    if (!m_host.isEnabled(Item::Go2)) {
        return false;
    }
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

    std::int32_t patternWidth = 0;
    if (m_host.isChecked(Item::RndmPattern1)) {
        if (fullDepth) {
            // Choices that the pattern width cannot show are refused before the pattern is cleared.
            if (auto problem = fullDepthProblem(fullDepth->options, m_settings.truncatedReal(Box::PatternWidth))) {
                throw Error(*problem);
            }
        }
        const auto width = generateRandomPattern(m_host, m_settings, m_clock);
        if (!width) {
            return false;
        }
        patternWidth = *width;
    } else {
        patternWidth = m_host.patternSize().width;
    }

    showPatternSize(m_host, patternWidth, m_host.patternSize().height);

    const bool rendered = fullDepth ? renderFullDepth(m_host, m_settings, *fullDepth, patternWidth, m_passOptions)
                                    : renderStereogram(m_host, m_settings, depths, patternWidth, m_passOptions);
    if (!rendered) {
        return false;
    }
    // In full depth the dots mark the far plane's separation, whatever the settings' pattern width.
    const std::optional<std::int64_t> farSeparation =
        fullDepth ? std::optional(fullDepthFarSeparation(fullDepth->options, patternWidth)) : std::nullopt;
    if (m_host.isChecked(Item::GenerateWidthDots1) && !drawWidthDots(m_host, m_settings, farSeparation)) {
        return false;
    }

    m_host.setStatusText(StatusBar::Main, 0, "100% Complete");
    m_host.setEnabled(Item::Stop1, false);
    m_host.setEnabled(Item::Pause1, false);
    m_host.setVisible(Item::Pause1, true);
    m_host.setVisible(Item::Proceed1, false);
    m_host.setEnabled(Item::Go2, true);
    return true;
}

void RunControl::stop1Click() {
    if (!m_host.isEnabled(Item::Stop1)) {
        return;
    }
    m_host.setEnabled(Item::Stop1, false);
    m_host.setEnabled(Item::Go2, true);
    m_host.setEnabled(Item::Pause1, false);
    m_host.setVisible(Item::Pause1, true);
    m_host.setVisible(Item::Proceed1, false);
}

void RunControl::pause1Click() {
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
