/*
 * Asks whether to leave, either with one confirming button or with a list of choices, and reports
 * the answer through QDialog's result. The shorter constructors pass their text on to the one
 * taking a Question, which builds everything. A choice is stored before the dialog is accepted, so
 * whoever handles the end can read it. askToLeave opens the dialog over a screen's window and
 * turns the result into a yes or no.
 */
#include "app/hud/leave_dialog.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"

#include <QLabel>

#include "app/hud/plain_text.h"
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessalor {

LeaveGameDialog::LeaveGameDialog(const QString &message, QWidget *parent)
    : LeaveGameDialog(QStringLiteral("Leave game?"), message, QStringLiteral("Leave"), parent)
{
}

LeaveGameDialog::LeaveGameDialog(const QString &title, const QString &message, const QString &button,
                                 QWidget *parent)
    : LeaveGameDialog(Question{title, message, button, {}, {}}, parent)
{
}

LeaveGameDialog::LeaveGameDialog(const Question &question, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("leaveDialog"));
    setWindowTitle(question.title);
    setModal(true);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 18, 18, 22);
    col->setSpacing(14);
    col->addWidget(new DialogTitle(question.title, question.titleSize, true, this));

    auto *text = new QLabel(this);
    setPlainText(text, question.message);
    text->setObjectName(QStringLiteral("leaveMessage"));
    text->setWordWrap(true);
    QFont f = text->font();
    f.setPixelSize(15);
    text->setFont(f);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(theme::kTextDim));
    text->setPalette(pal);
    col->addWidget(text);
    // A hidden label takes no room in the layout, so a question without a message closes up.
    text->setVisible(!question.message.isEmpty());

    // Choices replace the single button: question.button is not shown then, and m_button is not
    // set here.
    if (!question.choices.isEmpty()) {
        // Rows a finger can hit; Tab reaches them from the keyboard.
        auto *rows = new QVBoxLayout;
        rows->setSpacing(6);
        for (int i = 0; i < question.choices.size(); ++i) {
            auto *row = new QPushButton(question.choices[i], this);
            row->setObjectName(QStringLiteral("leaveChoice"));
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(40);
            row->setStyleSheet(QStringLiteral(
                "QPushButton{color:#ECEFF1;background:rgba(255,255,255,10);border:1px solid rgba(255,255,255,18);"
                "border-radius:6px;padding:8px 14px;text-align:left;font-size:14px;}"
                "QPushButton:hover{background:rgba(255,255,255,26);}"
                "QPushButton:focus{border-color:rgba(255,255,255,90);}"
                "QPushButton:pressed{background:rgba(255,255,255,40);}"));
            // The index is captured by value, since i moves on with the loop. It must be stored
            // before accept(), which emits finished and so runs the listeners at once.
            connect(row, &QPushButton::clicked, this, [this, i] {
                m_choice = i;
                accept();
            });
            rows->addWidget(row);
            m_choices.append(row);
        }
        col->addLayout(rows);
    } else {
        auto *leave = new HexButton(question.button, this);
        leave->setObjectName(QStringLiteral("leaveButton"));
        leave->setFillColor(QColor::fromRgba(theme::kAccent));
        leave->setBorder(HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 60), 1.0}));
        leave->setMinimumWidth(140);
        col->addWidget(leave, 0, Qt::AlignRight);
        connect(leave, &QPushButton::clicked, this, &QDialog::accept);
        // Enter answers yes wherever the focus is in the dialog; Escape no.
        leave->setDefault(true);
        m_button = leave;
    }

    setFixedWidth(380);
}

void LeaveGameDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(theme::kSurface));
    p.setPen(QColor(255, 255, 255, 28));
    // The half pixel inset keeps the 1 px frame sharp and inside the dialog.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Returns at once; the answer comes later through the callback, and the returned dialog is already
// open.
LeaveGameDialog *askToLeave(QWidget *screen, const QString &message, std::function<void(bool leave)> answered)
{
    auto *dialog = new LeaveGameDialog(message);
    DialogScrim *scrim = openInWindow(dialog, screen);
    // The scrim belongs to the window, which may outlive the screen (a page of the navigator).
    QObject::connect(screen, &QObject::destroyed, scrim, &QObject::deleteLater);
    // finished comes for both accepting and rejecting, so Escape answers false. With the screen as
    // context the callback is dropped once the screen is destroyed, so it may safely refer to the
    // screen.
    QObject::connect(dialog, &QDialog::finished, screen,
                     [answered = std::move(answered)](int result) { answered(result == QDialog::Accepted); });
    return dialog;
}

} // namespace tessalor
