/*
 * Shows the settings page, tracks unsaved edits and carries out saving and account deletion.
 * Controls and sections report changes to _update(), which copies the current values into the
 * controls and shows the floating button while dirty() holds. _save() sends a changed name to the
 * account first, then writes the changed local settings, and closes the screen on success.
 * Deletion runs through a confirming dialog into _delete(). Both coroutines share m_busy, which
 * keeps them from overlapping, and check after waiting that the screen still exists.
 */
#include "app/account/settings_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/hud/screen_parts.h"
#include "app/storage/preferences.h"
#include "app/shell/about_screen.h"
#include "app/account/admin_reports_screen.h"
#include "app/account/settings_keys_section.h"
#include "app/account/settings_sections.h"
#include "app/account/servers_section.h"
#include "app/shell/navigator.h"
#include "app/shell/notice.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tessalor {

namespace {

constexpr char16_t kCheck = 0xe5ca;
constexpr char16_t kInventory = 0xe1a1; // inventory_2
constexpr char16_t kDelete = 0xe872;
constexpr char16_t kChevron = 0xe5cc;

const QString kInventoryCaption = QStringLiteral("Pills bank into your inventory — activate on demand.");
const QString kInstantCaption = QStringLiteral("Pills are used instantly, adding to your boost time.");

QLabel *caption(const QString &text, QWidget *parent)
{
    return plainLabel(text, QStringLiteral("color: #9AA0AA; font-size: 13px;"), parent);
}

// A row of a section that leads somewhere: icon, title and caption, optional chevron.
ClickableRow *linkRow(char16_t icon, QColor iconColor, const QString &title, QColor titleColor, const QString &text,
                      bool chevron, QWidget *parent)
{
    auto *row = new ClickableRow(parent);
    row->row()->setContentsMargins(6, 6, 6, 6);
    row->row()->addWidget(iconLabel(icon, 24, iconColor, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(titleColor.name()), row));
    texts->addWidget(caption(text, row));
    row->row()->addLayout(texts, 1);
    if (chevron)
        row->row()->addWidget(iconLabel(kChevron, 22, QColor(255, 255, 255, 90), row));
    return row;
}

} // namespace

// --- FloatingSaveButton ----------------------------------------------------------------------

FloatingSaveButton::FloatingSaveButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("saveButton"));
    setText(QStringLiteral("SAVE"));
    setToolTip(QStringLiteral("Save (Ctrl+S)"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Hover tracking makes Qt repaint the button when the pointer enters or leaves, which
    // paintEvent() needs for its underMouse() colour.
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(16);
    setFont(f);
    setFixedSize(sizeHint());
    m_spinner = new Spinner(20, QColor(Qt::white), this);
    m_spinner->hide();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    // The animation changes the painted scale alone; the widget keeps its fixed size, so its place
    // in the corner does not shift while it grows or shrinks.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toDouble();
        update();
    });
    // Hiding waits until the shrinking has finished, as a widget hidden at once would show none of
    // it. Reading m_shown here gives the latest wish, not the one the animation began with.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { setVisible(m_shown); });
    setEnabled(false);
    hide();
}

void FloatingSaveButton::setShown(bool shown)
{
    // _update() calls this after each edit, so an unchanged state must return early or the
    // animation would restart with each keystroke.
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Takes effect at once, so a button that is still visibly shrinking no longer accepts clicks.
    setEnabled(shown);
    // stop() does not emit finished(), so an interrupted run does not trigger the visibility
    // change. The new run starts from the current scale: a button turned back at 0.4 shrinks from
    // 0.4 to 0 without a jump.
    m_animation->stop();
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    // Grows with a slight overshoot; shrinks straight away.
    m_animation->setEasingCurve(shown ? QEasingCurve(QEasingCurve::OutBack) : QEasingCurve(QEasingCurve::InCubic));
    if (shown) {
        // The widget must be visible before the first frame, since a hidden one is not painted,
        // and raised so that it lies above the scrolling page.
        show();
        raise();
    }
    m_animation->start();
}

void FloatingSaveButton::setBusy(bool busy)
{
    // Being busy swaps the check mark for the spinner but does not disable the button;
    // SettingsScreen::save() is what ignores further clicks.
    m_busy = busy;
    m_spinner->setVisible(busy);
    update();
}

