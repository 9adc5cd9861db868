// gallery_signin <output directory>: renders the sign-in dialog over the main menu in its sign-in
// mode, in create-account mode with an error line, and busy, at a large, a narrow and the
// smallest window, as PNG files. Runs offscreen against a throw-away preferences store; run it
// with QT_SCALE_FACTOR=2 for the HiDPI look.
#include "app/hud/app_theme.h"
#include "app/account/auth_dialog.h"
#include "app/home/main_menu.h"
#include "app/net/signal_wait.h"
#include "app/shell/navigator.h"
#include "app/storage/preferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace tessalor;

namespace {

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(QWidget &w, const QDir &dir, const QString &name)
{
    wait(60);
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A browser step that never comes back, to show the busy dialog.
class NeverBack : public QObject {
    Q_OBJECT
signals:
    void never(std::optional<GoogleSignInResult>);
};

bool shots(const QDir &dir, QSize size, const QString &tag)
{
    NeverBack never;
    MainMenu::Routes routes = MainMenu::defaultRoutes();
    routes.signIn = [&never](QWidget *menu, Account &account) {
        showAuthDialog(menu, account, [&never](QObject *) -> QCoro::Task<std::optional<GoogleSignInResult>> {
            auto back = untilSignal(&never, &NeverBack::never);
            const auto result = co_await back;
            co_return result ? *result : std::nullopt;
        });
    };
    // Nothing listens on port 9 of this machine: sign-in fails as unreachable, at once.
    auto account = std::make_unique<Account>(QStringLiteral("http://127.0.0.1:9/api/db/tessalor"));
    Navigator nav;
    nav.resize(size);
    auto *menu = new MainMenu(nullptr, routes, std::move(account));
    nav.push(menu);
    nav.show();
    wait(50);
    menu->findChild<QAbstractButton *>(QStringLiteral("signInButton"))->click();
    auto *dialog = nav.findChild<AuthDialog *>();
    dialog->findChild<QLineEdit *>(QStringLiteral("authEmail"))->setText(QStringLiteral("ann@example.org"));
    dialog->findChild<QLineEdit *>(QStringLiteral("authPassword"))->setText(QStringLiteral("hexagons"));
    bool ok = save(nav, dir, QStringLiteral("signin_%1").arg(tag));

    dialog->setCreating(true);
    dialog->findChild<QLineEdit *>(QStringLiteral("authDisplayName"))->setText(QStringLiteral("Ann"));
    dialog->submit();
    QElapsedTimer t;
    t.start();
    while (dialog->busy() && t.elapsed() < 5000)
        wait(20);
    ok = save(nav, dir, QStringLiteral("signin_%1_create_error").arg(tag)) && ok;

    dialog->continueWithGoogle();
    ok = save(nav, dir, QStringLiteral("signin_%1_busy").arg(tag)) && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_signin <output directory>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    theme::apply(app);
    QTemporaryDir store;
    Preferences::setDefaultFilePath(store.filePath(QStringLiteral("gallery.ini")));

    bool ok = shots(dir, QSize(1280, 800), QStringLiteral("wide"));
    ok = shots(dir, QSize(800, 500), QStringLiteral("narrow")) && ok;
    ok = shots(dir, TessalorApp::kMinimumSize, QStringLiteral("smallest")) && ok;
    return ok ? 0 : 1;
}

#include "gallery_signin.moc"
