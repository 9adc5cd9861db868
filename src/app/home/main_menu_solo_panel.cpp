// The main menu's solo panel: mode chips, board size, bots, bot strength, the extras of the chosen
// mode, and the match it starts.
#include "app/home/main_menu.h"

#include "app/hud/app_theme.h"
#include "app/hud/flow_layout.h"
#include "app/shell/menu_widgets.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessalor {

using namespace menu;


// Builds one titled slider row for a double setting. The QSlider holds a whole step index from 0
// to divisions, and the setting itself lives behind value, which the connected functions keep as a
// raw pointer, so it must outlive the row. min and max must differ and divisions must be above
// zero, because both are divided by.
QWidget *MainMenu::_slider(const QString &name, char16_t icon, QRgb color, const QString &title, double min,
                           double max, int divisions, double *value, const QString &key,
                           std::function<QString(double)> valueText)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(icon, 18, color, w));
    header->addWidget(text(title, QStringLiteral("color: #B0B6C0; font-size: 13px;"), w));
    header->addStretch();
    auto *shown = text(QString(), QStringLiteral("color: #FFFFFF; font-size: 13px; font-weight: 700;"), w);
    shown->setObjectName(name + QStringLiteral("Value"));
    header->addWidget(shown);
    column->addLayout(header);

    auto *slider = new QSlider(Qt::Horizontal, w);
    slider->setObjectName(name);
    // The widget works in steps, not in units of the setting: with 15 to 180 and 11 divisions each
    // step is worth 15.
    slider->setRange(0, divisions);
    slider->setPageStep(1);
    slider->setStyleSheet(sliderStyle(color));
    slider->setCursor(Qt::PointingHandCursor);
    column->addWidget(slider);

    // Multiplying by the double range before dividing keeps the fraction, where index / divisions
    // alone would be an integer division. For 15 to 180 in 11 steps, index 3 gives 15 + 165 * 3 /
    // 11 = 60.
    auto toValue = [=](int index) { return min + (max - min) * index / divisions; };
    // Goes the other way, from the setting to the widget. The signals are blocked because
    // valueChanged would write the stepped value back over the setting and save it. A stored 50 on
    // the 15 to 180 slider lands on index 2, whose own value is 45, yet the label and the setting
    // stay at 50.
    auto refresh = [=] {
        shown->setText(valueText(*value));
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround((*value - min) / (max - min) * divisions)));
    };
    // The stored function holds raw pointers to this slider and its label, so it may run only
    // while the row exists.
    m_sliderRefreshers.push_back(refresh);
    // During a drag this runs for each step passed, so the setting and the label follow at once
    // while the write waits for the release. valueText and key are captured by copy, since the
    // arguments are gone by the time a signal arrives.
    connect(slider, &QSlider::valueChanged, this, [=, this](int index) {
        *value = toValue(index);
        shown->setText(valueText(*value));
        if (slider->isSliderDown()) {
            // The drag label: the value over the handle while it moves.
            showValueBubble(slider, valueText(*value));
        } else {
            // A click or a key: the change is over at once.
            if (!_savePrefDouble(key, *value))
                _saveFailed();
        }
    });
    // Ends a drag: valueChanged skipped the write while the handle was down, so without this a
    // dragged value would be lost at the next start.
    connect(slider, &QSlider::sliderReleased, this, [=, this] {
        QToolTip::hideText();
        if (!_savePrefDouble(key, *value))
            _saveFailed();
    });
    // Shows the current setting from the start. The connections already exist here, and the
    // blocker inside refresh keeps this first placement from being saved as a change.
    refresh();
    return w;
}

