#pragma once
// Heading row of every dialog of the game: the title taking the free width, then a compact close
// button. Dialogs disable the close button while they are busy (for example while signing in).

#include <QToolButton>
#include <QWidget>

#include <optional>

class QLabel;

namespace tessalor {

// A compact close icon with the tooltip "Close". Enabled, a press rejects the enclosing dialog
// (no answer, as the system back action would); disabled, it is greyed and does nothing.
class DialogCloseButton : public QToolButton {
    Q_OBJECT
public:
    explicit DialogCloseButton(bool enabled = true, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _closeDialog();
};

class DialogTitle : public QWidget {
    Q_OBJECT
public:
    // fontSize none: the dialogs' default title size (20 px).
    static constexpr double kDefaultFontSize = 20.0;

    explicit DialogTitle(const QString &text, std::optional<double> fontSize = {}, bool closeEnabled = true,
                         QWidget *parent = nullptr);

    QString text() const;
    void setCloseEnabled(bool enabled);
    DialogCloseButton *closeButton() const { return m_close; }

private:
    QLabel *m_label = nullptr;
    DialogCloseButton *m_close = nullptr;
};

} // namespace tessalor
