// The Go menu and the pattern options; the run itself talks to MainRunHost.
#include "forms/Main.h"

#include "forms/MainPrivate.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "platform/desktop/ErrorGuard.h"

#include <QAction>

namespace tessellon::forms {

void TMainForm::Go2Click() {
    // Chosen in the main window: an error that ends the run is shown, and once its box is closed
    // the run is over, as a stopped run is, so Go can be chosen again at once. (A batch's run,
    // through runFrame, keeps the running state for the batch's own Stop.)
    if (!platform::runGuarded(d->services.dialogs, [this] { runGo2(); })) {
        d->run->stop1Click();
    }
}

void TMainForm::runGo2() {
    d->runHost->beginRun();
    struct Repaint {
        MainRunHost& host;
        // Whatever the run drew since its last yield shows now, however it ended.
        ~Repaint() { host.repaintPicturesIfDue(true); }
    } repaint{*d->runHost};
    const bool started = itemEnabled(d->items().go);
    const bool completed = d->run->go2Click();
    d->lastRunEnd = completed ? RunEnd::Completed : (started ? RunEnd::Stopped : RunEnd::NotStarted);
}

TMainForm::RunEnd TMainForm::runFrame(engine::FrameState* frame) {
    // A run started inside this one's yields (after a Stop) ends first; this run's own end is
    // recorded last.
    d->lastRunEnd = RunEnd::NotStarted;
    // The frame's state for this run alone: a run the user starts between two frames has none.
    struct Lend {
        engine::RunControl& run;
        ~Lend() { run.setFrameState(nullptr); }
    } lend{*d->run};
    d->run->setFrameState(frame);
    // The click without its error guard: the caller shows the error, naming its file.
    if (canChoose(d->items().go)) {
        runGo2();
    }
    return d->lastRunEnd;
}

bool TMainForm::runCanStart() const {
    return itemEnabled(d->items().go);
}

void TMainForm::stopRun() {
    click(d->items().stop);
}

void TMainForm::Stop1Click() {
    d->run->stop1Click();
}

void TMainForm::Pause1Click() {
    d->run->pause1Click();
}

void TMainForm::Proceed1Click() {
    d->run->proceed1Click();
}

void TMainForm::RndmPattern1Click() {
    d->run->rndmPattern1Click();
}

void TMainForm::CurrentPattern1Click() {
    d->run->currentPattern1Click();
}

void TMainForm::GenerateWidthDots1Click() {
    d->run->generateWidthDots1Click();
}

void TMainForm::TilePattern1Click() {
    QAction* tile = d->items().tilePattern;
    tile->setChecked(!tile->isChecked());
}

PictureControl& TMainForm::patternImage() {
    return d->patternForm->patternImage();
}

void TMainForm::repaintPicturesIfDue(bool now) {
    d->runHost->repaintPicturesIfDue(now);
}

} // namespace tessellon::forms
