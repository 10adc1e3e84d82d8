#include "cli/Render.h"

#include "cli/Animate.h"
#include "cli/Pipeline.h"
#include "cli/ProgressBar.h"
#include "cli/Reveal.h"
#include "engine/BatchModel.h"
#include "engine/BitmapHost.h"
#include "engine/Error.h"
#include "engine/RowThreads.h"
#include "engine/RunControl.h"
#include "engine/SettingsModel.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/Picture.h"
#include "state/SettingsFile.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tessellon::cli {

using engine::Box;
using engine::Choice;
using engine::Flag;

namespace {

constexpr std::string_view kProgramName = "tessellon-render";

engine::Bitmap loadBitmap(const std::string& path) {
    platform::Picture picture = platform::Picture::load(path);
    return std::move(picture.bitmap()); // throws for the kinds without pixel access, as Go does
}

// Loads --settings into `settings`; returns the failure text, if any.
std::optional<std::string>
loadSettings(const std::string& path, engine::GenerationSettings& settings, std::ostream& err, bool quiet) {
    engine::SettingsModel model(settings);
    const auto result = state::LoadSettingsFile(path, model);
    using Status = state::SettingsLoadResult::Status;
    switch (result.status) {
    case Status::CannotOpen:
        return "Cannot open file " + path;
    case Status::NoWord:
        return "holds no settings";
    case Status::HeaderRejected:
        return "its header is not one this version reads; nothing was applied";
    case Status::Applied:
        break;
    }
    // Any file whose first word sorts before the header is read; a picture or other file that
    // gives no value at all is no settings file, whatever its first word.
    if (result.valuesRead == 0) {
        return "not a settings file: no value could be read from it";
    }
    if (result.valuesRead < 58 && !quiet) {
        err << kProgramName << ": " << path << ": note: " << result.valuesRead
            << " of 58 values read; the rest keep their defaults\n";
    }
    return std::nullopt;
}

// Renders the job with its picture held whole and writes the stereogram. Throws what the steps
// throw.
Rendered renderWhole(const RenderJob& job, const RenderSetup& setup, const std::function<void(int)>& progress) {
    engine::BitmapHost host;
    bool colourMap = false;
    if (setup.fullDepth) {
        auto map = std::make_shared<engine::FullDepthMap>();
        map->grey = platform::loadGreyLevels(job.input);
        map->options = *setup.fullDepth;
        colourMap = map->grey.colour;
        host.picture() = engine::Bitmap::forOverwrite(map->grey.width, map->grey.height);
        host.setFullDepthMap(std::move(map));
    } else if (setup.greyDepth) {
        host.picture() = engine::quantiseGrey(platform::loadGreyLevels(job.input), *setup.greyDepth);
    } else {
        host.picture() = loadBitmap(job.input);
    }
    runJob(host, setup, progress, setup.passThreads);

    platform::Picture::fromBitmap(std::move(host.picture())).save(job.output, setup.save);
    return {std::move(host.pattern()), colourMap};
}

// Why the pattern of a run with this setup cannot be saved, if it cannot: a random pattern is as
// wide as the pattern width, and one of no width gives no picture to save.
std::optional<std::string> patternSaveProblem(const RenderSetup& setup) {
    const std::optional<std::int32_t> width = patternWidthOf(setup);
    if (!width || *width > 0) {
        return std::nullopt;
    }
    std::string message = "Cannot save an empty picture: the pattern width is ";
    message.append(std::to_string(*width));
    return message;
}

} // namespace

void runJob(engine::BitmapHost& host,
            const RenderSetup& setup,
            const std::function<void(int)>& progress,
            unsigned threads,
            engine::FrameState* frame) {
    if (setup.pattern) {
        host.pattern() = *setup.pattern;
    }
    host.setChecked(engine::Item::RndmPattern1, setup.pattern == nullptr);
    host.setChecked(engine::Item::CurrentPattern1, setup.pattern != nullptr);
    host.setChecked(engine::Item::TilePattern1, setup.tile);
    host.setChecked(engine::Item::GenerateWidthDots1, setup.widthDots);
    if (progress) {
        host.setProgressListener(progress);
    }

    engine::GenerationSettings settings;
    copySettings(*setup.settings, settings);
    engine::Clock clock = engine::systemClockSeconds;
    if (setup.seed) {
        clock = [seed = *setup.seed] { return seed; };
    }
    engine::RunControl run(host, settings, clock);
    run.setPassOptions({threads});
    run.setFrameState(frame);
    run.go2Click(); // never stopped: nothing happens at a yield
}

