#pragma once
// The dimmed layer laid over a whole match screen under a card (the end of a match): it darkens
// the board and swallows the pointer, so the board below does not steer while the card shows.

#include <QWidget>

namespace tessalor {

class DimLayer : public QWidget {
    Q_OBJECT
public:
    explicit DimLayer(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

} // namespace tessalor
