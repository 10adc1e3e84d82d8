#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace tessellon::forms {

// The help window: the short pages of the Help menu, shown one at a time in a window of their
// own in front of the main window, which stays usable meanwhile (the window is not modal).
// Closing it only hides it; choosing a page shows it again, in front, with that page. A link
// from one page to another (an anchor "page:name") turns the page in the same window.
class THelpForm : public QWidget {
    Q_OBJECT
  public:
    enum class Page {
        GettingStarted, // "Getting Started": what to open or import, Go, Save, viewing
        HowToView,      // "How to View a Stereogram": parallel and cross-eyed viewing, width dots
    };

    // parent: the main window, which the help window stays in front of.
    explicit THelpForm(QWidget* parent);

    // Shows the page (its title is the window's caption), then the window, in front and active.
    void showPage(Page page);
    Page page() const { return m_page; }

    // A page's title and its text (rich text), as the window shows them.
    static QString title(Page page);
    static QString text(Page page);

  private:
    void setPage(Page page);

    QTextBrowser* m_text = nullptr;
    Page m_page = Page::GettingStarted;
    bool m_placed = false;
};

} // namespace tessellon::forms
