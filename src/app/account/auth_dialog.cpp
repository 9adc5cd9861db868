/*
 * Shows a modal e-mail sign-in form that doubles as the account-creation form and can also hand
 * over to a Google flow. The handlers change m_creating, m_busy or m_errorText, and _refresh then
 * derives texts, visibility and enabled states from those three. Both requests run as coroutines:
 * they turn busy on before the first wait, check afterwards that the dialog still exists, then
 * either accept it or return to idle. The busy flag is what keeps a second request or a mode
 * switch from starting meanwhile. A small spinner widget covers the action button during that
 * time.
 */
#include "app/account/auth_dialog.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/net/corvalen.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tessalor {

// A small turning arc in the accent colour, shown in place of a button's label while busy.
class BusySpinner : public QWidget {
public:
    // Turns by a timer that runs only while the widget is shown. It sits in no layout, so it
    // positions itself on the button: once on each show and again when the button is resized.
    explicit BusySpinner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("busySpinner"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(22, 22);
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // 7 degrees every 16 ms is a full turn in about 0.8 s (360 / 7 is roughly 51 ticks).
            // The modulo keeps the angle in 0 to 359: 357 + 7 gives 4.
            m_angle = (m_angle + 7) % 360;
            update();
        });
        // The layout may size the button after the spinner was placed, and a child hears nothing
        // of its parent's resize, hence the filter.
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            _centre();
        return QWidget::eventFilter(watched, event);
    }
    void showEvent(QShowEvent *) override
    {
        _centre();
        m_timer.start();
    }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(Qt::white, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock, so the
        // negated start makes the arc turn clockwise. The span is 270 * 16 = 4320, three quarters
        // of a circle.
        p.drawArc(r, -m_angle * 16, 270 * 16);
    }

private:
    void _centre() { move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2); }

    QTimer m_timer;
    int m_angle = 0;
};

namespace {

// The # selectors match object names, so a widget renamed below loses its look without any error.
// The two HexButtons are coloured through setters instead.
const char *const kStyle =
    "QLineEdit { background: #252933; color: #ECEFF1; border: 1px solid #3A3F4B; border-radius: 8px;"
    " padding: 0 12px; font-size: 15px; selection-background-color: #FF5252; }"
    "QLineEdit:focus { border: 1px solid #FF5252; }"
    "QLineEdit:disabled { color: #9AA0AA; }"
    "#authSwitch { color: #FF5252; background: transparent; border: none; font-size: 14px; padding: 4px 6px; }"
    "#authSwitch:hover { text-decoration: underline; }"
    "#authSwitch:focus { border: 1px solid rgba(255,82,82,0.6); border-radius: 6px; }"
    "#authSwitch:disabled { color: #6A707A; }"
    "#authError { color: #FF6E6E; font-size: 14px; background: transparent; }"
    "#authOr { color: #9AA0AA; font-size: 13px; background: transparent; }"
    "#authRule { background: rgba(255,255,255,0.12); }";

QFrame *rule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("authRule"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

AuthDialog::GoogleFlow AuthDialog::defaultGoogleFlow(const Account &account)
{
    // Only the service address is captured, by value, so the stored flow does not depend on the
    // Account staying alive.
    return [apiRoot = account.apiRoot()](QObject *owner) { return signInWithGoogle(apiRoot, owner); };
}

AuthDialog::AuthDialog(Account &account, GoogleFlow google, QWidget *parent)
    : QDialog(parent), m_account(&account), m_google(google ? std::move(google) : defaultGoogleFlow(account))
{
    setObjectName(QStringLiteral("authDialog"));
    setWindowTitle(QStringLiteral("Sign in"));
    setModal(true);
    setStyleSheet(QString::fromLatin1(kStyle));
    setFixedWidth(400);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 18, 18, 22);
    col->setSpacing(10);

    m_title = new DialogTitle(QStringLiteral("Sign in"), {}, true, this);
    col->addWidget(m_title);
    col->addSpacing(4);

    m_email = _input(QStringLiteral("authEmail"), QStringLiteral("Email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_password = _input(QStringLiteral("authPassword"), QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // "•" for each hidden character, whatever the style would pick.
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_displayName = _input(QStringLiteral("authDisplayName"), QStringLiteral("Display name"));
    // This is the same order in which Enter walks through the inputs in eventFilter; keep the two
    // in step.
    for (QLineEdit *input : {m_email, m_password, m_displayName})
        col->addWidget(input);

    auto *divider = new QWidget(this);
    auto *dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 4, 0, 4);
    dividerRow->setSpacing(10);
    auto *orLabel = new QLabel(QStringLiteral("or"), divider);
    orLabel->setObjectName(QStringLiteral("authOr"));
    dividerRow->addWidget(rule(divider), 1, Qt::AlignVCenter);
    dividerRow->addWidget(orLabel);
    dividerRow->addWidget(rule(divider), 1, Qt::AlignVCenter);
    col->addWidget(divider);

    m_googleButton = new HexButton(QStringLiteral("Continue with Google"), this);
    m_googleButton->setObjectName(QStringLiteral("authGoogle"));
    m_googleButton->setFillColor(QColor::fromRgba(theme::kSurfaceHigh));
    m_googleButton->setTextColor(Qt::white);
    m_googleButton->setBorder(HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 110), 1.2}));
    m_googleButton->setMinimumHeight(42);
    m_googleButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_googleButton->setCursor(Qt::PointingHandCursor);
    col->addWidget(m_googleButton);
    connect(m_googleButton, &QPushButton::clicked, this, &AuthDialog::continueWithGoogle);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("authError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText); // the service's words, never markup
    col->addWidget(m_error);

    m_switch = new QPushButton(this);
    m_switch->setObjectName(QStringLiteral("authSwitch"));
    m_switch->setCursor(Qt::PointingHandCursor);
    m_switch->setFlat(true);
    col->addWidget(m_switch, 0, Qt::AlignHCenter);
    connect(m_switch, &QPushButton::clicked, this, [this] { setCreating(!m_creating); });

    m_action = new HexButton(QStringLiteral("Sign in"), this);
    m_action->setObjectName(QStringLiteral("authAction"));
    m_action->setFillColor(QColor::fromRgba(theme::kAccent));
    m_action->setTextColor(Qt::white);
    m_action->setBorder(HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 60), 1.0}));
    m_action->setMinimumSize(140, 42);
    m_action->setCursor(Qt::PointingHandCursor);
    // Busy looks busy, not disabled: the spinner sits on the red button.
    m_action->setGreyWhenDisabled(false);
    QFont bold = m_action->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    m_action->setFont(bold);
    col->addSpacing(2);
    col->addWidget(m_action, 0, Qt::AlignRight);
    connect(m_action, &QPushButton::clicked, this, &AuthDialog::submit);

    // A child of the button but not part of any layout, so it floats over the label area. It must
    // exist before the first _refresh, which sets its visibility.
    m_spinner = new BusySpinner(m_action);
    m_spinner->hide();

    // No button is the dialog's default: Enter in an input must not submit.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setDefault(false);

    _refresh();
    m_email->setFocus(Qt::OtherFocusReason);
}

