#pragma once

#include "platform/desktop/Printer.h"

#include <QPrinter>

namespace tessellon::platform {

// The program's current printer: one QPrinter in high resolution (1200 device pixels per inch
// where the printer allows), shared with the print and printer setup dialogs, which choose it.
//
// Pictures are drawn without smoothing and stored losslessly, so stereogram dots stay crisp on
// the page and in a PDF file.
class QtPrinter final : public Printer {
  public:
    QtPrinter();
    QtPrinter(const QtPrinter&) = delete;
    QtPrinter& operator=(const QtPrinter&) = delete;

    // Begins a job. Throws Error("Cannot create file %s") when printing to a file that cannot be
    // written, Error("Printer selected is not valid") when the printer refuses to start.
    // Only one job may be open at a time; the job must not outlive this object.
    std::unique_ptr<PrintJob> begin() override;

    // The shared printer, for the dialogs and for tests that print to a PDF file.
    QPrinter& qprinter() { return m_printer; }

  private:
    QPrinter m_printer;
};

} // namespace tessellon::platform
