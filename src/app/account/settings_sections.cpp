/*
 * Builds the sound and colour sections, each keeping the values it opened with beside the ones
 * being edited. A slider, switch or button passes its new value to setSettings() or setScheme(),
 * which drops an unchanged value, keeps a new one, refreshes the controls through _show() and then
 * emits changed(). The preferences, the sound engine and the game's colours stay untouched until
 * save(), which stores first and applies the values to the running game only when storing worked.
 */
#include "app/account/settings_sections.h"

#include "app/audio/sound_engine.h"
#include "app/hud/screen_parts.h"
#include "app/storage/preferences.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace tessalor {

namespace {

const QString kTitleStyle = QStringLiteral("color: #ECEFF1; font-size: 15px; font-weight: 600;");
const QString kCaptionStyle = QStringLiteral("color: #9AA0AA; font-size: 13px;");

const QString kStandardCaption = QStringLiteral("The game's usual colours.");
const QString kSafeCaption = QStringLiteral(
    "Colours that stay apart with any colour vision, and a mark on each player's land.");

// Only "%1" is replaced; the lone percent sign stays, so 40 gives "40 %".
QString percent(int v) { return QStringLiteral("%1 %").arg(v); }

} // namespace

SoundSection::SoundSection(const SoundSettings &initial, QWidget *parent)
    : QFrame(parent), m_initial(initial), m_settings(initial)
{
    QFrame *box = sectionBox(QStringLiteral("Sound"), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    // Builds one row of the grid. `value` refers to the member pointer itself, so the label made
    // here is the one _show() fills in later; its minimum width steadies the column while the
    // number of digits changes.
    const auto slider = [&](int row, const QString &title, const char *name, QLabel *&value) {
        auto *label = plainLabel(title, kTitleStyle, box);
        auto *s = new QSlider(Qt::Horizontal, box);
        s->setObjectName(QLatin1String(name));
        s->setAccessibleName(title);
        s->setRange(0, 100);
        s->setSingleStep(5);
        s->setPageStep(10);
        value = plainLabel(QString(), kCaptionStyle, box);
        value->setMinimumWidth(44);
        label->setBuddy(s);
        grid->addWidget(label, row, 0);
        grid->addWidget(s, row, 1);
        grid->addWidget(value, row, 2);
        return s;
    };
    m_master = slider(0, QStringLiteral("Master volume"), "soundMaster", m_masterValue);
    m_effects = slider(1, QStringLiteral("Effects volume"), "soundEffects", m_effectsValue);
    m_music = slider(2, QStringLiteral("Music volume"), "soundMusic", m_musicValue);
    // Relies on sectionBox() having given the box a QVBoxLayout: the cast yields null for another
    // layout type.
    qobject_cast<QVBoxLayout *>(box->layout())->addLayout(grid);

    auto *row = new QHBoxLayout;
    auto *title = plainLabel(QStringLiteral("Mute when the window is not focused"), kTitleStyle, box);
    row->addWidget(title, 1);
    m_mute = new ToggleSwitch(box);
    m_mute->setObjectName(QStringLiteral("muteUnfocusedSwitch"));
    m_mute->setAccessibleName(title->text());
    row->addWidget(m_mute, 0, Qt::AlignVCenter);
    qobject_cast<QVBoxLayout *>(box->layout())->addLayout(row);

    // One handler serves the three sliders by taking the field as a member pointer. Moving the
    // effects slider to 40 copies the current settings, sets only `effects` to 40 and passes the
    // copy on, so the other levels and the mute switch keep their values.
    const auto bind = [this](QSlider *s, int SoundSettings::*field) {
        connect(s, &QSlider::valueChanged, this, [this, field](int v) {
            SoundSettings next = m_settings;
            next.*field = v;
            setSettings(next);
        });
    };
    bind(m_master, &SoundSettings::master);
    bind(m_effects, &SoundSettings::effects);
    bind(m_music, &SoundSettings::music);
    connect(m_mute, &QAbstractButton::toggled, this, [this](bool on) {
        SoundSettings next = m_settings;
        next.muteUnfocused = on;
        setSettings(next);
    });
    // Puts the opening values into the controls. The handlers are already connected, but _show()
    // blocks the controls' signals, so this does not count as an edit.
    _show();
}

void SoundSection::setSettings(const SoundSettings &settings)
{
    // Equal settings end here, without a changed(). The comparison is with the current values, not
    // the opening ones, so moving a slider back to where it began still emits changed(), and
    // dirty() is false again by then.
    if (settings == m_settings)
        return;
    m_settings = settings;
    _show();
    emit changed();
}

void SoundSection::_show()
{
    const std::pair<QSlider *, int> sliders[] = {
        {m_master, m_settings.master}, {m_effects, m_settings.effects}, {m_music, m_settings.music}};
    for (const auto &[s, v] : sliders) {
        // Without the blocker, setValue() would emit valueChanged and lead back into setSettings()
        // from inside the refresh.
        const QSignalBlocker block(s);
        s->setValue(v);
    }
    m_masterValue->setText(percent(m_settings.master));
    m_effectsValue->setText(percent(m_settings.effects));
    m_musicValue->setText(percent(m_settings.music));
    const QSignalBlocker block(m_mute);
    m_mute->setChecked(m_settings.muteUnfocused);
}

bool SoundSection::save(Preferences &prefs) const
{
    // When storing fails, the engine keeps its present levels. m_initial is not updated on success
    // either, so dirty() stays true on this section after a save.
    if (!m_settings.save(prefs))
        return false;
    // With no engine running the levels are just stored, and that still counts as success.
    if (SoundEngine *engine = SoundEngine::current())
        engine->setSettings(m_settings);
    return true;
}

ColourSection::ColourSection(ColourScheme initial, QWidget *parent)
    : QFrame(parent), m_initial(initial), m_scheme(initial)
{
    QFrame *box = sectionBox(QStringLiteral("Colours"), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    auto *segments = new QHBoxLayout;
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_choice = new QButtonGroup(this);
    m_choice->setExclusive(true);
    const struct {
        const char *text;
        ColourScheme scheme;
        const char *style;
    } choices[] = {
        {"Standard", ColourScheme::standard, "border-top-left-radius: 8px; border-bottom-left-radius: 8px;"},
        {"Colour-blind safe", ColourScheme::colourBlindSafe,
         "border-top-right-radius: 8px; border-bottom-right-radius: 8px;"}};
    for (const auto &c : choices) {
        auto *b = new QPushButton(QString::fromUtf8(c.text), box);
        // The boost choice's segment look, from the settings screen's style sheet.
        b->setObjectName(QStringLiteral("boostSegment"));
        b->setAccessibleName(QStringLiteral("Colours: ") + b->text());
        // The button carries its scheme as an int property; the click handler and _show() both
        // cast it back, so neither depends on the order of the buttons.
        b->setProperty("scheme", static_cast<int>(c.scheme));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        // Rounds only the outer corners, left on the first button and right on the second, so that
        // with zero spacing the pair reads as one control.
        b->setStyleSheet(QStringLiteral("QPushButton#boostSegment { %1 }").arg(QString::fromUtf8(c.style)));
        m_choice->addButton(b);
        segments->addWidget(b, 1);
    }
    // buttonClicked comes from clicks and not from setChecked(), so the refresh in _show() cannot
    // re-enter setScheme(). A click on the segment already chosen ends at the equality test there.
    connect(m_choice, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
        setScheme(static_cast<ColourScheme>(b->property("scheme").toInt()));
    });
    auto *holder = new QWidget(box);
    holder->setObjectName(QStringLiteral("colourChoice"));
    holder->setLayout(segments);
    holder->setMaximumWidth(360);
    box->layout()->addWidget(holder);
    m_caption = plainLabel(QString(), kCaptionStyle, box);
    m_caption->setObjectName(QStringLiteral("colourCaption"));
    m_caption->setWordWrap(true);
    box->layout()->addWidget(m_caption);
    _show();
}

void ColourSection::setScheme(ColourScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    _show();
    emit changed();
}

void ColourSection::_show()
{
    // In an exclusive group Qt ignores unchecking the checked button; it is released when the
    // other one gets checked. The result is therefore the same whichever button the loop meets
    // first.
    for (QAbstractButton *b : m_choice->buttons()) {
        const QSignalBlocker block(b);
        b->setChecked(static_cast<ColourScheme>(b->property("scheme").toInt()) == m_scheme);
    }
    m_caption->setText(m_scheme == ColourScheme::colourBlindSafe ? kSafeCaption : kStandardCaption);
}

bool ColourSection::save(Preferences &prefs) const
{
    // Stored as text under the key that stored() reads, so toText() and colourSchemeFromText()
    // have to agree on the spelling of each scheme. A failed write leaves the game's colours as
    // they were.
    if (!prefs.setString(QStringLiteral("colour_scheme"), toText(m_scheme)))
        return false;
    setColourScheme(m_scheme);
    return true;
}

ColourScheme ColourSection::stored(const Preferences &prefs)
{
    return colourSchemeFromText(prefs.getString(QStringLiteral("colour_scheme")).value_or(QString()));
}

} // namespace tessalor
