/*
 * Shows two built-in help pages in one reusable window. The page texts are compiled in as rich
 * text, so no help files are needed at run time. Control passes through setPage both from outside,
 * by showPage, and from inside, by a click on a link between the pages, so the caption, the text
 * and m_page change together. The window is built once and then only hidden and shown again, which
 * is how it keeps its place on the screen.
 */
#include "forms/Help.h"

#include "forms/OuterBounds.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tessellon::forms {

namespace {

// Links between the pages: "page:" and the page's name.
constexpr const char* kPageScheme = "page";
// Written into the link on the viewing page, but not compared when a link is clicked: Getting
// Started is what the click handler falls back to.
constexpr const char* kGettingStartedName = "getting-started";
// Used at both ends, in the link that text() writes and in the click handler that compares it, so
// the two cannot drift apart.
constexpr const char* kHowToViewName = "how-to-view";

// The window's size at its first showing: a page reads in it without scrolling at the desktop's
// usual font.
constexpr int kStartWidth = 560;
constexpr int kStartHeight = 500;

} // namespace

// Qt::Window makes this a window of its own although it has a parent; without the flag it would be
// drawn inside the main window. The parent still owns it and deletes it.
THelpForm::THelpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HelpForm");
    resize(kStartWidth, kStartHeight);

    auto* layout = new QVBoxLayout(this);
    m_text = new QTextBrowser(this);
    m_text->setObjectName("HelpText");
    // The browser must not follow links itself: it would try to load "page:how-to-view" as a
    // document. With this off it still emits anchorClicked, which the handler below answers.
    m_text->setOpenLinks(false);
    // The stretch of 1 gives the text all the extra height when the window grows; the button's
    // row, with 0, keeps its own.
    layout->addWidget(m_text, 1);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName("CloseBtn");
    layout->addWidget(close, 0, Qt::AlignRight);
    // Hiding rather than deleting keeps the page, the size and the position for the next showPage.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    // A link such as "page:how-to-view" splits into the scheme "page" and the path "how-to-view".
    // Links with another scheme are ignored, so a web address put into a page would do nothing
    // when clicked.
    connect(m_text, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() != QLatin1String(kPageScheme)) {
            return;
        }
        // Any path other than the viewing page's name, a misspelt one included, leads to Getting
        // Started.
        setPage(link.path() == QLatin1String(kHowToViewName) ? Page::HowToView : Page::GettingStarted);
    });
    // Fills the caption and the text at once, so the window is never without a page, even if it is
    // shown by other means than showPage.
    setPage(Page::GettingStarted);
}

// The one place where the page changes. It leaves the window's visibility alone, so a clicked link
// turns the page without raising or moving anything.
void THelpForm::setPage(Page page) {
    m_page = page;
    setWindowTitle(title(page));
    m_text->setHtml(text(page));
}

// The page is set before the window appears, so the previous one is not seen first. Calling this
// while the window is already open is fine: it turns the page and brings the window to the front.
void THelpForm::showPage(Page page) {
    setPage(page);
    if (!m_placed && parentWidget() != nullptr) {
        // The first showing centres the window on the main window, within the screen; after that
        // it stays where the user leaves it.
        m_placed = true;
        // Done before show(), so that the window does not appear in one place and then jump to
        // another. Without a parent this is skipped and m_placed stays false.
        centreOnParentWindow(*this);
    }
    show();
    // show() does nothing for a window that is already visible but covered; raise() and
    // activateWindow() bring that one forward and ask for the keyboard focus.
    raise();
    activateWindow();
}

// Here, in text() and in the link handler, whatever is not HowToView counts as Getting Started. A
// third page needs a branch in all three, or it would show up as Getting Started.
QString THelpForm::title(Page page) {
    return page == Page::HowToView ? QStringLiteral("How to View a Stereogram") : QStringLiteral("Getting Started");
}

