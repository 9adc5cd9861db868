// Tessalor: territory capture on a hexagonal board.
#include "app/account/settings_sections.h"
#include "app/app_version.h"
#include "app/command_line.h"
#include "app/audio/sound_engine.h"
#include "app/audio/sound_settings.h"
#include "app/shell/navigator.h"
#include "app/storage/preferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdio>

namespace {

// A short tick for every button pressed, by the mouse or by the keyboard, anywhere in the game.
class ButtonClickSounds final : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && button->rect().contains(mouse->position().toPoint()))
                tessalor::playSound(tessalor::SoundEffect::menuButton);
        } else if (event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat() && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
                tessalor::playSound(tessalor::SoundEffect::menuButton);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Fractional scale factors (125 %, 150 %) drawn as they are, not rounded to whole pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessalor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessalor"));
    QApplication::setApplicationVersion(tessalor::appVersion());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(tessalor::TessalorApp::kDesktopId));

    const tessalor::CommandLineOutcome command = tessalor::parseCommandLine(QApplication::arguments());
    if (!command.run) {
        std::fputs(command.output.toLocal8Bit().constData(), stdout);
        std::fputs(command.error.toLocal8Bit().constData(), stderr);
        return command.exitCode;
    }

    // The sounds are made and played on their own thread; without an audio device the game is
    // silent and carries on.
    tessalor::quietMissingSoundServer();
    const auto sound = tessalor::SoundEngine::forThisDevice();
    {
        const tessalor::Preferences prefs;
        sound->setSettings(tessalor::SoundSettings::load(prefs));
        tessalor::setColourScheme(tessalor::ColourSection::stored(prefs));
    }
    tessalor::SoundEngine::setCurrent(sound.get());
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, sound.get(),
                     [s = sound.get()](Qt::ApplicationState state) { s->setWindowActive(state == Qt::ApplicationActive); });
    sound->setMusic(tessalor::MusicTrack::menu);
    ButtonClickSounds clicks;
    app.installEventFilter(&clicks);

    tessalor::TessalorApp window(nullptr, command.options.connect);
    window.restoreWindowState();
    window.show();
    return app.exec();
}
