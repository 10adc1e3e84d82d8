#include "forms/TitlePicture.h"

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

// A host that only lends the render pass its two pictures: nothing to yield to.
class TitleHost final : public engine::RunHost {
  public:
    TitleHost(engine::Bitmap& picture, engine::Bitmap& pattern) : m_picture(picture), m_pattern(pattern) {}
    engine::PictureSize pictureSize() override { return {m_picture.width(), m_picture.height()}; }
    engine::PictureSize patternSize() override { return {m_pattern.width(), m_pattern.height()}; }
    engine::Bitmap& pictureBitmap() override { return m_picture; }
    engine::Bitmap& patternBitmap() override { return m_pattern; }
    void replacePattern(std::int32_t, std::int32_t) override {}
    bool isEnabled(engine::Item) override { return true; }
    void setEnabled(engine::Item, bool) override {}
    bool isVisible(engine::Item) override { return true; }
    void setVisible(engine::Item, bool) override {}
    bool isChecked(engine::Item item) override { return item == engine::Item::TilePattern1; }
    void setChecked(engine::Item, bool) override {}
    void setStatusText(engine::StatusBar, int, std::string_view) override {}
    void repaintStatus(engine::StatusBar) override {}
    void processEvents() override {}
    void waitForEvents() override {}
    bool interactive() override { return false; }

  private:
    engine::Bitmap& m_picture;
    engine::Bitmap& m_pattern;
};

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
    TitleHost host(picture, pattern);
    engine::renderStereogram(host, settings, engine::DepthLookup(depths), kPatternWidth, engine::PassOptions{1});
    return platform::Picture::fromBitmap(std::move(picture));
}

} // namespace

const platform::Picture& titlePicture() {
    static const platform::Picture picture = renderTitle();
    return picture;
}

} // namespace tessellon::forms