// Builds the card from top to bottom and wires each control to a setter or to a preference.
// Labels, icons and button groups that must change later are kept in members, so the setters below
// rely on this having run. The card gets no parent here, so the caller has to place it.
QWidget *MainMenu::_buildSoloPanel()
{
    auto *panel = new MenuCard;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 6, 16, 10);
    column->setSpacing(0);

    // Header: closes the panel.
    auto *header = new QPushButton(panel);
    header->setObjectName(QStringLiteral("soloHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon and not from a layout inside
    // it, so the height needed by the row is set by hand.
    header->setMinimumHeight(44);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(iconLabel(glyph::tune, 20, theme::kAccent, header));
    auto *headerText = text(QStringLiteral("SINGLE PLAYER"),
                            QStringLiteral("color: #FFFFFF; font-size: 14px; font-weight: 800; letter-spacing: 1px;"),
                            header);
    // Lets a press on the words go through to the button beneath, so the header reacts over the
    // text as well.
    headerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(headerText);
    headerRow->addStretch();
    headerRow->addWidget(iconLabel(theme::icon::expandLess, 24, 0xFFB0B6C0, header));
    connect(header, &QPushButton::clicked, this, [this] { setSoloOpen(false); });
    column->addWidget(header);
    column->addWidget(divider(panel));

    // 1. Bots.
    auto roundButton = [panel](const QString &name, char16_t icon, const QString &tip) {
        auto *b = new QToolButton(panel);
        b->setObjectName(name);
        b->setFont(theme::iconFont(20));
        b->setText(theme::iconText(icon));
        b->setToolTip(tip);
        // The side is twice the 17 px corner radius of the style below, which makes the button a
        // circle; change both together.
        b->setFixedSize(34, 34);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral(
            "QToolButton { color: #FFFFFF; background: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.16);"
            " border-radius: 17px; }"
            "QToolButton:hover { background: rgba(255,82,82,0.35); }"));
        return b;
    };
    auto *botButtons = new QWidget(panel);
    auto *botRow = new QHBoxLayout(botButtons);
    botRow->setContentsMargins(0, 0, 0, 0);
    botRow->setSpacing(8);
    auto *minus = roundButton(QStringLiteral("botsMinus"), theme::icon::remove, QStringLiteral("Fewer bots"));
    auto *plus = roundButton(QStringLiteral("botsPlus"), theme::icon::add, QStringLiteral("More bots"));
    botRow->addWidget(minus);
    botRow->addWidget(plus);
    // Neither button checks the limits: _setBots clamps the count, so pressing minus at 1 asks for
    // 0 and stays at 1.
    connect(minus, &QToolButton::clicked, this, [this] { _setBots(m_botCount - 1); });
    connect(plus, &QToolButton::clicked, this, [this] { _setBots(m_botCount + 1); });
    const SettingRow bots = settingRow(QStringLiteral("Bots"), botButtons, nullptr, panel);
    // _setBots writes its number into this label, so it must be assigned before the count can
    // change.
    m_botsValue = bots.value;
    m_botsValue->setObjectName(QStringLiteral("botsValue"));
    column->addWidget(bots.widget);
    column->addWidget(divider(panel));

    // 2. Map size: the label follows the drag, the choice is written on release.
    m_mapSlider = new QSlider(Qt::Horizontal, panel);
    m_mapSlider->setObjectName(QStringLiteral("mapSlider"));
    // The value is an index and not a size: soloConfig uses it to pick from kHexMapSizes, so this
    // range and that table have to agree.
    m_mapSlider->setRange(0, 3);
    m_mapSlider->setPageStep(1);
    m_mapSlider->setStyleSheet(sliderStyle(theme::kAccent));
    m_mapSlider->setCursor(Qt::PointingHandCursor);
    // The handler writes to m_mapValue, which gets its label only after settingRow has returned
    // below, so the slider must not change value before then. A change made while the handle is
    // up, by click, key or code, is saved at once.
    connect(m_mapSlider, &QSlider::valueChanged, this, [this](int v) {
        m_mapSize = v;
        m_mapValue->setText(sizeLabel(v));
        if (m_mapSlider->isSliderDown()) {
            showValueBubble(m_mapSlider, m_mapValue->text());
        } else if (!_savePrefInt(QStringLiteral("map_size"), v)) {
            _saveFailed();
        }
    });
    // Writes the final index once per drag, in place of one write for each size passed on the way.
    connect(m_mapSlider, &QSlider::sliderReleased, this, [this] {
        QToolTip::hideText();
        if (!_savePrefInt(QStringLiteral("map_size"), m_mapSlider->value()))
            _saveFailed();
    });
    const SettingRow map = settingRow(QStringLiteral("Map size"), iconLabel(theme::icon::map, 22, 0xFFB0B6C0, panel),
                                      m_mapSlider, panel);
    m_mapValue = map.value;
    m_mapValue->setObjectName(QStringLiteral("mapValue"));
    column->addWidget(map.widget);
    column->addWidget(divider(panel));

    // 3. Mode: chips, the description, then what the mode lets you tune.
    auto *modeBelow = new QWidget(panel);
    auto *modeColumn = new QVBoxLayout(modeBelow);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(8);
    auto *chips = new QWidget(modeBelow);
    auto *flow = new FlowLayout(chips, 8);
    m_modeChips = new QButtonGroup(this);
    // Exclusive, so checking one chip unchecks the others and a click on the checked chip leaves
    // it checked.
    m_modeChips->setExclusive(true);
    for (const ModeRow &m : kModeRows) {
        auto *chip = new QPushButton(modeLabel(m.mode), chips);
        chip->setObjectName(QStringLiteral("modeChip_") + QString::fromLatin1(name(m.mode)));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIcon(glyphIcon(m.icon, 16, Qt::white));
        chip->setIconSize(QSize(16, 16));
        chip->setStyleSheet(QStringLiteral(
            "QPushButton { color: #ECEFF1; background: transparent; border: 1px solid rgba(255,255,255,0.28);"
            " border-radius: 15px; padding: 5px 12px; font-size: 13px; }"
            "QPushButton:hover { border-color: #FF5252; }"
            "QPushButton:checked { background: #FF5252; border-color: #FF5252; color: #FFFFFF; }"));
        flow->addWidget(chip);
        // The mode's number serves as the button id, which the click handler casts back to a
        // GameMode. It must not be -1, since QButtonGroup then picks an id of its own.
        m_modeChips->addButton(chip, int(m.mode));
    }
    // idClicked comes from clicks and not from setChecked, so code can mark a chip without running
    // _setMode and saving again.
    connect(m_modeChips, &QButtonGroup::idClicked, this, [this](int id) { _setMode(GameMode(id)); });
    modeColumn->addWidget(chips);
    m_modeDescription = text(QString(), QStringLiteral("color: #9AA0AA; font-size: 12px;"), modeBelow);
    m_modeDescription->setObjectName(QStringLiteral("modeDescription"));
    m_modeDescription->setWordWrap(true);
    m_modeDescription->setAlignment(Qt::AlignHCenter);
    // The description and the mode's settings keep the room of the tallest mode, so switching
    // modes never moves the rest of the menu: hidden copies of every description share the
    // description's place, and the settings of every mode share one place.
    auto *descriptionCell = new QGridLayout;
    descriptionCell->setContentsMargins(0, 0, 0, 0);
    descriptionCell->addWidget(m_modeDescription, 0, 0);
    for (const ModeRow &m : kModeRows) {
        auto *ghost = text(modeDescription(m.mode), QStringLiteral("color: #9AA0AA; font-size: 12px;"), modeBelow);
        ghost->setWordWrap(true);
        QSizePolicy policy = ghost->sizePolicy();
        // A hidden widget normally drops out of its layout. Keeping its size makes the shared cell
        // as tall as the longest description, wrapped at the current width.
        policy.setRetainSizeWhenHidden(true);
        ghost->setSizePolicy(policy);
        // Hidden explicitly, so that showing the parent later does not bring the copy up over the
        // real description.
        ghost->hide();
        descriptionCell->addWidget(ghost, 0, 0);
    }
    modeColumn->addLayout(descriptionCell);

    // Rounds before printing, so a value that floating point left just under a step still reads as
    // that step: 59.9999 becomes "60s".
    auto secondsText = [](double v) { return QString::number(std::lround(v)) + QLatin1Char('s'); };
    auto countText = [](double v) { return QString::number(std::lround(v)); };

    m_hillExtras = new QWidget(modeBelow);
    auto *hill = new QVBoxLayout(m_hillExtras);
    hill->setContentsMargins(0, 0, 0, 0);
    // 15 to 180 in 11 steps moves by 15 seconds.
    QWidget *hold = _slider(QStringLiteral("hillHoldSlider"), glyph::crown, kGold, QStringLiteral("Hold to win"), 15, 180,
                            11, &m_hillHoldSeconds, QStringLiteral("hill_hold"), secondsText);
    // 0 to 60 in 12 steps moves by 5 seconds, and the first step means no grace at all.
    QWidget *grace = _slider(QStringLiteral("hillGraceSlider"), glyph::hourglass, kGrey, QStringLiteral("Grace period"),
                             0, 60, 12, &m_hillGraceSeconds, QStringLiteral("hill_grace"), secondsText);
    // _slider makes its row without a parent; this hands ownership to the group, so hiding the
    // group hides both rows.
    hold->setParent(m_hillExtras);
    grace->setParent(m_hillExtras);
    hill->addWidget(hold);
    hill->addWidget(grace);

    m_nomadExtras = new QWidget(modeBelow);
    auto *nomad = new QVBoxLayout(m_nomadExtras);
    nomad->setContentsMargins(0, 0, 0, 0);
    // 4 to 30 in 13 steps moves by 2, so each step is a whole number although the setting is a
    // double.
    QWidget *tail = _slider(QStringLiteral("nomadTailSlider"), glyph::timeline, kBlue, QStringLiteral("Trail length"), 4,
                            30, 13, &m_nomadTailLength, QStringLiteral("nomad_tail"), countText);
    // 3 to 30 in 9 steps moves by 3.
    QWidget *kills = _slider(QStringLiteral("nomadKillsSlider"), glyph::trophy, kSalmon, QStringLiteral("Kills to win"),
                             3, 30, 9, &m_nomadKillTarget, QStringLiteral("nomad_kills"), countText);
    tail->setParent(m_nomadExtras);
    kills->setParent(m_nomadExtras);
    nomad->addWidget(tail);
    nomad->addWidget(kills);

    // The setting is a fraction from 0 to 1 in tenths, shown as a percentage: 0.3 reads "30%".
    // soloConfig scales it to the rate that the match gets.
    m_lavaExtras = _slider(QStringLiteral("lavaSlider"), glyph::flame, kDeepOrange, QStringLiteral("Lava speed"), 0, 1, 10,
                           &m_lavaSpeed, QStringLiteral("lava_speed"),
                           [](double v) { return QString::number(std::lround(v * 100)) + QLatin1Char('%'); });
    m_lavaExtras->setParent(modeBelow);
    auto *extrasCell = new QGridLayout;
    extrasCell->setContentsMargins(0, 0, 0, 0);
    for (QWidget *extras : {m_hillExtras, m_nomadExtras, m_lavaExtras}) {
        QSizePolicy policy = extras->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        extras->setSizePolicy(policy);
        // The three groups lie on top of each other in one cell, and _refreshModeExtras decides
        // which one shows. Top alignment keeps the single lava slider right under the description
        // instead of centred in the room of a taller group.
        extrasCell->addWidget(extras, 0, 0, Qt::AlignTop);
    }
    modeColumn->addLayout(extrasCell);

    m_modeIcon = iconLabel(theme::icon::shield, 22, 0xFFB0B6C0, panel);
    const SettingRow mode = settingRow(QStringLiteral("Mode"), m_modeIcon, modeBelow, panel);
    m_modeValue = mode.value;
    m_modeValue->setObjectName(QStringLiteral("modeValue"));
    column->addWidget(mode.widget);
    column->addWidget(divider(panel));

    // 4. League.
    auto *segments = new QWidget(panel);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_league = new QButtonGroup(this);
    m_league->setExclusive(true);
    const std::array<std::pair<BotDifficulty, const char *>, 3> leagues{
        {{BotDifficulty::novice, "Novice"}, {BotDifficulty::seasoned, "Seasoned"}, {BotDifficulty::elite, "Elite"}}};
    for (std::size_t i = 0; i < leagues.size(); ++i) {
        const auto [difficulty, label] = leagues[i];
        auto *b = new QPushButton(QString::fromLatin1(label), segments);
        b->setObjectName(QStringLiteral("league_") + QString::fromLatin1(name(difficulty)));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(34);
        // Only the outer ends are rounded, so the three buttons read as one bar. The test for 2
        // means the last entry and must follow the length of the list.
        const QString radius = i == 0 ? QStringLiteral("border-top-left-radius: 17px; border-bottom-left-radius: 17px;")
                               : i == 2 ? QStringLiteral("border-top-right-radius: 17px; border-bottom-right-radius: 17px;")
                                        : QString();
        b->setStyleSheet(QStringLiteral("QPushButton { color: #ECEFF1; background: transparent; border: 1px solid "
                                        "rgba(255,255,255,0.28); %1 font-size: 13px; padding: 0 10px; }"
                                        "QPushButton:checked { background: rgba(255,82,82,0.85); border-color: #FF5252;"
                                        " font-weight: 700; }")
                             .arg(radius));
        // Equal stretch gives the segments equal shares of the row, whatever their label lengths.
        segmentRow->addWidget(b, 1);
        // As with the mode chips, the id is the enum's number and is cast back on a click.
        m_league->addButton(b, int(difficulty));
    }
    connect(m_league, &QButtonGroup::idClicked, this, [this](int id) { _setDifficulty(BotDifficulty(id)); });
    m_leagueIcon = iconLabel(glyph::smile, 22, 0xFFB0B6C0, panel);
    const SettingRow league = settingRow(QStringLiteral("League"), m_leagueIcon, segments, panel);
    column->addWidget(league.widget);
    return panel;
}