AuthDialog::~AuthDialog()
{
    *m_alive = false;
    // A Google step that resumes during this delete reads the flag through its own shared copy and
    // leaves the dialog alone. Deleting a child by hand also takes it off the parent's list, so
    // QObject does not delete it again.
    delete m_googleOwner;
}

QLineEdit *AuthDialog::_input(const QString &name, const QString &placeholder)
{
    auto *input = new QLineEdit(this);
    input->setObjectName(name);
    input->setPlaceholderText(placeholder);
    input->setAccessibleName(placeholder);
    input->setMinimumHeight(38);
    input->setMaxLength(320);
    input->setClearButtonEnabled(false);
    input->installEventFilter(this);
    return input;
}

bool AuthDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in an input moves on: to the next shown input, then to the action button.
    auto *input = qobject_cast<QLineEdit *>(watched);
    if (!input || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    const QList<QLineEdit *> order{m_email, m_password, m_displayName};
    // In sign-in mode Enter in the password (index 1) tries index 2, finds the display name
    // hidden, and falls through to the action button. isVisibleTo asks whether the input would
    // show along with the dialog, so the walk does not depend on the dialog being on screen.
    for (qsizetype i = order.indexOf(input) + 1; i < order.size(); ++i) {
        if (order[i]->isVisibleTo(this)) {
            order[i]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    if (m_action->isEnabled())
        m_action->setFocus(Qt::TabFocusReason);
    return true;
}

void AuthDialog::setCreating(bool creating)
{
    // A running request was started for one mode; switching now would make the labels disagree
    // with it.
    if (m_busy)
        return;
    m_creating = creating;
    m_errorText.reset();
    _refresh();
}

void AuthDialog::_setBusy(bool busy)
{
    m_busy = busy;
    _refresh();
}

void AuthDialog::_setError(std::optional<QString> text)
{
    m_errorText = std::move(text);
    _refresh();
}

// Maps the whole state to the widgets. It needs every widget to exist, so the constructor calls it
// near its end, and a new control that depends on the state belongs here too.
void AuthDialog::_refresh()
{
    m_title->findChild<QLabel *>(QStringLiteral("dialogTitleText"))
        ->setText(m_creating ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
    setWindowTitle(m_creating ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
    m_title->setCloseEnabled(!m_busy);
    m_displayName->setVisible(m_creating);
    m_googleButton->setEnabled(!m_busy);
    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText.value_or(QString()));
    m_switch->setText(m_creating ? QStringLiteral("Have an account? Sign in")
                                 : QStringLiteral("New here? Create an account"));
    m_switch->setEnabled(!m_busy);
    // Busy wins over the mode: the label is emptied so that the spinner does not lie over text.
    m_action->setText(m_busy ? QString() : m_creating ? QStringLiteral("Create") : QStringLiteral("Sign in"));
    m_action->setEnabled(!m_busy);
    m_action->setCursor(m_busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_spinner->setVisible(m_busy);
    // A control that just lost its use must not keep the focus hidden in it.
    if (m_busy && focusWidget() && !focusWidget()->isEnabled())
        m_email->setFocus(Qt::OtherFocusReason);
}

void AuthDialog::submit()
{
    // _submit runs at once up to its first wait and sets busy on the way, so a second click finds
    // the flag set here.
    if (!m_busy)
        _submit();
}

void AuthDialog::continueWithGoogle()
{
    if (!m_busy)
        _google();
}

QCoro::Task<> AuthDialog::_submit()
{
    // The coroutine outlives the call, and the dialog can be deleted while it waits. After a
    // co_await, `self` must be tested before any member is used.
    QPointer<AuthDialog> self(this);
    QPointer<Account> account = m_account;
    if (!account)
        co_return;
    _setError(std::nullopt);
    _setBusy(true);
    // Taken as typed: the account trims what it trims, the service judges the rest.
    const bool creating = m_creating;
    // Copied before waiting: the inputs stay enabled while busy, and later typing must not reach
    // the running request.
    const QString email = m_email->text();
    const QString password = m_password->text();
    const QString displayName = m_displayName->text();

    std::optional<QString> failure;
    try {
        if (creating)
            co_await account->registerAccount(email, password, displayName);
        else
            co_await account->login(email, password);
    } catch (const CorvalenException &e) {
        failure = e.message();
    } catch (...) {
        failure = QString::fromLatin1(kSomethingWrong);
    }
    if (!self)
        co_return;
    if (!failure) {
        // Busy stays set on success, so nothing can be submitted again while the dialog closes.
        accept();
        co_return;
    }
    // Written directly because _setError refreshes anyway; the widgets then change once, from busy
    // to idle with the error.
    m_busy = false;
    _setError(failure);
}

// Runs two steps, the browser flow for a token and then the account's own sign-in with it. Only a
// failure of the second one shows an error line.
QCoro::Task<> AuthDialog::_google()
{
    QPointer<AuthDialog> self(this);
    const std::shared_ptr<const bool> alive = m_alive;
    QPointer<Account> account = m_account;
    GoogleFlow flow = m_google; // the dialog may be gone when the browser comes back
    _setError(std::nullopt);
    _setBusy(true);

    std::optional<GoogleSignInResult> result;
    try {
        result = co_await flow(m_googleOwner);
    } catch (...) {
        // A flow that throws counts the same as one that was abandoned.
        result.reset();
    }
    if (!result || !account) {
        // Abandoned, or no token: back to idle without a word.
        if (self && *alive)
            _setBusy(false);
        co_return;
    }

    std::optional<QString> failure;
    try {
        co_await account->completeOAuth(result->token, result->picture, result->name);
    } catch (const CorvalenException &e) {
        failure = e.message();
    } catch (...) {
        failure = QString::fromLatin1(kGoogleFailed);
    }
    if (!self || !*alive)
        co_return;
    if (!failure) {
        accept();
        co_return;
    }
    m_busy = false;
    _setError(failure);
}

void AuthDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter never reaches QDialog's default-button handling from an input; on a focused button
    // it presses that button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is accepted whatever has the focus; a disabled button or another kind of widget
        // simply gets no click.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AuthDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it is drawn sharp and
    // inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(box, QColor::fromRgba(theme::kSurface));
    p.setPen(QColor(255, 255, 255, 28));
    p.drawPath(box);
}

// The dialog is made without a parent and openInWindow places it. The e-mail input is then focused
// once more, found by its object name, now that the dialog is in its window.
AuthDialog *showAuthDialog(QWidget *over, Account &account, AuthDialog::GoogleFlow google)
{
    auto *dialog = new AuthDialog(account, std::move(google));
    openInWindow(dialog, over);
    dialog->findChild<QLineEdit *>(QStringLiteral("authEmail"))->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace tessalor