void FloatingSaveButton::paintEvent(QPaintEvent *)
{
    if (m_scale <= 0.0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The overshoot needs a little room: the full-size hexagon is inset by 5 %.
    const QRectF full = QRectF(rect()).adjusted(width() * 0.05, height() * 0.05, -width() * 0.05, -height() * 0.05);
    // Moving the origin to the centre, scaling and moving back makes the hexagon grow from its
    // middle. The OutBack curve peaks near 1.1, and 1.1 times the 90 % hexagon is about 99 % of
    // the widget, so the overshoot stays inside.
    p.translate(rect().center());
    p.scale(m_scale, m_scale);
    p.translate(-QPointF(rect().center()));

    QColor fill = QColor::fromRgba(theme::kAccent);
    if (isDown())
        fill = fill.darker(125);
    else if (underMouse() || hasFocus())
        fill = fill.lighter(112);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(HexagonButtonBorder::hexagon(full));
    HexagonButtonBorder(BorderSide{QColor(255, 255, 255, hasFocus() ? 200 : 70), hasFocus() ? 2.0 : 1.0}).paint(p, full);

    const QFontMetricsF fm(font());
    const double textW = fm.horizontalAdvance(text());
    const double iconW = 20, gap = 8;
    // Icon, gap and text are centred as one group: with a text 50 wide the group is 78 wide and
    // starts 39 left of the centre.
    double x = full.center().x() - (textW + iconW + gap) / 2;
    if (!m_busy) {
        p.setFont(theme::iconFont(20));
        p.setPen(Qt::white);
        p.drawText(QRectF(x, full.top(), iconW, full.height()), Qt::AlignCenter, theme::iconText(kCheck));
    }
    // The spinner is a child widget that draws itself, so it is not affected by the painter's
    // scale. It is placed in the icon's slot here, before x moves on to the text.
    m_spinner->move(int(x), int(full.center().y() - m_spinner->height() / 2.0));
    x += iconW + gap;
    p.setFont(font());
    p.setPen(Qt::white);
    p.drawText(QRectF(x, full.top(), textW + 1, full.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- DeleteAccountDialog ---------------------------------------------------------------------

DeleteAccountDialog::DeleteAccountDialog(const std::optional<QString> &email, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("deleteAccountDialog"));
    setWindowTitle(QStringLiteral("Delete account?"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 18, 22);
    column->setSpacing(16);
    column->addWidget(new DialogTitle(QStringLiteral("Delete account?"), {}, true, this));

    // A missing or empty address falls back to wording that still fits the sentence: "This
    // permanently deletes your account, your display name, …".
    const QString who = email && !email->isEmpty() ? *email : QStringLiteral("your account");
    m_text = plainLabel(QStringLiteral("This permanently deletes ") + who +
                            QStringLiteral(", your display name, and all your stats and league records. It can't be undone."),
                        QStringLiteral("color: #C5CAD3; font-size: 14px;"), this);
    m_text->setObjectName(QStringLiteral("deleteText"));
    column->addWidget(m_text);

    auto *confirm = new QHBoxLayout;
    confirm->setSpacing(12);
    auto *label = plainLabel(QStringLiteral("I understand, delete my account"),
                             QStringLiteral("color: #ECEFF1; font-size: 14px; font-weight: 600;"), this);
    confirm->addWidget(label, 1);
    m_switch = new ToggleSwitch(this);
    m_switch->setObjectName(QStringLiteral("confirmSwitch"));
    m_switch->setAccessibleName(label->text());
    confirm->addWidget(m_switch);
    column->addLayout(confirm);

    m_delete = new HexButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setIcon(kDelete);
    m_delete->setFillColor(QColor::fromRgba(theme::kAccent));
    m_delete->setFocusPolicy(Qt::StrongFocus);
    m_delete->setMinimumWidth(150);
    m_delete->setEnabled(false);
    column->addWidget(m_delete, 0, Qt::AlignRight);
    // The switch directly enables and disables the Delete button, and the click handler checks the
    // switch once more before accepting. The dialog deletes nothing itself: accepted() is the
    // signal that startDelete() acts on.
    connect(m_switch, &QAbstractButton::toggled, m_delete, &QWidget::setEnabled);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_switch->isChecked())
            accept();
    });
    setFixedWidth(420);
    // Keyboard focus starts on the switch, so the first key press does not land on Delete.
    m_switch->setFocus();
}

QString DeleteAccountDialog::text() const { return m_text->text(); }

void DeleteAccountDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(theme::kSurface));
    p.setPen(QColor(255, 255, 255, 28));
    // The half-pixel inset centres the one-pixel pen on the outermost pixels, which keeps the
    // border sharp and within the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// --- SettingsScreen --------------------------------------------------------------------------

