/*
 * Renders a text, with an optional blurred black shadow, into one premultiplied image. Measuring
 * fixes the layout box and margin, which give the image size and the baseline. With a shadow, the
 * text is drawn once as a mask, its alpha blurred and written back as black, and the coloured text
 * laid on top; without one it is drawn directly.
 */
#include "app/paint/text_sprite.h"

#include "app/paint/soft_shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessalor::boardpaint {

TextSprite makeTextSprite(const QString &text, QFont font, double px, QColor colour, double shadowSigma, double scale)
{
    constexpr int kDotsPerMeter96Dpi = 3780;
    // Qt turns points into pixels by the target's resolution. At 96 dpi, 16 px is 12 pt, so the
    // probe and the image must both carry that resolution for measured and drawn sizes to agree.
    font.setPointSizeF(px * 72.0 / 96.0);
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(kDotsPerMeter96Dpi);
    probe.setDotsPerMeterY(kDotsPerMeter96Dpi);
    const QFontMetricsF fm(font, &probe);

    TextSprite sprite;
    sprite.box = QSizeF(fm.horizontalAdvance(text), fm.height());
    // Three sigmas hold nearly all of a Gaussian: a sigma of 1.5 gives ceil(4.5) = 5 logical
    // pixels.
    sprite.margin = shadowSigma > 0 ? std::ceil(3.0 * shadowSigma) : 1.0;
    const int w = static_cast<int>(std::ceil((sprite.box.width() + 2 * sprite.margin) * scale));
    const int h = static_cast<int>(std::ceil((sprite.box.height() + 2 * sprite.margin) * scale));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter96Dpi);
    image.setDotsPerMeterY(kDotsPerMeter96Dpi);
    const auto drawText = [&](QImage &target, QColor c) {
        target.fill(Qt::transparent);
        QPainter tp(&target);
        tp.setRenderHint(QPainter::TextAntialiasing);
        tp.scale(scale, scale);
        tp.setFont(font);
        tp.setPen(c);
        tp.drawText(QPointF(sprite.margin, sprite.margin + fm.ascent()), text);
    };

    if (shadowSigma > 0) {
        QImage mask = image;
        drawText(mask, Qt::white);
        const int n = mask.width() * mask.height();
        std::vector<float> alpha(static_cast<std::size_t>(n));
        for (int y = 0; y < mask.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < mask.width(); ++x)
                alpha[static_cast<std::size_t>(y * mask.width() + x)] = qAlpha(line[x]) / 255.0f;
        }
        // The mask is in device pixels, so the logical sigma is scaled too.
        const std::vector<float> blurred = blurAlpha(alpha, mask.width(), mask.height(), shadowSigma * scale);
        image.fill(Qt::transparent);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int a = std::clamp(
                    static_cast<int>(std::lround(blurred[static_cast<std::size_t>(y * image.width() + x)] * 255.0f)), 0, 255);
                // Black has the same form premultiplied or not, so the alpha alone suffices.
                line[x] = qRgba(0, 0, 0, a);
            }
        }
        // drawText() clears its target, so drawing straight into the image would erase the shadow.
        QImage textLayer = image;
        drawText(textLayer, colour);
        QPainter tp(&image);
        tp.drawImage(0, 0, textLayer);
    } else {
        drawText(image, colour);
    }
    sprite.image = image;
    return sprite;
}

} // namespace tessalor::boardpaint