// Shows the settings that the current mode asks for and hides the rest. The groups share one cell,
// so a mode that added two of them would draw one over the other. Hidden groups keep their size,
// so the row does not jump.
void MainMenu::_refreshModeExtras()
{
    const ModeRow &mode = modeRow(m_mode);
    m_hillExtras->setVisible(mode.adds(kHillTimes));
    m_nomadExtras->setVisible(mode.adds(kNomadRules));
    m_lavaExtras->setVisible(mode.adds(kLavaRate));
}

// Keeps the count from 1 to 9, so a match from this panel has at least one bot. The clamped number
// is what gets shown and saved; if the write fails, it still holds for this session.
void MainMenu::_setBots(int count)
{
    m_botCount = std::clamp(count, 1, 9);
    m_botsValue->setText(QString::number(m_botCount));
    if (!_savePrefInt(QStringLiteral("bots"), m_botCount))
        _saveFailed();
}

// Stores and saves the mode before refreshing, because _refresh has to see the new value. A failed
// write is reported, but the mode still changes.
void MainMenu::_setMode(GameMode mode)
{
    m_mode = mode;
    if (!_savePref(QStringLiteral("game_mode"), QString::fromLatin1(name(mode))))
        _saveFailed();
    // Must be measured before _refresh, which may change the content; afterwards the old height is
    // gone and there would be nothing to compare with.
    const int before = m_panel->sizeHint().height();
    _refresh();
    // A closed panel needs no animation, and an open one moves only if its wanted height really
    // changed.
    if (m_soloOpen && m_panel->sizeHint().height() != before)
        _animatePanel();
}

