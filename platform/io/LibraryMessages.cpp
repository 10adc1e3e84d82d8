/*
 * Replaces Qt's process-wide message handler with one that drops every message but fatal ones.
 */
#include "platform/io/LibraryMessages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace tessellon::platform {

namespace {

void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        // Printed through %s because the text itself may contain percent signs.
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

void keepLibraryMessagesOffTheTerminal() {
    qInstallMessageHandler(onQtMessage);
}

} // namespace tessellon::platform
