#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

class QSizeGrip;

namespace tessellon::forms {

// The mouse position text of the main status bar's panel 3: "X: x, Y: y".
std::string mousePositionText(int x, int y);

// A status bar of panels, 19 pixels high, in the program's normal font; the last panel takes the
// width that is left, and an optional size grip sits at the right end.
//
// Each panel has its design width, made for a smaller font than a desktop's: it is the least
// width. A panel told the widest text it shows (setWidestText) grows toward that text's width when
// the bar has room to spare; at wholeWidth() every such panel shows that text whole. A text that
// still does not fit is cut short with an ellipsis, and its tool tip shows it whole.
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

    // The longest text `panel` shows, in its longest form.
    void setWidestText(int panel, const QString& sample);
    // The bar's width at which every panel shows its widest text whole (and is no narrower than
    // its design width).
    int wholeWidth() const;
    // Whether the panel's present text shows whole, without an ellipsis.
    bool shownWhole(int panel) const;

    QRect panelRect(int panel) const;
    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    struct Panel {
        int width; // design width
        std::string text;
        QString shown;
        bool changed = false;
        QString widest; // the longest text it shows, when known
    };
    // The width each panel needs to show its widest text whole: at least its design width, and
    // the last panel's room for the size grip as well.
    std::vector<int> wholeWidths() const;
    // The width of each panel at the bar's present width.
    std::vector<int> panelWidths() const;
    QRect textRect(int panel) const;

    std::vector<Panel> m_panels;
    QSizeGrip* m_grip = nullptr;
};

} // namespace tessellon::forms
