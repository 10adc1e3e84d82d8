#include "platform/desktop/QtPrinter.h"

#include "engine/Error.h"

#include <QFile>
#include <QPainter>

namespace tessellon::platform {

namespace {

std::string beginFailure(const QPrinter& printer) {
    if (!printer.outputFileName().isEmpty()) {
        return "Cannot create file " + printer.outputFileName().toStdString();
    }
    return "Printer selected is not valid";
}

class QtPrintJob final : public PrintJob {
  public:
    explicit QtPrintJob(QPrinter& printer) : m_printer(printer) {
        if (!m_painter.begin(&m_printer)) {
            throw Error(beginFailure(m_printer));
        }
        // Stereogram dots must not bleed into each other: no smoothing when stretching, and no
        // lossy (JPEG) compression of the picture in a PDF.
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        m_painter.setRenderHint(QPainter::LosslessImageRendering, true);
    }

    ~QtPrintJob() override {
        if (m_painter.isActive()) {
            abort();
        }
    }

    QtPrintJob(const QtPrintJob&) = delete;
    QtPrintJob& operator=(const QtPrintJob&) = delete;

    void draw(const Picture& picture, const PageRect& rect) override {
        const QImage image = picture.toImage();
        if (image.isNull() || rect.width == 0 || rect.height == 0) {
            return;
        }
        // A transform rather than a target rectangle, so that a negative size mirrors the
        // picture across its edge the way a stretched device-independent copy does.
        m_painter.save();
        m_painter.translate(rect.x, rect.y);
        m_painter.scale(static_cast<double>(rect.width) / image.width(),
                        static_cast<double>(rect.height) / image.height());
        m_painter.drawImage(QPointF(0, 0), image);
        m_painter.restore();
    }

    double dotsPerInch() const override { return m_printer.resolution(); }

    void finish() override {
        if (!m_painter.end() || m_printer.printerState() == QPrinter::Error) {
            throw Error("Printing failed");
        }
    }

  private:
    void abort() {
        const bool aborted = m_printer.abort();
        if (m_painter.isActive()) {
            m_painter.end();
        }
        // A printer that cannot take a job back (a PDF file) has now written it: remove the file,
        // so an aborted job leaves no half-made page behind.
        if (!aborted && !m_printer.outputFileName().isEmpty()) {
            QFile::remove(m_printer.outputFileName());
        }
    }

    QPrinter& m_printer;
    QPainter m_painter;
};

} // namespace

QtPrinter::QtPrinter() : m_printer(QPrinter::HighResolution) {}

std::unique_ptr<PrintJob> QtPrinter::begin() {
    return std::make_unique<QtPrintJob>(m_printer);
}

} // namespace tessellon::platform
