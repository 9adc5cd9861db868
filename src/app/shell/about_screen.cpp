/*
 * Builds the About page as a tree of Qt widgets: a bar with a back button on top, then a scrolling
 * column with the logo, version, feature sections, web links and site name. The constructor does
 * all the work once, so text such as the version is read at construction and not refreshed
 * afterwards. What is shown comes from the sections() and links() tables, which the constructor
 * turns into widgets in table order. A click on the back button is passed on through closed, and
 * whoever owns the page has to act on it; the links open in the system browser.
 */
#include "app/shell/about_screen.h"

#include "app/storage/app_config.h"
#include "app/hud/app_theme.h"
#include "app/home/splash_screen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessalor {

namespace {

class LogoView : public QWidget {
public:
    explicit LogoView(int side, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // A fixed size keeps the layout from stretching the logo, so rect() in paintEvent is
        // always a square of this side.
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintLogo(p, rect());
    }
};

// Shared factory for wrapping, selectable text. The text format is left at QLabel's automatic
// detection, so a string that looks like HTML would be rendered as rich text.
QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    // This replaces the default flags rather than adding to them, so a hyperlink inside such a
    // text would not react to clicks.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Returns a box owned by parent through Qt's object tree; the caller still has to put it into a
// layout.
QWidget *sectionBox(const AboutScreen::Section &section, QWidget *parent)
{
    auto *box = new QFrame(parent);
    // The name lets the style rule below match only the box. QLabel is also a QFrame, and a rule
    // without a selector would pass the border and background on to the labels inside.
    box->setObjectName(QStringLiteral("aboutSection"));
    box->setStyleSheet(QStringLiteral("#aboutSection { background: #1A1D24; border: 1px solid #2A2E38; border-radius: 12px; }"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    column->addWidget(label(section.title, QStringLiteral("color: #FF5252; font-size: 16px; font-weight: 700;"), box));
    for (const auto &item : section.items) {
        // Each item gets its own container so that title and text sit 2 pixels apart while items
        // stay 10 apart. "Account", with two items, therefore adds three widgets to the column:
        // the heading and two item boxes.
        auto *itemBox = new QWidget(box);
        auto *itemColumn = new QVBoxLayout(itemBox);
        itemColumn->setContentsMargins(0, 0, 0, 0);
        itemColumn->setSpacing(2);
        itemColumn->addWidget(label(item.title, QStringLiteral("color: #ECEFF1; font-size: 14px; font-weight: 600;"), itemBox));
        itemColumn->addWidget(label(item.text, QStringLiteral("color: #9AA0AA; font-size: 13px;"), itemBox));
        column->addWidget(itemBox);
    }
    return box;
}

} // namespace

const std::vector<AboutScreen::Section> &AboutScreen::sections()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid. The order here is the order on screen.
    static const std::vector<Section> all{
        {QStringLiteral("Game modes"),
         {{QStringLiteral("Conquest"), QStringLiteral("Conquer the entire map to win. Death costs you a short respawn.")},
          {QStringLiteral("Elimination"), QStringLiteral("One life only — get killed and you are out for good.")},
          {QStringLiteral("Capture the Flag"), QStringLiteral("Capture your rivals' flags to knock them out.")},
          {QStringLiteral("Floor is Lava"), QStringLiteral("The arena burns inward. Stay on solid ground.")},
          {QStringLiteral("King of the Hill"), QStringLiteral("Own the whole crown in the centre and hold it to win.")},
          {QStringLiteral("Nomad"), QStringLiteral("No land, short trail — pure combat. First to the kills wins.")}}},
        {QStringLiteral("Single player"),
         {{QStringLiteral("Bots"), QStringLiteral("Up to a full lobby of AI opponents at Novice, Seasoned or Elite skill.")},
          {QStringLiteral("Map and rules"),
           QStringLiteral("Board size, lava rate, hill timers and nomad tail length are all adjustable from the menu.")}}},
        {QStringLiteral("Online"),
         {{QStringLiteral("Multiplayer"), QStringLiteral("Real-time matches against other players.")},
          {QStringLiteral("Leagues"), QStringLiteral("Novice, Seasoned and Elite ladders, each with its own stats.")},
          {QStringLiteral("Private rooms"), QStringLiteral("Open a room and invite your friends in. Chat while you pick the rules.")},
          {QStringLiteral("Friends"), QStringLiteral("Add players you meet and see how they rank.")},
          {QStringLiteral("Leaderboard"), QStringLiteral("Rankings for each league, plus your own stats.")}}},
        {QStringLiteral("Account"),
         {{QStringLiteral("Sign in"),
           QStringLiteral("Email or Google. Your display name, stats and league standing follow you between devices.")},
          {QStringLiteral("Guest play"), QStringLiteral("Jump straight in without an account. Sign in to chat and keep your stats.")}}},
        {QStringLiteral("In a match"),
         {{QStringLiteral("Boosters"), QStringLiteral("Grab ⚡ for a burst of speed, or bank it in your inventory.")},
          {QStringLiteral("Mines"), QStringLiteral("Lay them on your own ground to trap anyone who comes after it.")}}},
    };
    return all;
}

const std::vector<AboutScreen::Link> &AboutScreen::links()
{
    // Each entry is a button label and a site path. The constructor compares the path with
    // "/privacy.html" to choose the button's object name, so change both places together.
    static const std::vector<Link> all{{QStringLiteral("Privacy policy"), QStringLiteral("/privacy.html")},
                                       {QStringLiteral("Delete account"), QStringLiteral("/delete-account.html")}};
    return all;
}

// An empty version gives an empty string instead of a bare "Version "; a version of "1.2" gives
// "Version 1.2".
QString AboutScreen::versionLine() const
{
    const QString &v = appVersion();
    return v.isEmpty() ? QString() : QStringLiteral("Version ") + v;
}

AboutScreen::AboutScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutScreen"));
    // A child widget is transparent by default; filling the background keeps whatever lies behind
    // the page from showing through.
    setAutoFillBackground(true);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Title bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("aboutBar"));
    // Asks Qt to draw the style sheet's background and bottom border on this plain QWidget.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#aboutBar { background: #1A1D24; border-bottom: 1px solid #2A2E38; }"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 16, 6);
    auto *backButton = new QToolButton(bar);
    backButton->setObjectName(QStringLiteral("aboutBack"));
    // The style sheet below sets no font properties, since those would override this font, which
    // the arrow's text relies on.
    backButton->setFont(theme::iconFont(24));
    backButton->setText(theme::iconText(theme::icon::arrowBack));
    backButton->setToolTip(QStringLiteral("Back"));
    backButton->setAutoRaise(true);
    backButton->setCursor(Qt::PointingHandCursor);
    // With a side of 40, the style's 20 pixel radius makes the hover highlight a full circle.
    backButton->setFixedSize(40, 40);
    backButton->setStyleSheet(QStringLiteral("QToolButton { color: #ECEFF1; border: none; border-radius: 20px; background: transparent; }"
                                             "QToolButton:hover { background: rgba(255,255,255,0.10); }"));
    connect(backButton, &QToolButton::clicked, this, &AboutScreen::closed);
    barRow->addWidget(backButton);
    auto *title = new QLabel(QStringLiteral("About"), bar);
    title->setObjectName(QStringLiteral("aboutTitle"));
    title->setStyleSheet(QStringLiteral("color: #ECEFF1; font-size: 20px; font-weight: 700;"));
    barRow->addWidget(title);
    barRow->addStretch();
    page->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width, so long texts wrap to fit the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    page->addWidget(scroll, 1);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 20, 16, 28);
    auto *columnHost = new QWidget(content);
    // Caps the line length on wide windows; the layout centres the column in the spare room. At a
    // content width of 1000, the margins leave 968 and the column takes 720, with 124 free on each
    // side.
    columnHost->setMaximumWidth(720);
    outer->addWidget(columnHost);
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header: logo, name, version.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(new LogoView(72, columnHost));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new QLabel(QStringLiteral("Tessalor"), columnHost);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 26px; font-weight: 800;"));
    // This stretch and the one after the version centre both lines vertically beside the 72 pixel
    // logo.
    names->addStretch();
    names->addWidget(name);
    auto *version = new QLabel(versionLine(), columnHost);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setStyleSheet(QStringLiteral("color: #9AA0AA; font-size: 13px;"));
    names->addWidget(version);
    names->addStretch();
    header->addLayout(names, 1);
    // Both header layouts were created without a parent; addLayout is what gives them an owner.
    column->addLayout(header);

    for (const Section &section : sections())
        column->addWidget(sectionBox(section, columnHost));

    // Links, centred on one line.
    auto *linkRow = new QHBoxLayout;
    linkRow->addStretch();
    for (const Link &link : links()) {
        auto *button = new QPushButton(link.label, columnHost);
        button->setObjectName(link.path == QLatin1String("/privacy.html") ? QStringLiteral("privacyLink")
                                                                          : QStringLiteral("deleteAccountLink"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: #FF5252; text-decoration: underline; border: none;"
                                             " padding: 6px 12px; font-size: 14px; }"));
        // The lambda keeps its own copy of the path, so it doesn't depend on the loop variable.
        // Passing this as context ends the connection when the page is destroyed.
        const QString path = link.path;
        // Opening can fail (no browser); there is nothing useful to tell the player then.
        connect(button, &QPushButton::clicked, this, [path] { QDesktopServices::openUrl(config::websitePage(path)); });
        linkRow->addWidget(button);
    }
    linkRow->addStretch();
    column->addLayout(linkRow);

    QString site = config::websiteHost();
    // Shortens only this local copy for display; the buttons get their addresses from
    // config::websitePage.
    site.remove(QStringLiteral("https://"));
    auto *address = new QLabel(site, columnHost);
    address->setObjectName(QStringLiteral("aboutWebsite"));
    address->setAlignment(Qt::AlignCenter);
    address->setStyleSheet(QStringLiteral("color: #9AA0AA; font-size: 13px;"));
    column->addWidget(address);
    // Takes up spare height in a tall window, so the boxes above keep their natural height and
    // stay at the top.
    column->addStretch();
}

} // namespace tessalor
