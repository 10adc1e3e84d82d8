#pragma once

#include "engine/Error.h"
#include "platform/desktop/Clipboard.h"

#include <functional>
#include <optional>
#include <string>

namespace tessellon::platform::testing {

// An in-memory clipboard for tests. It holds what was put or offered; a test can also make it
// announce a bitmap whose data cannot be read, as a clipboard does when another program offers
// a damaged or foreign image.
class FakeClipboard final : public Clipboard {
  public:
    void put(const Picture& picture) override {
        ++m_putCount;
        const QImage image = picture.toImage();
        m_unreadable = false;
        if (image.isNull()) {
            m_content.reset();
        } else {
            m_content = Picture::fromImage(image);
        }
        changed();
    }

    bool hasBitmap() override { return m_content.has_value() || m_unreadable; }

    Picture take() override {
        if (!m_content) {
            throw Error(std::string(kUnsupportedClipboardFormat));
        }
        return *m_content;
    }

    void setChangeListener(std::function<void()> changed) override { m_changed = std::move(changed); }

    // What another program puts there; each change is told to the listener, as the system
    // clipboard tells of it.
    void offer(Picture picture) {
        m_content = std::move(picture);
        m_unreadable = false;
        changed();
    }
    // A bitmap is announced, but reading it fails.
    void offerUnreadable() {
        m_content.reset();
        m_unreadable = true;
        changed();
    }
    void clear() {
        m_content.reset();
        m_unreadable = false;
        changed();
    }
    // Changes the contents without telling the listener: a change the system has not reported
    // yet.
    void offerQuietly(Picture picture) {
        m_content = std::move(picture);
        m_unreadable = false;
    }
    void clearQuietly() {
        m_content.reset();
        m_unreadable = false;
    }

    const std::optional<Picture>& content() const { return m_content; }
    int putCount() const { return m_putCount; }

  private:
    void changed() {
        if (m_changed) {
            m_changed();
        }
    }

    std::optional<Picture> m_content;
    std::function<void()> m_changed;
    bool m_unreadable = false;
    int m_putCount = 0;
};

} // namespace tessellon::platform::testing
