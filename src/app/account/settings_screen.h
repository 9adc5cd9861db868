#pragma once
// The settings screen: the display name (signed in), how collected boost pills are handled, the
// on-screen direction pad, sound levels, colours, the keys of a match, the servers the game
// uses, the moderation screen (administrators) and deleting the account.
// Edits are collected on the screen and applied together by the floating SAVE button, which is
// there only while something differs from what the screen opened with.

#include "app/net/corvalen.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace tessalor {

class ClickableRow;
class ColourSection;
class HexButton;
class KeysSection;
class SoundSection;
class ServersSection;
class Spinner;
class ToggleSwitch;

// The red SAVE button that floats over the bottom right of the settings screen. It grows from
// nothing to full size (150 ms, a slight overshoot) when shown and shrinks away when hidden; while
// busy a small spinner takes the place of its check icon.
class FloatingSaveButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;

    explicit FloatingSaveButton(QWidget *parent = nullptr);
    // Animates towards shown (full size, enabled) or hidden (nothing, disabled).
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    double scale() const { return m_scale; }
    void setBusy(bool busy);
    QSize sizeHint() const override { return {148, 50}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_shown = false;
    bool m_busy = false;
    double m_scale = 0.0;
    QVariantAnimation *m_animation = nullptr;
    Spinner *m_spinner = nullptr;
};

// "Delete account?": the consequences, a confirmation switch, and "Delete", enabled only while the
// switch is on. Accepted only by "Delete".
class DeleteAccountDialog : public QDialog {
    Q_OBJECT
public:
    // `email` none or empty: "your account".
    explicit DeleteAccountDialog(const std::optional<QString> &email, QWidget *parent = nullptr);
    ToggleSwitch *confirmSwitch() const { return m_switch; }
    HexButton *deleteButton() const { return m_delete; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text = nullptr;
    ToggleSwitch *m_switch = nullptr;
    HexButton *m_delete = nullptr;
};

class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    SettingsScreen(Account &account, bool boostInventory, bool directionPad, QWidget *parent = nullptr);

    // Signed in, and the trimmed name is not empty and differs from the name at opening.
    bool nameChanged() const;
    // A changed name, boost handling or pad switch, sound level, colour scheme, key or server address.
    bool dirty() const;
    bool busy() const { return m_busy; }
    bool boostInventory() const { return m_boostInventory; }
    bool directionPad() const { return m_directionPad; }
    void setBoostInventory(bool on);
    void setDirectionPad(bool on);

    // Applies the edits: the name first, then the device preferences; closes on success.
    // Nothing happens unless dirty and not busy.
    void save();
    // Opens the confirmation dialog of the delete flow (returned, shown window-modal).
    DeleteAccountDialog *startDelete();

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _save();
    QCoro::Task<> _delete();
    void _update();
    void _placeSave();
    QWidget *_nameSection();
    QWidget *_boostSection();
    QWidget *_controlsSection();
    QWidget *_adminSection();
    QWidget *_accountSection();

    QPointer<Account> m_account;
    bool m_signedIn = false;
    QString m_initialName;
    bool m_initialBoost;
    bool m_initialPad;
    bool m_boostInventory;
    bool m_directionPad;
    bool m_busy = false;

    QLineEdit *m_name = nullptr;
    QButtonGroup *m_boost = nullptr;
    QLabel *m_boostCaption = nullptr;
    ToggleSwitch *m_pad = nullptr;
    SoundSection *m_sound = nullptr;
    ColourSection *m_colours = nullptr;
    KeysSection *m_keys = nullptr;
    ServersSection *m_servers = nullptr;
    ClickableRow *m_deleteRow = nullptr;
    FloatingSaveButton *m_save = nullptr;
};

} // namespace tessalor
