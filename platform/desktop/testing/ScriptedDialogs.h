#pragma once

#include "platform/desktop/Dialogs.h"

#include <deque>
#include <string>
#include <vector>

namespace tessellon::platform::testing {

// Dialogs for tests: answers are queued in advance and taken in order by whichever dialog is
// shown next (file, print and printer setup dialogs alike); every dialog and message box shown
// is recorded. A dialog shown with no answer queued is cancelled and counted in unanswered(),
// so a test can assert that the code showed exactly the dialogs it expected.
class ScriptedDialogs final : public Dialogs {
  public:
    enum class MessageKind { Error, ErrorWithNo, Message };

    struct Message {
        MessageKind kind;
        std::string title;
        std::string text; // as the box shows it (an error box's text ends with its full stop)
        const QWidget* owner = nullptr;
    };

    struct ShownDialog {
        std::string name;          // the FileDialog's name, "PrintDialog1" or "PrinterSetupDialog1"
        std::string title;         // the FileDialog's title (empty for the platform's own)
        std::string startFileName; // the state the dialog started with
        int startFilterIndex = 0;  // (file dialogs only)
        bool accepted = false;
        const QWidget* owner = nullptr;
    };

    // OK with this file name (a full path). filterIndex 0 keeps the dialog's current filter.
    void acceptFile(std::string fileName, int filterIndex = 0) {
        m_answers.push_back({true, {std::move(fileName)}, filterIndex});
    }
    // OK with several names (a multi-select dialog); a single-file dialog takes the first.
    void acceptFiles(std::vector<std::string> fileNames, int filterIndex = 0) {
        m_answers.push_back({true, std::move(fileNames), filterIndex});
    }
    // OK as the dialog stands: a print dialog confirmed, a file dialog with its current name.
    void accept() { m_answers.push_back({true, {}, 0}); }
    void cancel() { m_answers.push_back({false, {}, 0}); }

    using Dialogs::execute;
    using Dialogs::showError;
    using Dialogs::showMessage;

    bool execute(FileDialog& dialog, QWidget* owner) override {
        ShownDialog& shown = record(dialog.name);
        shown.title = dialog.title;
        shown.owner = owner;
        shown.startFileName = dialog.fileName;
        shown.startFilterIndex = dialog.filterIndex;
        Answer answer;
        if (!next(answer) || !answer.accepted) {
            return false;
        }
        shown.accepted = true;
        if (!answer.fileNames.empty()) {
            dialog.fileName = answer.fileNames.front();
            dialog.fileNames.clear();
            if (dialog.kind == FileDialogKind::OpenMultiple) {
                dialog.fileNames = answer.fileNames;
            }
        } else if (dialog.kind == FileDialogKind::OpenMultiple) {
            dialog.fileNames = {dialog.fileName};
        }
        if (answer.filterIndex != 0) {
            dialog.filterIndex = answer.filterIndex;
        }
        return true;
    }

    bool print() override { return confirm("PrintDialog1"); }
    bool printerSetup() override { return confirm("PrinterSetupDialog1"); }

    void showError(std::string_view message, QWidget* owner) override {
        m_messages.push_back({MessageKind::Error, std::string(kProgramTitle), errorBoxText(message), owner});
    }
    void showErrorWithNo(std::string_view title, std::string_view text) override {
        m_messages.push_back({MessageKind::ErrorWithNo, std::string(title), std::string(text)});
    }
    void showMessage(std::string_view text, QWidget* owner) override {
        m_messages.push_back({MessageKind::Message, std::string(kProgramTitle), std::string(text), owner});
    }

    const std::vector<ShownDialog>& dialogsShown() const { return m_shown; }
    const std::vector<Message>& messages() const { return m_messages; }
    // The texts of the error boxes shown, in order.
    std::vector<std::string> errors() const {
        std::vector<std::string> texts;
        for (const Message& message : m_messages) {
            if (message.kind == MessageKind::Error) {
                texts.push_back(message.text);
            }
        }
        return texts;
    }
    std::size_t pendingAnswers() const { return m_answers.size(); }
    int unanswered() const { return m_unanswered; }
    void clearRecords() {
        m_shown.clear();
        m_messages.clear();
        m_unanswered = 0;
    }

  private:
    struct Answer {
        bool accepted = false;
        std::vector<std::string> fileNames;
        int filterIndex = 0;
    };

    ShownDialog& record(std::string name) {
        m_shown.push_back({std::move(name), {}, {}, 0, false, nullptr});
        return m_shown.back();
    }

    bool next(Answer& answer) {
        if (m_answers.empty()) {
            ++m_unanswered;
            return false;
        }
        answer = std::move(m_answers.front());
        m_answers.pop_front();
        return true;
    }

    bool confirm(std::string name) {
        ShownDialog& shown = record(std::move(name));
        Answer answer;
        shown.accepted = next(answer) && answer.accepted;
        return shown.accepted;
    }

    std::deque<Answer> m_answers;
    std::vector<ShownDialog> m_shown;
    std::vector<Message> m_messages;
    int m_unanswered = 0;
};

} // namespace tessellon::platform::testing
