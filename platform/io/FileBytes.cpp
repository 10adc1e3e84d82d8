#include "platform/io/FileBytes.h"

#include "engine/Error.h"
#include "state/AtomicFile.h"

#include <QFile>
#include <QString>

#include <type_traits>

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

static_assert(std::is_same_v<ByteSink, state::ByteSink>);

void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    if (!state::writeFileAtomically(path, produce)) {
        throw Error("Cannot create file " + path);
    }
}

} // namespace tessellon::platform