std::optional<std::int32_t> patternWidthOf(const RenderSetup& setup) {
    try {
        return engine::runPatternWidth(
            setup.pattern == nullptr, *setup.settings, setup.pattern != nullptr ? setup.pattern->width() : 0);
    } catch (const Error&) {
        return std::nullopt;
    }
}

void copySettings(const engine::GenerationSettings& from, engine::GenerationSettings& to) {
    to.setDecimalSeparator(from.decimalSeparator());
    for (int b = 0; b < engine::kBoxCount; ++b) {
        to.setText(static_cast<Box>(b), from.text(static_cast<Box>(b)));
    }
    for (int f = 0; f < engine::kFlagCount; ++f) {
        to.setFlag(static_cast<Flag>(f), from.flag(static_cast<Flag>(f)));
    }
    for (int c = 0; c < engine::kChoiceCount; ++c) {
        to.setChoice(static_cast<Choice>(c), from.choice(static_cast<Choice>(c)));
    }
    to.setSelectAllState(from.selectAllState());
}

JobResult renderOne(const RenderJob& job, const RenderSetup& setup, const std::function<void(int)>& progress) {
    using Outcome = JobResult::Outcome;
    if (engine::BatchModel::keepsExisting(job.output, job.overwrite)) {
        return {Outcome::Skipped, std::string(engine::BatchModel::kNotSavedMessage)};
    }
    if (job.savePattern) {
        if (auto problem = patternSaveProblem(setup)) {
            return {Outcome::Failed, *problem};
        }
    }
    try {
        std::optional<Rendered> rendered; // once the stereogram is written
        try {
            rendered = renderInBands(job, setup, progress, engine::passThreadCount(setup.passThreads));
        } catch (const OutputNotWritten&) {
            throw; // the in-place run would only fail the same way, a second render later
        } catch (...) {
            // Rendered whole below, which fails with exactly the message the in-place run gives.
        }
        if (!rendered) {
            rendered = renderWhole(job, setup, progress);
        }
        // Saved here, after either way, so that a pattern that cannot be saved is reported once
        // and never sends a written stereogram to be rendered again.
        if (job.savePattern) {
            platform::Picture::fromBitmap(std::move(rendered->pattern)).save(*job.savePattern, setup.save);
        }
        return {Outcome::Written, {}, rendered->colourMap};
    } catch (const Error& e) {
        return {Outcome::Failed, e.what()};
    } catch (const std::bad_alloc&) {
        return {Outcome::Failed, "Out of memory"};
    } catch (const std::exception& e) {
        return {Outcome::Failed, e.what()};
    }
}

