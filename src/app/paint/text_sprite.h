#pragma once
// Short texts of the board (players' names) rendered once into images at device resolution, with
// a soft shadow, and then copied each frame.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace tessalor::boardpaint {

// A short text rendered once into an image at device resolution.
struct TextSprite {
    QImage image;       // device pixels
    QSizeF box;         // logical size of the text's layout box
    double margin = 0;  // logical room around the box for the shadow
};

// `px` is the font size in logical pixels, `scale` the device pixels per logical pixel.
TextSprite makeTextSprite(const QString &text, QFont font, double px, QColor colour, double shadowSigma, double scale);

} // namespace tessalor::boardpaint
