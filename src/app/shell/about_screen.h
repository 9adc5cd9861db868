#pragma once
// The about screen, opened from the settings screen: the game's name, logo and version, what
// the modes, solo play, online play, the account and a match offer, and links to the privacy
// policy and the account-deletion page on the website (opened in the system's browser).

#include "app/app_version.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace tessalor {

class AboutScreen : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QString title;
        QString text;
    };
    struct Section {
        QString title;
        std::vector<Item> items;
    };
    struct Link {
        QString label;
        QString path; // on the website
    };

    static const std::vector<Section> &sections();
    static const std::vector<Link> &links();

    explicit AboutScreen(QWidget *parent = nullptr);

    // The line under the name: "Version 1.2.0+7", or "" while no version is known.
    QString versionLine() const;

signals:
    // The player left the screen.
    void closed();
};

} // namespace tessalor
