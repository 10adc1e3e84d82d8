#include "platform/desktop/ErrorGuard.h"

#include <exception>
#include <string>

namespace tessellon::platform {

namespace {

void show(Dialogs& dialogs, std::string_view message, QWidget* owner) noexcept {
    try {
        dialogs.showError(message, owner);
    } catch (...) {
        // Not even the error box could be shown (out of memory): there is nobody left to tell,
        // and the event loop must go on.
    }
}

} // namespace

bool runGuarded(Dialogs& dialogs, const std::function<void()>& handler, QWidget* owner) noexcept {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        // tessellon::Error is a std::exception and carries the user's text in what().
        show(dialogs, e.what(), owner);
    } catch (...) {
        show(dialogs, kUnknownErrorMessage, owner);
    }
    return false;
}

} // namespace tessellon::platform