SettingsScreen::SettingsScreen(Account &account, bool boostInventory, bool directionPad, QWidget *parent)
    : QWidget(parent)
    , m_account(&account)
    , m_signedIn(account.signedIn())
    , m_initialName(account.signedIn() ? account.displayName() : QString())
    , m_initialBoost(boostInventory)
    , m_initialPad(directionPad)
    , m_boostInventory(boostInventory)
    , m_directionPad(directionPad)
{
    // The initial values set above are the reference for dirty(). _save() does not move those for
    // the name, boost and pad, because a successful save closes the screen and a failed one should
    // leave them counting as changed.
    setObjectName(QStringLiteral("settingsScreen"));
    setAutoFillBackground(true);
    setStyleSheet(pageStyle() + QStringLiteral(
                                    "QLineEdit { background: #101217; color: #ECEFF1; border: 1px solid #3A3F4B;"
                                    " border-radius: 8px; padding: 9px 12px; font-size: 15px; }"
                                    "QLineEdit:focus { border: 1px solid #FF5252; }"
                                    "QPushButton#boostSegment { background: #101217; color: #C5CAD3; border: 1px solid #3A3F4B;"
                                    " padding: 9px 16px; font-size: 14px; font-weight: 600; }"
                                    "QPushButton#boostSegment:hover { background: #1F232B; }"
                                    "QPushButton#boostSegment:focus { border: 1px solid #ECEFF1; }"
                                    "QPushButton#boostSegment:checked { background: rgba(255,82,82,0.22); color: #FFFFFF;"
                                    " border: 1px solid #FF5252; }"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Settings"), this);
    connect(bar, &AppBar::backClicked, this, &SettingsScreen::closed);
    auto *about = bar->addAction(theme::icon::info, QStringLiteral("About Tessalor"), QStringLiteral("aboutButton"));
    connect(about, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->push(new AboutScreen);
    });
    page->addWidget(bar);

    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = scrollingColumn(this, 680, &scroll);
    column->setSpacing(14);
    page->addWidget(scroll, 1);
    // Without a sign-in neither the name field nor the delete row is built, which is why
    // nameChanged(), _save() and _update() test those pointers before use.
    if (m_signedIn)
        column->addWidget(_nameSection());
    column->addWidget(_boostSection());
    column->addWidget(_controlsSection());
    {
        // One store object serves the three loads and ends with this block; _save() opens its own
        // for writing.
        const Preferences prefs;
        m_sound = new SoundSection(SoundSettings::load(prefs));
        m_sound->setObjectName(QStringLiteral("soundSection"));
        m_colours = new ColourSection(ColourSection::stored(prefs));
        m_colours->setObjectName(QStringLiteral("colourSection"));
        m_keys = new KeysSection(KeyBindings::load(prefs));
        m_keys->setObjectName(QStringLiteral("keysSection"));
    }
    // Connected after the sections have been built with their stored values, so loading them does
    // not run _update() before the rest of the screen exists.
    connect(m_sound, &SoundSection::changed, this, &SettingsScreen::_update);
    connect(m_colours, &ColourSection::changed, this, &SettingsScreen::_update);
    connect(m_keys, &KeysSection::changed, this, &SettingsScreen::_update);
    column->addWidget(m_sound);
    column->addWidget(m_colours);
    column->addWidget(m_keys);
    m_servers = new ServersSection(this);
    connect(m_servers, &ServersSection::changed, this, &SettingsScreen::_update);
    column->addWidget(m_servers);
    if (account.isAdmin())
        column->addWidget(_adminSection());
    if (m_signedIn)
        column->addWidget(_accountSection());
    // Room for the floating SAVE button at the foot of the list.
    column->addSpacing(80);
    column->addStretch();

    // Kept out of the page layout so that it floats over the list; resizeEvent() positions it
    // through _placeSave().
    m_save = new FloatingSaveButton(this);
    connect(m_save, &QAbstractButton::clicked, this, &SettingsScreen::save);
    auto *shortcut = new QShortcut(QKeySequence::Save, this);
    // Ctrl+S works while the focus is on this screen or one of its children, and does not fire for
    // other screens in the same window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &SettingsScreen::save);
    // Has to come last: _update() uses the boost buttons, the pad switch and the save button, and
    // dirty() asks the sound, colour, key and server sections. It also fills in the boost caption,
    // which was created empty.
    _update();
}

QWidget *SettingsScreen::_nameSection()
{
    auto *box = sectionBox(QStringLiteral("Display name"));
    m_name = new QLineEdit(m_initialName, box);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("Your name in Tessalor"));
    // Connected after the field has received its initial text. An earlier textChanged would reach
    // _update() while the save button and the later sections are not there yet.
    connect(m_name, &QLineEdit::textChanged, this, &SettingsScreen::_update);
    connect(m_name, &QLineEdit::returnPressed, this, &SettingsScreen::save);
    box->layout()->addWidget(m_name);
    box->layout()->addWidget(caption(QStringLiteral("Shown to other players. Doesn't change your Google name."), box));
    return box;
}

