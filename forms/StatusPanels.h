#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

class QSizeGrip;

namespace tessellon::forms {

// A status bar of fixed-width panels, 19 pixels high; the last panel takes the width that is
// left, and an optional size grip sits at the right end.
//
// A run writes the same panel many times between two paints, so setText() compares first and
// does nothing for the text already shown, and repaintChanged() paints at once only the panels
// whose text changed since they were last painted.
class StatusPanels : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 19;

    // widths: one entry per panel; the last entry is the last panel's least width.
    StatusPanels(std::vector<int> widths, bool sizeGrip, QWidget* parent = nullptr);

    int panelCount() const { return static_cast<int>(m_panels.size()); }
    // Panel text as UTF-8. Out-of-range panels read as empty and ignore writes.
    const std::string& text(int panel) const;
    void setText(int panel, std::string_view text);

    // Repaints, synchronously, the panels whose text changed since their last paint. Does nothing
    // when nothing changed or the bar is hidden.
    void repaintChanged();

    // Makes the bar's font small enough, if need be, for `sample` to fit in `panel` (the panels
    // have fixed widths; the texts a run writes there have a known longest form).
    void fitFont(int panel, const QString& sample);

    QRect panelRect(int panel) const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    struct Panel {
        int width;
        std::string text;
        QString shown;
        bool changed = false;
    };
    std::vector<Panel> m_panels;
    QSizeGrip* m_grip = nullptr;
};

} // namespace tessellon::forms
