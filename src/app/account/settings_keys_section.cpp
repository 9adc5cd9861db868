/*
 * Captures single key presses to rebind match actions and shows which keys are shared between
 * actions. A captured key travels from its box through keyCaptured into a copy of the current
 * bindings, and setBindings() adopts that copy, refreshes the boxes and conflict lines and emits
 * changed(). The reset button takes the same path. The bindings given at construction stay
 * untouched as the reference for dirty(), and nothing reaches the store until save() is called.
 */
#include "app/account/settings_keys_section.h"

#include "app/hud/screen_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tessalor {

namespace {

const QString kTitleStyle = QStringLiteral("color: #ECEFF1; font-size: 14px; font-weight: 600;");
const QString kConflictStyle = QStringLiteral("color: #FF8A80; font-size: 12px;");
const QString kBoxStyle = QStringLiteral(
    "QPushButton { background: #101217; color: #ECEFF1; border: 1px solid #3A3F4B; border-radius: 6px;"
    " padding: 5px 10px; font-size: 13px; min-width: 64px; }"
    "QPushButton:focus { border: 1px solid #ECEFF1; }"
    "QPushButton[capturing=\"true\"] { border: 1px solid #FF5252; color: #FF8A80; }"
    "QPushButton[conflict=\"true\"] { border: 1px solid #FF8A80; }");

bool isModifier(int key)
{
    // Key code 0 is refused along with the modifiers because 0 stands for an empty slot in the
    // bindings.
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == 0
        || key == Qt::Key_unknown;
}

} // namespace

