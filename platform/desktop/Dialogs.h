#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace tessellon::platform {

// The program's title: the caption of its error and message boxes.
inline constexpr std::string_view kProgramTitle = "Tessellon";

enum class FileDialogKind {
    Open,         // one file; the name need not exist (loading it reports a missing file)
    Save,         // one file
    OpenMultiple, // several existing files at once
};

// One file dialog of a window: how it looks, and what it returned last.
//
// The window that owns the dialog keeps this object for its whole life, so each dialog starts
// with the file name and filter that it returned last. Dialogs::execute() changes the state
// fields only on OK; a cancelled dialog leaves them exactly as they were.
struct FileDialog {
    // Object name of the dialog ("OpenDialog1"); the real dialog carries it, tests read it back.
    std::string name;
    FileDialogKind kind = FileDialogKind::Open;
    // Filter in the form "Description|patterns|Description|patterns", patterns separated by ';'
    // ("Bitmaps (*.bmp)|*.bmp|All (*.bmp;*.jpg)|*.bmp;*.jpg"). Entries are numbered from 1.
    std::string filter;
    // Added to a typed name that has no extension; without the dot, empty for none.
    std::string defaultExtension;
    bool overwritePrompt = false; // Save: ask before replacing an existing file
    bool preview = false;         // Open kinds: show the selected picture beside the list
    std::string title;            // empty: the platform's own ("Open", "Save As")

    // State. fileName is a full path; fileNames is filled by OpenMultiple only (full paths, in
    // the order the dialog gives them), and fileName is then the first of them.
    std::string fileName;
    std::vector<std::string> fileNames;
    int filterIndex = 1;
};

// One entry of a FileDialog filter.
struct FileFilter {
    std::string description;           // "Bitmaps (*.bmp)"
    std::vector<std::string> patterns; // {"*.bmp"}
};

// Splits a filter in the '|' form into its entries. A trailing description without patterns
// gets the pattern "*"; empty patterns between ';' are dropped.
std::vector<FileFilter> parseFileFilter(std::string_view filter);

// What the error box shows for an error message: the message followed by a full stop, unless it
// already ends with one.
std::string errorBoxText(std::string_view message);

// An error's message that names the file it is about: the message as it stands when it names
// the file already ("Cannot create file /x.bmp"), else "file: message" ("/x.png: Stream read
// error").
std::string namingFile(std::string_view file, std::string_view message);

// Modal dialogs and message boxes. Every call blocks until the user closes the box; the program
// gets control back only then. None of these throws for a user's answer; a cancel is a result.
//
// A file dialog or message box belongs to a window, its owner: it stays in front of that window,
// and closing it gives the focus back there. The owner is the window that asked (a window of its
// own such as Generate List passes itself); without one, the program's main window.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Shows the file dialog, starting at dialog.fileName with entry dialog.filterIndex selected.
    // On OK stores the accepted name(s) and the selected filter index in dialog and returns true;
    // on cancel returns false and changes nothing.
    virtual bool execute(FileDialog& dialog, QWidget* owner) = 0;
    bool execute(FileDialog& dialog) { return execute(dialog, nullptr); }

    // The print dialog and the printer setup dialog. Both choose the current printer (the one the
    // Printer prints on); true when the user confirmed.
    virtual bool print() = 0;
    virtual bool printerSetup() = 0;

    // The standard error box: title kProgramTitle, a stop icon, errorBoxText(message), OK.
    virtual void showError(std::string_view message, QWidget* owner) = 0;
    void showError(std::string_view message) { showError(message, nullptr); }
    // An error-type box with the given title and text and a single "&No" button.
    virtual void showErrorWithNo(std::string_view title, std::string_view text) = 0;
    // A plain message box: title kProgramTitle, the text, OK.
    virtual void showMessage(std::string_view text, QWidget* owner) = 0;
    void showMessage(std::string_view text) { showMessage(text, nullptr); }
};

} // namespace tessellon::platform
