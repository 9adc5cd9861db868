#pragma once
// The settings screen's "Keys" section: every match action with its keys, each a box that
// takes the next key pressed (Delete empties it), a line under an action whose key another
// action also has, and "Reset to defaults".

#include "app/input/key_bindings.h"

#include <QFrame>
#include <QPushButton>

#include <array>

class QLabel;

namespace tessalor {

class Preferences;

// A key box: clicked (or Enter/Space while focused) it waits for a key and reports it.
class KeyCaptureButton : public QPushButton {
    Q_OBJECT
public:
    explicit KeyCaptureButton(QWidget *parent = nullptr);
    void setKey(int key);
    int key() const { return m_key; }
    bool capturing() const { return m_capturing; }

signals:
    // `key` 0: the slot was emptied.
    void keyCaptured(int key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _show();
    int m_key = 0;
    bool m_capturing = false;
};

class KeysSection : public QFrame {
    Q_OBJECT
public:
    explicit KeysSection(const KeyBindings &initial, QWidget *parent = nullptr);

    const KeyBindings &bindings() const { return m_bindings; }
    void setBindings(const KeyBindings &bindings);
    bool dirty() const { return m_bindings != m_initial; }
    bool save(Preferences &prefs) const { return m_bindings.save(prefs); }
    // The conflict line under an action (empty without a conflict).
    QString conflictText(GameAction a) const;

signals:
    void changed();

private:
    void _show();

    KeyBindings m_initial;
    KeyBindings m_bindings;
    std::array<std::array<KeyCaptureButton *, KeyBindings::kSlots>, kGameActions.size()> m_boxes{};
    std::array<QLabel *, kGameActions.size()> m_conflicts{};
};

} // namespace tessalor
