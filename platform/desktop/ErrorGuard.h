#pragma once

#include "platform/desktop/Dialogs.h"

#include <functional>
#include <string_view>

namespace tessellon::platform {

// The error box text for a failure that carries no message of its own.
inline constexpr std::string_view kUnknownErrorMessage = "Unknown error";

// Runs one handler of a menu item, button or control, the way every event of the program is
// handled: a tessellon::Error or any std::exception that ends the handler is shown in the
// standard error box (Dialogs::showError with its message, belonging to `owner`: the handler's
// window, or nullptr for the main window), anything else thrown with kUnknownErrorMessage. What
// the handler did before it failed stays done.
// Returns true when the handler completed. Never throws, so no exception crosses Qt's event
// delivery.
//
// A handler that triggers another guarded command (a menu item clicked from code) learns of that
// command's failure only through this result: the inner guard has already shown the box. Call
// the other handler directly instead when its failure must also end the caller.
bool runGuarded(Dialogs& dialogs, const std::function<void()>& handler, QWidget* owner = nullptr) noexcept;

} // namespace tessellon::platform
