#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;

namespace tessellon::forms {

// A one-line text that names a file, fitted into `width` pixels: the text before the path and
// the text after it (a reason, "Stream read error") stay whole, the path's folders are elided in
// the middle ("/home/u/…/batch1/img004.bmp"), and only when that is not enough the file's name as
// well. Without a path, or when even the texts around it do not fit, the whole text is elided in
// the middle. A text that fits is returned as it is.
QString
fitPathText(const QFontMetrics& metrics, int width, const QString& before, const QString& path, const QString& after);

// A label for such texts (Generate List's status line): text() is always the whole text, the
// label shows it fitted to its width (fitPathText), and shownWhole() tells whether it is cut.
class PathLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

    // The whole text is before + path + after; the path is the part that may be elided.
    void setPathText(const QString& before, const QString& path, const QString& after = QString());
    // A text that names no file.
    void setPlainText(const QString& text) { setPathText(text, QString()); }

    // What the label shows now, and whether that is the whole text.
    QString shownText() const;
    bool shownWhole() const { return shownText() == text(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_before;
    QString m_path;
    QString m_after;
};

} // namespace tessellon::forms
