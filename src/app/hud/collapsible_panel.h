#pragma once
// A heads-up panel with a header row (icon, title, expand arrow) that folds away to the header
// alone. The collapsed flag lives in the preferences store under the panel's key, so every panel
// with the same key (the next match, the online screen) opens the way the player left it.
//
// The panel owns its content widget. When the content's natural size changes it calls
// updateGeometry(); the panel follows. Collapsing and expanding animate the panel's size over
// 180 ms, easing out, with the top edge fixed.

#include "app/hud/picture_cache.h"

#include <QSize>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace tessalor {

class CollapsiblePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 180;
    static constexpr int kHeaderHeight = 32;
    static constexpr int kPadding = 8;

    CollapsiblePanel(const QString &prefKey, char16_t icon, const QString &title, QWidget *child,
                     QWidget *parent = nullptr);

    QString prefKey() const { return m_prefKey; }
    bool collapsed() const { return m_collapsed; }
    QWidget *child() const { return m_child; }
    QWidget *header() const { return m_header; }

    // Flips the flag at once, writes it under the key and animates to the new size.
    void toggle();

    // The size the panel settles at for the current flag and content.
    QSize targetSize() const;
    bool animating() const;

    QSize sizeHint() const override { return m_current; }
    QSize minimumSizeHint() const override { return m_current; }

signals:
    void collapsedChanged(bool collapsed);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The panel is a solid surface: a press on it does not fall through to the board below.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _setCurrent(QSize size);
    void _layoutChildren();
    int _headerNaturalWidth() const;

    QString m_prefKey;
    char16_t m_icon;
    QString m_title;
    QWidget *m_header = nullptr;
    QWidget *m_child = nullptr;
    QVariantAnimation *m_anim = nullptr;
    bool m_collapsed = false;
    QSize m_current;
    PictureCache m_cache;
};

} // namespace tessalor