QWidget *SettingsScreen::_boostSection()
{
    auto *box = sectionBox(QStringLiteral("Boost handling"));
    auto *segments = new QHBoxLayout;
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_boost = new QButtonGroup(box);
    m_boost->setExclusive(true);
    const struct {
        const char *text;
        char16_t icon;
        bool value;
        const char *style;
    } choices[] = {{"Inventory", kInventory, true, "border-top-left-radius: 8px; border-bottom-left-radius: 8px;"},
                   {"Instant", theme::icon::bolt, false, "border-top-right-radius: 8px; border-bottom-right-radius: 8px;"}};
    for (const auto &c : choices) {
        auto *b = new QPushButton(QString::fromUtf8(c.text), box);
        b->setObjectName(QStringLiteral("boostSegment"));
        // The property ties a button to its setting: the click handler reads it to set
        // m_boostInventory, and _update() compares against it to decide which button is checked.
        b->setProperty("value", c.value);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIcon(glyphIcon(c.icon, QColor::fromRgba(theme::kText)));
        b->setIconSize(QSize(18, 18));
        // Adds just the rounded outer corners; colours and the checked look come from the rules
        // for the same object name in the screen's own style sheet.
        b->setStyleSheet(QStringLiteral("QPushButton#boostSegment { %1 }").arg(QString::fromUtf8(c.style)));
        b->setChecked(c.value == m_boostInventory);
        m_boost->addButton(b);
        segments->addWidget(b, 1);
    }
    // buttonClicked comes from a click and not from setChecked(), so the button updates in
    // _update() do not lead back here.
    connect(m_boost, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { setBoostInventory(b->property("value").toBool()); });
    auto *holder = new QWidget(box);
    holder->setLayout(segments);
    holder->setMaximumWidth(360);
    box->layout()->addWidget(holder);
    m_boostCaption = caption(QString(), box);
    m_boostCaption->setObjectName(QStringLiteral("boostCaption"));
    box->layout()->addWidget(m_boostCaption);
    return box;
}

QWidget *SettingsScreen::_controlsSection()
{
    auto *box = sectionBox(QStringLiteral("Controls"));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = plainLabel(QStringLiteral("On-screen direction pad"), QStringLiteral("color: #ECEFF1; font-size: 15px; font-weight: 600;"), box);
    texts->addWidget(title);
    texts->addWidget(caption(QStringLiteral("A six-way pad in the bottom-left corner. Dragging on the board still steers too."), box));
    row->addLayout(texts, 1);
    m_pad = new ToggleSwitch(box);
    m_pad->setObjectName(QStringLiteral("padSwitch"));
    m_pad->setAccessibleName(title->text());
    // Set before the connection below, because toggled would call setDirectionPad() and so
    // _update() while the screen is still being put together.
    m_pad->setChecked(m_directionPad);
    connect(m_pad, &QAbstractButton::toggled, this, &SettingsScreen::setDirectionPad);
    row->addWidget(m_pad, 0, Qt::AlignVCenter);
    qobject_cast<QVBoxLayout *>(box->layout())->addLayout(row);
    return box;
}

