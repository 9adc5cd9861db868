/*
 * Gives a player without an account a lasting id and display name. The id and name getters look
 * first in an in-process cache, then in the preferences store, and only then draw a random value,
 * which is cached before it is written out. The cache is one shared object with no lock, so its
 * users must stay on one thread. Once a value is cached, the store handed to a getter is neither
 * opened nor read.
 */
#include "app/net/guest_id.h"

#include "app/storage/preferences.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

namespace tessalor {

namespace {

// Changing either key orphans what is already saved, and returning guests would then be given a
// new id or name.
const QString kIdKey = QStringLiteral("guest_id");
const QString kNameKey = QStringLiteral("guest_name");

// Short names of rulers, conquerors, generals, queens, scholars and explorers from every continent
// and era. Two guests may well share one; the name is for show, the id tells them apart.
constexpr std::array<QStringView, kGuestNameCount> kNames{{
    u"Sargon", u"Hammurabi", u"Nebuchadnezzar", u"Ashurbanipal", u"Semiramis", u"Cyrus", u"Darius",
    u"Xerxes", u"Hatshepsut", u"Ramesses", u"Thutmose", u"Nefertiti", u"Cleopatra", u"Akhenaten",
    u"Imhotep", u"Zenobia", u"Pericles", u"Leonidas", u"Themistocles", u"Alexander", u"Ptolemy",
    u"Seleucus", u"Pyrrhus", u"Archimedes", u"Aristotle", u"Plato", u"Socrates", u"Euclid",
    u"Pythagoras", u"Herodotus", u"Hypatia", u"Sappho", u"Artemisia", u"Epaminondas", u"Hannibal",
    u"Scipio", u"Caesar", u"Augustus", u"Trajan", u"Hadrian", u"Marcus Aurelius", u"Constantine",
    u"Justinian", u"Theodora", u"Belisarius", u"Cicero", u"Boudica", u"Vercingetorix", u"Spartacus",
    u"Agrippina", u"Vespasian", u"Diocletian", u"Shapur", u"Khosrow", u"Tamerlane", u"Genghis Khan",
    u"Kublai Khan", u"Babur", u"Akbar", u"Shah Jahan", u"Nader Shah", u"Avicenna", u"Al-Khwarizmi",
    u"Omar Khayyam", u"Rumi", u"Ferdowsi", u"Saladin", u"Baibars", u"Ibn Battuta", u"Ibn Khaldun",
    u"Averroes", u"Mehmed", u"Suleiman", u"Osman", u"Roxelana", u"Attila", u"Ashoka",
    u"Chandragupta", u"Harsha", u"Aryabhata", u"Kautilya", u"Rajaraja", u"Shivaji", u"Lakshmibai",
    u"Krishnadevaraya", u"Tipu Sultan", u"Ranjit Singh", u"Razia", u"Wu Zetian", u"Sun Tzu",
    u"Confucius", u"Laozi", u"Mencius", u"Zhuge Liang", u"Cao Cao", u"Liu Bei", u"Yue Fei",
    u"Zheng He", u"Zhang Qian", u"Xuanzang", u"Taizong", u"Kangxi", u"Qianlong", u"Yongle",
    u"Ban Zhao", u"Himiko", u"Tomoe Gozen", u"Nobunaga", u"Hideyoshi", u"Ieyasu", u"Yoritomo",
    u"Murasaki", u"Sejong", u"Yi Sun-sin", u"Gwanggaeto", u"Seondeok", u"Jayavarman", u"Trung Trac",
    u"Le Loi", u"Suryavarman", u"Gajah Mada", u"Hayam Wuruk", u"Anawrahta", u"Ramkhamhaeng",
    u"Mansa Musa", u"Sundiata", u"Sunni Ali", u"Askia", u"Shaka", u"Nzinga", u"Amina", u"Menelik",
    u"Ezana", u"Piye", u"Taharqa", u"Amanirenas", u"Moshoeshoe", u"Cetshwayo", u"Yaa Asantewaa",
    u"Osei Tutu", u"Ranavalona", u"Tewodros", u"Massinissa", u"Jugurtha", u"Dihya", u"Charlemagne",
    u"Alfred", u"Cnut", u"Eleanor", u"Barbarossa", u"El Cid", u"Isabella", u"Elizabeth",
    u"Victoria", u"Catherine", u"Napoleon", u"Frederick", u"Gustavus Adolphus", u"Maria Theresa",
    u"Rurik", u"Olga", u"Yaroslav", u"Sobieski", u"Hunyadi", u"Skanderbeg", u"Jadwiga", u"Tamar",
    u"Brian Boru", u"Wallace", u"Harald", u"Leif Erikson", u"Magellan", u"Columbus", u"Marco Polo",
    u"Drake", u"Galileo", u"Copernicus", u"Kepler", u"Newton", u"Leonardo", u"Machiavelli",
    u"Erasmus", u"Tycho", u"Moctezuma", u"Cuauhtemoc", u"Pachacuti", u"Atahualpa", u"Tupac Amaru",
    u"Nezahualcoyotl", u"Tecumseh", u"Sitting Bull", u"Lautaro", u"Bolivar", u"Toussaint",
    u"Kamehameha", u"Liliuokalani", u"Tupaia", u"Humboldt", u"Amundsen", u"Shackleton",
}};
// An initialiser list shorter than kGuestNameCount would still compile and leave empty views at
// the end, which could be drawn as blank names. This check turns that into a build error; a list
// that is too long is refused by the array itself.
static_assert(std::none_of(kNames.begin(), kNames.end(), [](QStringView n) { return n.isEmpty(); }),
              "every slot of the list holds a name");

// An empty field means the value has not been settled in this run; it says nothing about what the
// store holds.
struct GuestCache {
    std::optional<QString> id;
    std::optional<QString> name;
};

GuestCache &cache()
{
    // Built on the first call and kept until the program ends, so every function here sees the
    // same values.
    static GuestCache c;
    return c;
}

// The platform's secure generator is the one source of both ids and names.
QRandomGenerator &secureRandom() { return *QRandomGenerator::system(); }

QString newId()
{
    // The bytes start uninitialised, so the loop must fill all six. bounded(256) yields 0 to 255,
    // the full range of a byte. The finished id has 2 + 8 = 10 characters.
    QByteArray bytes(6, Qt::Uninitialized);
    for (char &b : bytes)
        b = static_cast<char>(secureRandom().bounded(256));
    // Six bytes are exactly eight Base64 characters, so there is never padding; drop it anyway.
    return QStringLiteral("g_")
        + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// bounded(200) yields 0 to 199, so the index always falls inside the list.
QString newName() { return kNames[secureRandom().bounded(kGuestNameCount)].toString(); }

// The caller's store, or the default one opened for the length of the call into `owned`.
Preferences &openStore(Preferences *given, std::unique_ptr<Preferences> &owned)
{
    if (given)
        return *given;
    // The returned reference points into `owned` here, so the caller must keep that pointer alive
    // for as long as it uses the store.
    owned = std::make_unique<Preferences>();
    return *owned;
}

} // namespace

QString localGuestId(Preferences *store)
{
    GuestCache &c = cache();
    if (c.id)
        return *c.id;
    std::unique_ptr<Preferences> owned;
    Preferences &prefs = openStore(store, owned);
    // A stored value without the "g_" prefix is treated like a missing one: a new id is drawn and
    // written over it.
    if (auto stored = prefs.getString(kIdKey); stored && stored->startsWith(QLatin1String("g_"))) {
        c.id = *stored;
        return *c.id;
    }
    // Whether or not the store keeps it, this id is the guest's for the rest of the run.
    c.id = newId();
    prefs.setString(kIdKey, *c.id);
    return *c.id;
}

QString localGuestName(Preferences *store)
{
    GuestCache &c = cache();
    if (c.name)
        return *c.name;
    std::unique_ptr<Preferences> owned;
    Preferences &prefs = openStore(store, owned);
    // Trimming serves only the test for blankness. A stored "  Ann " is returned with its spaces,
    // while "   " counts as missing and is replaced.
    if (auto stored = prefs.getString(kNameKey); stored && !stored->trimmed().isEmpty()) {
        c.name = *stored;
        return *c.name;
    }
    c.name = newName();
    prefs.setString(kNameKey, *c.name);
    return *c.name;
}

QString rerollGuestName(Preferences *store)
{
    GuestCache &c = cache();
    QString name = newName();
    // With no cached name there is nothing to differ from and the first draw stands. Otherwise
    // each draw has a 1 in 200 chance of repeating the name, and the limit of 8 guarantees an end
    // even if the repeats go on.
    for (int redraw = 0; redraw < 8 && c.name && name == *c.name; ++redraw)
        name = newName();
    c.name = name;
    std::unique_ptr<Preferences> owned;
    Preferences &prefs = openStore(store, owned);
    prefs.setString(kNameKey, name); // a failure keeps the name for this run only
    return name;
}

std::optional<QString> cachedGuestId() { return cache().id; }

const std::array<QStringView, kGuestNameCount> &guestNames() { return kNames; }

// Only the memory is cleared. The next getter call reads the store again and finds the saved
// values there.
void resetGuestCacheForTests() { cache() = GuestCache{}; }

} // namespace tessalor
