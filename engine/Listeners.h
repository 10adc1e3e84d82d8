#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tessellon::engine {

// The listeners of a model (the settings, the settings dialog's model, a batch), told of every
// change synchronously, in the order they subscribed. A listener may subscribe, unsubscribe
// (itself or another) or change the model again while it is told: the ones subscribed at the
// start of a notification are told, unless they leave before their turn; a new one hears from the
// next change on. Not thread-safe: one model, one thread.
template <class Change> class Listeners {
  public:
    using Listener = std::function<void(const Change&)>;

    // Returns the id that unsubscribe takes.
    int subscribe(Listener listener) {
        const int id = m_nextId++;
        m_entries.push_back({id, std::move(listener)});
        return id;
    }
    void unsubscribe(int id) {
        std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
    }

    void notify(const Change& change) {
        std::vector<int> ids;
        ids.reserve(m_entries.size());
        for (const Entry& e : m_entries) {
            ids.push_back(e.id);
        }
        for (int id : ids) {
            const auto it =
                std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
            if (it != m_entries.end()) {
                const Listener listener = it->listener; // a copy: the listener may unsubscribe itself
                listener(change);
            }
        }
    }

  private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> m_entries;
    int m_nextId = 1;
};

} // namespace tessellon::engine