KeyCaptureButton::KeyCaptureButton(QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("keyBox"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(kBoxStyle);
    connect(this, &QPushButton::clicked, this, [this] {
        // A second click while waiting cancels the capture and leaves the bound key as it was.
        m_capturing = !m_capturing;
        _show();
    });
    _show();
}

void KeyCaptureButton::setKey(int key)
{
    // Sets the key without emitting keyCaptured, so KeysSection::_show() can refresh the boxes
    // without starting another binding change.
    m_key = key;
    _show();
}

bool KeyCaptureButton::event(QEvent *event)
{
    // While waiting, Tab and the other keys the focus chain would take are keys to bind too.
    if (m_capturing && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QPushButton::event(event);
}

void KeyCaptureButton::keyPressEvent(QKeyEvent *event)
{
    if (!m_capturing) {
        QPushButton::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // A modifier pressed alone keeps the box waiting: Shift followed by A binds A, without the
    // Shift. Repeats are swallowed too, so a key still held down from before is not taken as the
    // choice.
    if (event->isAutoRepeat() || isModifier(key)) {
        event->accept();
        return;
    }
    // The box is brought to its final state before the signal goes out, because the receiver may
    // call setKey() on this same box while handling it. As Delete is turned into 0 here, it cannot
    // itself be bound through a box.
    m_capturing = false;
    m_key = key == Qt::Key_Delete ? 0 : key;
    _show();
    event->accept();
    emit keyCaptured(m_key);
}

void KeyCaptureButton::focusOutEvent(QFocusEvent *event)
{
    // Losing focus ends the wait with the old key kept, so a box does not go on waiting after the
    // player has moved elsewhere.
    if (m_capturing) {
        m_capturing = false;
        _show();
    }
    QPushButton::focusOutEvent(event);
}

void KeyCaptureButton::_show()
{
    setText(m_capturing ? QStringLiteral("Press a key…") : m_key == 0 ? QStringLiteral("—") : keyText(m_key));
    setProperty("capturing", m_capturing);
    // Qt does not re-evaluate property selectors such as [capturing="true"] when a dynamic
    // property changes; polishing the widget again applies the matching border.
    style()->unpolish(this);
    style()->polish(this);
}

KeysSection::KeysSection(const KeyBindings &initial, QWidget *parent)
    : QFrame(parent), m_initial(initial), m_bindings(initial)
{
    QFrame *box = sectionBox(QStringLiteral("Keys"), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    auto *column = qobject_cast<QVBoxLayout *>(box->layout());
    column->addWidget(plainLabel(QStringLiteral("Click a key box, then press the key. Delete empties it."),
                                 QStringLiteral("color: #9AA0AA; font-size: 13px;"), box));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    int row = 0;
    for (GameAction a : kGameActions) {
        // The enum value is the index into m_boxes and m_conflicts, so the actions' values must
        // stay within the size of kGameActions. Each action uses two grid rows: the first has its
        // title and boxes in rows 0 and 1's upper one, the next action starts at row 2.
        const auto i = static_cast<std::size_t>(a);
        auto *label = plainLabel(title(a), kTitleStyle, box);
        grid->addWidget(label, row, 0);
        for (std::size_t slot = 0; slot < KeyBindings::kSlots; ++slot) {
            auto *b = new KeyCaptureButton(box);
            b->setObjectName(QStringLiteral("key_%1_%2").arg(QLatin1String(name(a).data(), static_cast<qsizetype>(name(a).size()))).arg(slot));
            static const char *const kOrdinals[] = {", first key", ", second key", ", third key"};
            b->setAccessibleName(title(a) + QLatin1String(kOrdinals[std::min<std::size_t>(slot, 2)]));
            connect(b, &KeyCaptureButton::keyCaptured, this, [this, a, slot](int key) {
                // The edit is made on a copy because setBindings() compares it with m_bindings;
                // changing m_bindings directly would look like no change and skip the refresh and
                // the signal.
                KeyBindings next = m_bindings;
                next.setKey(a, slot, key);
                setBindings(next);
            });
            m_boxes[i][slot] = b;
            grid->addWidget(b, row, 1 + static_cast<int>(slot));
        }
        auto *conflict = plainLabel(QString(), kConflictStyle, box);
        conflict->setObjectName(QStringLiteral("conflict_%1").arg(QLatin1String(name(a).data(), static_cast<qsizetype>(name(a).size()))));
        m_conflicts[i] = conflict;
        grid->addWidget(conflict, row + 1, 0, 1, 1 + static_cast<int>(KeyBindings::kSlots));
        row += 2;
    }
    column->addLayout(grid);

    auto *reset = new QPushButton(QStringLiteral("Reset to defaults"), box);
    reset->setObjectName(QStringLiteral("resetKeys"));
    reset->setStyleSheet(kBoxStyle);
    reset->setCursor(Qt::PointingHandCursor);
    connect(reset, &QPushButton::clicked, this, [this] { setBindings(KeyBindings::defaults()); });
    column->addWidget(reset, 0, Qt::AlignLeft);
    _show();
}

void KeysSection::setBindings(const KeyBindings &bindings)
{
    if (bindings == m_bindings)
        return;
    m_bindings = bindings;
    // The boxes are refreshed before changed() is emitted, so a listener finds both the display
    // and dirty() up to date.
    _show();
    emit changed();
}

QString KeysSection::conflictText(GameAction a) const
{
    const auto others = m_bindings.conflicts(a);
    if (others.empty())
        return {};
    QStringList names;
    for (GameAction o : others)
        names << title(o);
    return QStringLiteral("Also used for: ") + names.join(QStringLiteral(", "));
}

void KeysSection::_show()
{
    for (GameAction a : kGameActions) {
        const auto i = static_cast<std::size_t>(a);
        const QString text = conflictText(a);
        m_conflicts[i]->setText(text);
        m_conflicts[i]->setVisible(!text.isEmpty());
        for (std::size_t slot = 0; slot < KeyBindings::kSlots; ++slot) {
            KeyCaptureButton *b = m_boxes[i][slot];
            const int key = m_bindings.keys(a)[slot];
            b->setKey(key);
            // Empty slots never count as shared, nor does one key held twice by the same action.
            // If two different actions both hold W, in whichever slots, both boxes are marked.
            const bool shared = key != 0 && std::any_of(kGameActions.begin(), kGameActions.end(), [&](GameAction o) {
                const auto &k = m_bindings.keys(o);
                return o != a && std::find(k.begin(), k.end(), key) != k.end();
            });
            b->setProperty("conflict", shared);
            // setKey() above has already polished the box, but before this property was set, so it
            // has to be done again for the conflict border.
            b->style()->unpolish(b);
            b->style()->polish(b);
        }
    }
}

} // namespace tessalor
