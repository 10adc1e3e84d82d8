#include "platform/io/FileBytes.h"

#include "engine/Error.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace tessellon::platform {

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // QFile opens a folder without complaint on some systems; reading one must fail like a missing file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.isSequential()) {
        throw Error("Cannot open file " + path);
    }
    const qint64 size = file.size();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()) + done, size - done);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    if (done != size) {
        throw Error("Cannot open file " + path);
    }
    return bytes;
}

void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        throw Error("Cannot create file " + path);
    }
    bool ok = true;
    const ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
        if (ok && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                      static_cast<qint64>(bytes.size())) {
            ok = false;
        }
        return ok;
    };
    try {
        produce(sink);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!ok) {
        file.cancelWriting();
        throw Error("Cannot create file " + path);
    }
    if (!file.commit()) {
        throw Error("Cannot create file " + path);
    }
}

} // namespace tessellon::platform
