#pragma once

#include <string>

class QWidget;

namespace tessellon::engine {
class Bitmap;
class FrameState;
struct GreyImage;
} // namespace tessellon::engine

namespace tessellon::forms {

// What the Generate List window needs of the main window, and all it sees of it: a batch loads
// each frame's picture (or map) into the main window, runs Go there as the user would, and saves
// the result; it stops a run as Stop does. TMainForm implements it.
class BatchTarget {
  public:
    // How a run started by runFrame ended.
    enum class RunEnd {
        NotStarted, // Go2 or the Go menu was disabled, so the click did nothing
        Completed,  // Image1 holds the finished stereogram
        Stopped,    // Stop (or Exit) ended it; Image1 holds what was rendered so far
    };

    // Whether a run may start now (Go2 enabled): not while one is active, nor after a batch's run
    // that an error ended (runFrame), until Stop. A run chosen in the main window that an error
    // ends is over once its error box is closed.
    virtual bool runCanStart() const = 0;
    // What a batch does to the main window before its first picture: Image2 hidden; SaveAs1,
    // Print1, Copy1 and the Go menu enabled.
    virtual void prepareForBatch() = 0;
    // Loads a depth picture as Open does after its dialog but without changing any menu item:
    // placement, load, fit, the image size text and the path bar. Throws Error as Picture::load
    // does; a picture that fails to load changes nothing.
    virtual void loadBatchPicture(const std::string& fileName) = 0;
    // The same for a greyscale depth map in full depth: the file's grey levels
    // (platform::loadGreyLevels) shown as greys, and the window in full depth with the choices of
    // Import Depth Map as they stand. Throws Error as loadGreyLevels does, changing nothing.
    virtual void loadBatchDepthMap(const std::string& fileName) = 0;
    // The same for a frame of a depth video: its grey levels, named `name` on the path bar.
    virtual void loadBatchDepthFrame(engine::GreyImage grey, const std::string& name) = 0;
    // Clicks Go2 as the user would, the run lent the frame's state (nullptr for a picture on its
    // own: engine::FrameState), and tells how the run it started ended. An error that ends the run
    // is not shown but thrown on to the caller, which shows it (naming the file it was rendering);
    // the Go menu then stays in the running state until Stop.
    virtual RunEnd runFrame(engine::FrameState* frame) = 0;
    // Clicks Stop1 as the user would: a run under way ends at its next check.
    virtual void stopRun() = 0;
    // Writes the picture in Image1 (the stereogram) to `fileName`, as Save does. Throws
    // Picture::save's errors.
    virtual void saveResult(const std::string& fileName) = 0;
    // The picture in Image1: a frame as loaded, and after its run the stereogram, for an
    // animation's file. Throws Error when it has no pixel access.
    virtual const engine::Bitmap& batchPicture() = 0;
    // Whether the program is ending: its exit sequence has run.
    virtual bool terminated() const = 0;
    // The main window, over which Generate List shows itself the first time.
    virtual QWidget& batchOwner() = 0;

  protected:
    ~BatchTarget() = default;
};

} // namespace tessellon::forms
