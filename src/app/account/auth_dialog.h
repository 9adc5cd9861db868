#pragma once
// The sign-in dialog of the main menu's account card: e-mail and password sign-in, creating an
// account with a display name, and "Continue with Google". It only collects input, calls the
// Account, shows progress and the error line, and closes itself on success; the menu learns of
// the new session through the account's changed() signal.
//
// Closing the dialog while a request is under way does not cancel it: the account is still
// updated, only the dialog's own updates are skipped. The Google browser step does end with the
// dialog: its listener closes. Enter in an input never submits; it moves
// on to the next input, and from the last one to the action button (Enter there submits).

#include "app/net/google_signin.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessalor {

class Account;
class BusySpinner;
class DialogTitle;
class HexButton;

class AuthDialog : public QDialog {
    Q_OBJECT

public:
    // The Google browser step; absent when the player abandoned it or no token came back. It
    // ends, abandoned, as soon as `owner` is destroyed (the dialog destroys it when it goes).
    using GoogleFlow = std::function<QCoro::Task<std::optional<GoogleSignInResult>>(QObject *owner)>;
    // The game's: signInWithGoogle against the account's own service.
    static GoogleFlow defaultGoogleFlow(const Account &account);

    static constexpr const char *kSomethingWrong = "Something went wrong. Please try again.";
    static constexpr const char *kGoogleFailed = "Google sign-in failed. Please try again.";

    explicit AuthDialog(Account &account, GoogleFlow google = {}, QWidget *parent = nullptr);
    ~AuthDialog() override;

    bool creating() const { return m_creating; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_errorText; }

    // Switches between sign-in and create-account; the inputs keep their text, the error goes.
    void setCreating(bool creating);
    // The action button: sign in or create the account with the inputs as typed.
    void submit();
    // "Continue with Google".
    void continueWithGoogle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _submit();
    QCoro::Task<> _google();
    void _setBusy(bool busy);
    void _setError(std::optional<QString> text);
    void _refresh();
    QLineEdit *_input(const QString &name, const QString &placeholder);

    // False from the start of the dialog's destruction: a step that ends because the dialog
    // goes must not take it for alive, as a QPointer to a widget still does while it goes.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // What the Google step is run for: deleted first thing in the destructor, while the dialog
    // is still whole, so that step ends there.
    QObject *m_googleOwner = new QObject(this);
    QPointer<Account> m_account;
    GoogleFlow m_google;
    bool m_creating = false;
    bool m_busy = false;
    std::optional<QString> m_errorText;

    DialogTitle *m_title = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_displayName = nullptr;
    HexButton *m_googleButton = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_switch = nullptr;
    HexButton *m_action = nullptr;
    BusySpinner *m_spinner = nullptr;
};

// Opens the sign-in dialog inside the window of `over` and returns at once; the dialog deletes
// itself when it closes.
AuthDialog *showAuthDialog(QWidget *over, Account &account, AuthDialog::GoogleFlow google = {});

} // namespace tessalor