int runCli(const Options& options, std::ostream& out, std::ostream& err, bool showProgress) {
    if (options.reveal) {
        return runReveal(options, err);
    }
    int status = 0;
    auto fail = [&](const std::string& file, const std::string& reason) {
        err << kProgramName << ": " << file << ": " << reason << "\n";
        status = 1;
    };

    // The settings in force at start-up, before any settings file.
    engine::GenerationSettings settings;
    settings.presetDotChoices();
    if (options.settingsFile) {
        if (auto error = loadSettings(*options.settingsFile, settings, err, options.quiet)) {
            fail(*options.settingsFile, *error);
            return status;
        }
    }
    // The folder of an output, created when it does not exist, as the batch does.
    auto makeFolderOf = [&](const std::string& output) {
        if (const std::optional<std::string> folder = engine::BatchModel::folderNotMade(output)) {
            fail(output, "Cannot create " + *folder);
            return false;
        }
        return true;
    };
    std::optional<engine::Bitmap> pattern;
    if (options.patternFile && !options.inputs.empty()) {
        try {
            pattern = loadBitmap(*options.patternFile);
        } catch (const Error& e) {
            fail(*options.patternFile, e.what());
            return status;
        }
    }
    std::optional<engine::FullDepthOptions> fullDepth = options.fullDepth;
    if (options.sizes) {
        if (auto problem = applySizePlan(options, settings, pattern ? &*pattern : nullptr, *fullDepth, err)) {
            err << kProgramName << ": " << *problem << "\n";
            return 2;
        }
    }
    // Several pictures render at once, each on one thread; one picture, or the frames of an
    // animation one after another, on every core.
    const unsigned threadsEach = options.inputs.size() > 1 && !options.animate ? 1u : 0u;
    const RenderSetup setup{&settings,
                            pattern ? &*pattern : nullptr,
                            options.tile,
                            options.widthDots,
                            options.seed,
                            threadsEach,
                            options.greyDepth,
                            fullDepth,
                            {{options.pngLevel, threadsEach}}};

    // What the settings and the pattern cannot give is refused before anything is written.
    const std::optional<std::int32_t> patternWidth = patternWidthOf(setup);
    if (patternWidth) {
        std::optional<std::string> problem;
        if (options.greyDepth) {
            problem = engine::depthsBeyondPatternWidth(*options.greyDepth, *patternWidth);
        } else if (fullDepth) {
            problem = engine::fullDepthProblem(*fullDepth, *patternWidth);
        }
        if (problem) {
            err << kProgramName << ": " << *problem << "\n";
            return 2;
        }
    }
    if (options.savePattern) {
        if (auto problem = patternSaveProblem(setup)) {
            fail(*options.savePattern, *problem);
            return status;
        }
    }

    if (options.greyDepth) {
        engine::applyLevelDepths(settings, engine::levelDepths(*options.greyDepth));
    }
    if (options.writeSettings && makeFolderOf(*options.writeSettings) &&
        !state::WriteSettingsFile(*options.writeSettings, settings)) {
        fail(*options.writeSettings, std::string(state::kUnableToSaveMessage));
    }
    if (options.inputs.empty()) {
        return status;
    }
    if (!options.output && !options.prefix) {
        return writeDepthMapPreviews(options, *fullDepth, patternWidth, err);
    }

    if (!makeFolderOf(options.output ? *options.output : *options.prefix) ||
        (options.savePattern && !makeFolderOf(*options.savePattern))) {
        return status;
    }
    if (options.animate) {
        return std::max(status, runAnimation(options, setup, out, err, showProgress));
    }
    std::vector<RenderJob> jobs;
    if (options.output) {
        jobs.push_back({options.inputs.front(), *options.output, true, options.savePattern});
    } else {
        // A batch, named as Generate List names one. Its frames carry no state from one to the
        // next, so they are rendered in parallel below.
        engine::BatchModel batch;
        batch.add(options.inputs);
        batch.setStart(static_cast<std::int32_t>(options.start));
        batch.setDigits(options.digits);
        batch.setPrefix(*options.prefix);
        batch.setOverwrite(options.overwrite);
        for (std::int64_t i = 0; i < batch.count(); ++i) {
            jobs.push_back({batch.files()[static_cast<std::size_t>(i)],
                            batch.outputName(i),
                            batch.overwrite(),
                            options.savePattern});
        }
    }

    // Several pictures: each renders its rows alone, several at a time. One picture: its rows
    // spread over all cores (or its bands over two threads). A streamed picture holds only a few
    // bands, and a writer waits for its file to reach the disk: two per core keep the cores busy
    // meanwhile. A picture rendered whole (with width dots) holds all its pixels: one per core.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned perCore = options.widthDots ? 1 : 2;
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(perCore * cores, jobs.size()));

    std::optional<ProgressBar> bar;
    if (showProgress) {
        bar.emplace(err, static_cast<int>(jobs.size()));
    }
    std::vector<JobResult> results(jobs.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            std::function<void(int)> progress;
            if (bar) {
                progress = [&bar, i](int percent) { bar->update(static_cast<int>(i), std::min(percent, 99)); };
            }
            results[i] = renderOne(jobs[i], setup, progress);
            if (bar) {
                bar->update(static_cast<int>(i), 100);
            }
        }
    };
    std::vector<std::jthread> threads;
    for (unsigned t = 1; t < workers; ++t) {
        threads.emplace_back(work);
    }
    work();
    threads.clear(); // joins
    if (bar) {
        bar->finish();
    }

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (results[i].colourMap && !options.quiet) {
            err << kProgramName << ": " << jobs[i].input
                << ": note: not a greyscale picture; its colours are read as greys by their luminance\n";
        }
        switch (results[i].outcome) {
        case JobResult::Outcome::Written:
            break;
        case JobResult::Outcome::Skipped:
            if (!options.quiet) {
                out << jobs[i].output << ": " << results[i].message << "\n";
            }
            break;
        case JobResult::Outcome::Failed:
            fail(jobs[i].input, results[i].message);
            break;
        }
    }
    if (options.previews()) {
        status = std::max(status, writeDepthMapPreviews(options, *fullDepth, patternWidth, err));
    }
    return status;
}

} // namespace tessellon::cli