QWidget *SettingsScreen::_adminSection()
{
    auto *box = sectionBox(QStringLiteral("Admin"));
    box->setProperty("section", QStringLiteral("admin"));
    auto *row = linkRow(theme::icon::flag, QColor::fromRgba(0xFFFFD54F), QStringLiteral("Player reports"),
                        QColor::fromRgba(theme::kText),
                        QStringLiteral("Complaints players have filed, with what was said around them."), true, box);
    row->setObjectName(QStringLiteral("reportsRow"));
    connect(row, &ClickableRow::activated, this, [this] {
        // Both are looked up at the moment of the click: the screen may sit outside a navigator,
        // and m_account turns null if the account object has been destroyed since.
        Navigator *nav = Navigator::of(this);
        if (nav && m_account)
            nav->push(new AdminReportsScreen(*m_account));
    });
    box->layout()->addWidget(row);
    return box;
}

QWidget *SettingsScreen::_accountSection()
{
    auto *box = sectionBox(QStringLiteral("Account"));
    m_deleteRow = linkRow(kDelete, QColor::fromRgba(theme::kAccent), QStringLiteral("Delete account"),
                          QColor::fromRgba(theme::kAccent), QStringLiteral("Permanently erase your account, name and stats."),
                          false, box);
    m_deleteRow->setObjectName(QStringLiteral("deleteRow"));
    connect(m_deleteRow, &ClickableRow::activated, this, [this] { startDelete(); });
    box->layout()->addWidget(m_deleteRow);
    return box;
}

bool SettingsScreen::nameChanged() const
{
    if (!m_signedIn || !m_name)
        return false;
    // The trimmed text is compared, so "Ann" with a space added is no change. A blank field is no
    // change either, which means an empty name is not sent and does not bring up SAVE by itself.
    const QString name = m_name->text().trimmed();
    return !name.isEmpty() && name != m_initialName;
}

bool SettingsScreen::dirty() const
{
    // Current values are compared with the initial ones instead of noting that something was
    // touched, so flipping a switch and flipping it back hides SAVE again.
    return nameChanged() || m_boostInventory != m_initialBoost || m_directionPad != m_initialPad
        || m_sound->dirty() || m_colours->dirty() || m_keys->dirty() || m_servers->dirty();
}

void SettingsScreen::setBoostInventory(bool on)
{
    // The member holds the setting and the buttons merely mirror it, so a call from code and a
    // click give the same result.
    m_boostInventory = on;
    _update();
}

void SettingsScreen::setDirectionPad(bool on)
{
    m_directionPad = on;
    _update();
}

void SettingsScreen::_update()
{
    // An exclusive group ignores unchecking its checked button, so the order of the loop does not
    // matter. Going from Inventory to Instant, the first call is ignored, then checking Instant
    // makes the group release Inventory.
    for (QAbstractButton *b : m_boost->buttons()) {
        const QSignalBlocker block(b);
        b->setChecked(b->property("value").toBool() == m_boostInventory);
    }
    m_boostCaption->setText(m_boostInventory ? kInventoryCaption : kInstantCaption);
    {
        // Blocks toggled, which would otherwise call setDirectionPad() and re-enter this method.
        const QSignalBlocker block(m_pad);
        m_pad->setChecked(m_directionPad);
    }
    m_save->setShown(dirty());
    m_save->setBusy(m_busy);
    // Deletion is unavailable while a save or another deletion is running.
    if (m_deleteRow)
        m_deleteRow->setEnabled(!m_busy);
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeSave();
}

void SettingsScreen::_placeSave()
{
    // Keeps a margin of 24 pixels from the right and bottom edges: on a screen 800 wide, a button
    // 140 wide is placed at x = 636.
    m_save->move(width() - m_save->width() - 24, height() - m_save->height() - 24);
    m_save->raise();
}

void SettingsScreen::save()
{
    // The SAVE button, Ctrl+S and Enter in the name field all come here. The shortcut and Enter
    // work even while the button is hidden, so the check for changes cannot be left to the button.
    if (!dirty() || m_busy)
        return;
    _save();
}

