#pragma once

#include <QObject>

namespace tessellon::forms {

// Keeps every hint (tool tip) of the application on screen for a fixed time before hiding it.
// Qt has no application-wide setting for that; installed on the application, this filter shows
// each tool tip itself with that display time.
class HintPause : public QObject {
    Q_OBJECT
  public:
    explicit HintPause(int hidePauseMs, QObject* parent = nullptr) : QObject(parent), m_hidePauseMs(hidePauseMs) {}
    int hidePauseMs() const { return m_hidePauseMs; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int m_hidePauseMs;
};

} // namespace tessellon::forms
