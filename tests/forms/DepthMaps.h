#pragma once

// What the tests of greyscale depth maps share: answers for the import dialog, grey maps built in
// code, and the command-line renderer run as a user runs it.

#include "Harness.h"

#include "forms/ImportDepthMap.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tessellon::forms::testing {

// Answers the import dialog from inside its own event loop; `answer` returns whether to press OK,
// unless it has closed the dialog itself. Counts the dialogs answered.
class ImportAnswers {
  public:
    void next(std::function<bool(TImportDepthMapForm&)> answer) {
        QTimer::singleShot(0, [this, answer = std::move(answer)] {
            TImportDepthMapForm* form = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<TImportDepthMapForm*>(widget); candidate && candidate->isVisible()) {
                    form = candidate;
                }
            }
            if (form == nullptr) {
                ADD_FAILURE() << "no import dialog is open";
                return;
            }
            ++m_shown;
            const bool ok = answer(*form);
            if (!form->isVisible()) {
                return;
            }
            if (ok) {
                form->findChild<QPushButton*>("OkBtn")->click();
            } else {
                form->findChild<QPushButton*>("CancelBtn")->click();
            }
        });
    }
    int shown() const { return m_shown; }

  private:
    int m_shown = 0;
};

// The sixteen depth boxes' texts, in the order of the depth table.
inline std::vector<std::string> depthTexts(const engine::GenerationSettings& settings) {
    std::vector<std::string> texts;
    for (int i = 0; i < engine::kDepthCount; ++i) {
        texts.push_back(settings.text(engine::depthBox(i)));
    }
    return texts;
}

// A dome in front of a black background, with a white bar standing before it at the left: a
// smooth surface and a sharp edge. Greys from 0 to `top`.
inline std::uint32_t domeGrey(int x, int y, int width, int height, std::uint32_t top) {
    const double u = (x - width / 2.0) / (width / 3.0);
    const double v = (y - height / 2.0) / (height / 3.0);
    const double r = u * u + v * v;
    if (x > width / 8 && x < width / 8 + 6) {
        return top;
    }
    return r < 1 ? static_cast<std::uint32_t>(std::lround(top * std::sqrt(1 - r))) : 0;
}

inline engine::Bitmap greyDome(int width, int height) {
    engine::Bitmap dome(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            dome.setPixel(x, y, domeGrey(x, y, width, height, 255) * 0x010101u);
        }
    }
    return dome;
}

inline std::string writeGreyDome(const std::string& path, int width, int height) {
    platform::Picture::fromBitmap(greyDome(width, height)).save(path);
    return path;
}

// The same dome at 16 bits a grey, as a PNG file.
inline std::string writeGreyDome16(const std::string& path, int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale16);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = static_cast<quint16>(domeGrey(x, y, width, height, 65535));
        }
    }
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

// Runs tessellon-render with these arguments, as a user runs it; returns its exit status (-1 when
// it did not end) and puts what it wrote on stderr into `errors`.
inline int runRender(const std::vector<std::string>& args, std::string* errors = nullptr) {
    QStringList arguments;
    for (const std::string& arg : args) {
        arguments << QString::fromStdString(arg);
    }
    QProcess render;
    render.start(QStringLiteral(TESSELLON_RENDER_PATH), arguments);
    if (!render.waitForFinished(60000) || render.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    if (errors != nullptr) {
        *errors = render.readAllStandardError().toStdString();
    }
    return render.exitCode();
}

} // namespace tessellon::forms::testing