// Takes the same steps as _setMode but without the height check: set, save by name, then refresh.
void MainMenu::_setDifficulty(BotDifficulty difficulty)
{
    m_difficulty = difficulty;
    if (!_savePref(QStringLiteral("bot_difficulty"), QString::fromLatin1(name(difficulty))))
        _saveFailed();
    _refresh();
}

// Copies the current settings into a new config, so later changes in the menu do not reach a
// config already handed out.
GameScreenConfig MainMenu::soloConfig() const
{
    GameScreenConfig c;
    c.botCount = m_botCount;
    c.mode = m_mode;
    c.difficulty = m_difficulty;
    c.boostInventory = m_boostInventory;
    c.directionPad = m_directionPad;
    // The slider's 0 to 1 becomes 0 to 0.26, so half speed on the slider gives 0.13.
    c.lavaSpeed = m_lavaSpeed * 0.26;
    c.hillHoldSeconds = m_hillHoldSeconds;
    c.hillGraceSeconds = m_hillGraceSeconds;
    // These two are doubles only because _slider works on doubles. Rounding, unlike a plain cast,
    // keeps a value just under 10 from turning into 9.
    c.nomadTailLength = int(std::lround(m_nomadTailLength));
    c.nomadKillTarget = int(std::lround(m_nomadKillTarget));
    // The index is used unchecked, so m_mapSize must be a valid position in kHexMapSizes; the
    // slider supplies 0 to 3.
    const BoardSize size = boardSize(kHexMapSizes[std::size_t(m_mapSize)]);
    c.cols = int(size.cols);
    c.rows = int(size.rows);
    c.playerName = soloPlayerName(m_account->signedIn(), m_account->displayName(), m_menuName, m_guestName);
    return c;
}

void MainMenu::_startSolo()
{
    // Without a route the call does nothing; invoking an empty std::function would throw.
    if (m_routes.solo)
        _push(m_routes.solo(soloConfig()));
}

} // namespace tessalor