QCoro::Task<> SettingsScreen::_save()
{
    // Taking the focus away also cancels a key box that is still waiting for a key, through its
    // focusOutEvent().
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Set before the first co_await, since the event loop runs during the wait and could deliver a
    // second save or a delete request.
    m_busy = true;
    _update();
    // The screen or the account may be destroyed while the request is under way. The guarded
    // pointers turn null then, so after the wait the members are reached through self.
    QPointer<SettingsScreen> self(this);
    QPointer<Account> account = m_account;
    const bool changeName = nameChanged();
    // The name is copied before the wait, so typing during the request does not alter what is
    // sent. The local settings are read afterwards and include changes made in the meantime.
    const QString name = m_name ? m_name->text().trimmed() : QString();
    bool ok = true;
    try {
        if (changeName) {
            if (!account)
                throw CorvalenException(QString::fromUtf8(corvalen_text::kUnexpected), false);
            co_await account->setDisplayName(name);
        }
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    // The name goes first because it depends on the network: if it fails, none of the local
    // settings are written. From here each step runs only while ok holds and its value differs, so
    // the first failure skips the rest. Steps already done are not rolled back.
    if (ok && self->m_boostInventory != self->m_initialBoost)
        ok = Preferences().setBool(QStringLiteral("boost_inventory"), self->m_boostInventory);
    if (ok && self->m_directionPad != self->m_initialPad)
        ok = Preferences().setBool(QStringLiteral("direction_pad"), self->m_directionPad);
    if (ok && self->m_sound->dirty()) {
        Preferences prefs;
        ok = self->m_sound->save(prefs);
    }
    if (ok && self->m_colours->dirty()) {
        Preferences prefs;
        ok = self->m_colours->save(prefs);
    }
    if (ok && self->m_keys->dirty()) {
        Preferences prefs;
        ok = self->m_keys->save(prefs);
    }
    if (ok && self->m_servers->dirty())
        ok = self->m_servers->save();
    if (ok) {
        // m_busy stays set on success, so no further save can start on a closing screen. Nothing
        // touches the screen after the signal, as a receiver may dispose of it.
        emit self->closed();
        co_return;
    }
    // Clearing the flag brings back the check mark and the delete row, and the edits stay in the
    // controls for another try.
    self->m_busy = false;
    self->_update();
    showNotice(self, QStringLiteral("Couldn't save — please try again"));
}

DeleteAccountDialog *SettingsScreen::startDelete()
{
    // Callers must expect null: no dialog is opened while work is in progress, without an account
    // object or when the screen was opened signed out.
    if (m_busy || !m_account || !m_signedIn)
        return nullptr;
    auto *dialog = new DeleteAccountDialog(m_account->email(), this);
    // The dialog deletes itself once closed, so the returned pointer should not be kept beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] {
        // Checked again because open() returns at once and the state may have changed between
        // showing the dialog and its acceptance.
        if (!m_busy)
            _delete();
    });
    dialog->open();
    return dialog;
}

QCoro::Task<> SettingsScreen::_delete()
{
    // Uses the same flag as _save(), so the two operations exclude each other.
    m_busy = true;
    _update();
    QPointer<SettingsScreen> self(this);
    QPointer<Account> account = m_account;
    // Stays empty when the deletion succeeds; the code after the wait takes an empty text as
    // success.
    QString failure;
    try {
        if (!account)
            throw CorvalenException(QString::fromUtf8(corvalen_text::kUnexpected), false);
        co_await account->deleteAccount();
    } catch (const CorvalenException &e) {
        // The account's own message is shown to the player, while other exceptions are replaced by
        // the general text.
        failure = e.message();
    } catch (...) {
        failure = QString::fromUtf8(corvalen_text::kUnexpected);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // The notice is given while the screen still exists, since it is handed the screen as its
        // context; closed() follows as the last use of it.
        showNotice(self, QStringLiteral("Your account has been deleted"));
        emit self->closed();
        co_return;
    }
    // After a failure the screen stays open and becomes usable again, with the reason added to the
    // notice.
    self->m_busy = false;
    self->_update();
    showNotice(self, QStringLiteral("Couldn't delete your account — ") + failure);
}

} // namespace tessalor