QString THelpForm::text(Page page) {
    if (page == Page::HowToView) {
        // The markers %1 and %2 in the link are filled by arg() at the end, giving
        // "page:getting-started". A percent sign followed by a digit anywhere else in the text
        // would be taken for a marker too. Menu names need "&gt;" for the arrow, as this is HTML.
        return QStringLiteral(
                   "<h2>How to View a Stereogram</h2>"
                   "<p>A stereogram hides its scene in the small shifts between the repeats of its pattern. Each "
                   "eye has to look at a different repeat, so your eyes aim at a point behind (or in front of) "
                   "the picture while they stay focused on it. View it at full size, not zoomed, on the screen "
                   "or printed.</p>"
                   "<ul>"
                   "<li><b>Parallel viewing</b>, which the depths are made for: look <i>through</i> the "
                   "picture, as if at something far behind it, so that your lines of sight are almost "
                   "parallel. Bring your face close to the screen, let your eyes relax and go out of focus, "
                   "then slowly move back without refocusing. The colours with the larger depths stand out "
                   "towards you.</li>"
                   "<li><b>Cross-eyed viewing</b>: aim your eyes at a point <i>in front of</i> the picture, "
                   "for instance a fingertip held halfway between you and the screen, until the picture behind "
                   "it fuses. Depth comes out reversed: what should stand out sinks in. (File &gt; Import "
                   "Depth Map can render a greyscale depth map for cross-eyed viewing.)</li>"
                   "</ul>"
                   "<p><b>Width dots</b> help (Options &gt; Generate Width Dots): two dots one pattern width "
                   "apart, drawn over the finished stereogram. As your eyes diverge the two dots double into "
                   "four; when the middle two merge and you see three dots in a row, your eyes are where the "
                   "picture needs them. Hold that and let your gaze move down into the picture: the scene "
                   "appears.</p>"
                   "<p><b>If you cannot see it</b>: View &gt; 3D Preview shows the scene as a red/cyan anaglyph "
                   "(for red/cyan glasses, red on the left eye), as two views side by side, or as the two views "
                   "alternating; View &gt; Reveal Depth shows the depth hidden in any stereogram the window "
                   "holds, one opened or pasted from elsewhere.</p>"
                   "<p>It may take a minute or two the first time; the next one comes quicker. "
                   "<a href=\"%1:%2\">Getting Started</a> tells how to make one.</p>")
            .arg(QLatin1String(kPageScheme), QLatin1String(kGettingStartedName));
    }
    // The menu items, shortcuts and colour names are plain words here, tied to nothing in the
    // code: when a menu changes, this text has to be changed by hand.
    return QStringLiteral(
               "<h2>Getting Started</h2>"
               "<p>Tessellon turns a depth picture into a random-dot stereogram: a picture of dots that shows a "
               "scene in depth when you look through it.</p>"
               "<ol>"
               "<li><p><b>A depth picture.</b> Paint one in any paint program in the sixteen depth colours: "
               "red, maroon, blue, aqua, purple, fuchsia, navy, green, teal, olive, lime, yellow, gray, silver, "
               "white and black, each standing for a depth in pixels that Options &gt; Settings sets (the "
               "larger the depth, the nearer). Save it as a BMP or PNG file and open it with File &gt; Open "
               "(Ctrl+O).</p>"
               "<p>A greyscale depth map (white near, as 3D programs and depth-estimation models make them) "
               "goes in through <b>File &gt; Import Depth Map</b> instead: in full depth, every grey a depth "
               "of its own, or cut into levels of the sixteen colours. A photo or a grey map opened with "
               "File &gt; Open is not in the depth colours and comes out flat; the path bar then says so.</p></li>"
               "<li><p><b>Go.</b> Choose Go &gt; Go (Ctrl+G). The picture turns, row by row, into the "
               "stereogram, made from a strip of random dots in the colours ticked in Options &gt; Settings, "
               "or from a pattern picture of your own (File &gt; Load Pattern). Go &gt; Pause and Go &gt; "
               "Stop hold or end a run.</p></li>"
               "<li><p><b>Save.</b> File &gt; Save As (Ctrl+A) writes the stereogram as a BMP or PNG file; "
               "Edit &gt; Copy puts it on the clipboard, File &gt; Print prints it. File &gt; Reopen Last "
               "brings the depth picture back.</p></li>"
               "<li><p><b>View it</b> at full size: see <a href=\"%1:%2\">How to View a Stereogram</a>.</p></li>"
               "</ol>"
               "<p>Options &gt; Generate List renders a whole list of depth pictures into numbered files.</p>")
        .arg(QLatin1String(kPageScheme), QLatin1String(kHowToViewName));
}

} // namespace tessellon::forms
