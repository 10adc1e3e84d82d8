#include "forms/TitlePicture.h"

#include "engine/BitmapHost.h"
#include "engine/RandomPattern.h"
#include "engine/RenderPass.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <array>

namespace tessellon::forms {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 96;
constexpr int kPatternWidth = 48;
constexpr int kTextDepth = 10;
constexpr std::uint32_t kPatternSeed = 0x5EA1u;

platform::Picture renderTitle() {
    // The depth picture: the word in red (near) on black (the picture plane).
    QImage words(kWidth, kHeight, QImage::Format_RGB32);
    words.fill(Qt::black);
    {
        QPainter painter(&words);
        QFont font("DejaVu Sans");
        font.setPixelSize(58);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::red);
        painter.drawText(words.rect(), Qt::AlignCenter, "Tessellon");
    }
    engine::Bitmap picture(kWidth, kHeight, engine::clBlack);
    for (int y = 0; y < kHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(words.constScanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // Anti-aliased edges count as text when they are more red than not.
            picture.setPixel(x, y, qRed(line[x]) >= 128 ? engine::clRed : engine::clBlack);
        }
    }

    // A pattern strip of a few calm colours.
    constexpr std::array<engine::TColor, 5> kColors{
        engine::clNavy, engine::clTeal, engine::clSilver, engine::clWhite, engine::clPurple};
    engine::Bitmap pattern(kPatternWidth, kHeight);
    engine::RandomGenerator random;
    random.seed(kPatternSeed);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kPatternWidth; ++x) {
            pattern.setPixel(x, y, kColors[random.nextRandom() % kColors.size()]);
        }
    }

    engine::DepthValues depths{};
    depths[0] = kTextDepth; // red; every other colour lies on the picture plane
    engine::GenerationSettings settings;
    engine::BitmapHost host;
    host.picture() = std::move(picture);
    host.pattern() = std::move(pattern);
    engine::renderStereogram(host, settings, engine::DepthLookup(depths), kPatternWidth, engine::PassOptions{1});
    return platform::Picture::fromBitmap(std::move(host.picture()));
}

} // namespace

const platform::Picture& titlePicture() {
    static const platform::Picture picture = renderTitle();
    return picture;
}

} // namespace tessellon::forms
