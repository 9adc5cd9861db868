/*
 * Checks game sound from sample synthesis up to the choice of what to play. Synthesized buffers
 * are measured directly, and SoundMixer is rendered block by block into plain vectors. SoundEngine
 * runs against a fake sink that writes calls into a shared log, which the tests read once the
 * engine is gone. The last part plays small scripted match moments and online states through the
 * cue observers: a first look sets the baseline, later looks yield cues, and those are compared in
 * order with an expected list. One test joins both halves by sending the scripted cues through the
 * engine.
 */
#include "app/audio/audio_output.h"
#include "app/audio/match_sound_cues.h"
#include "app/audio/online_sound_cues.h"
#include "app/audio/sound_engine.h"
#include "app/audio/sound_mixer.h"
#include "app/audio/sound_settings.h"
#include "app/audio/sound_sink.h"
#include "app/audio/sound_synth.h"
#include "app/storage/preferences.h"
#include "match/game_model.h"
#include "match/rules.h"

#include <QAudioDevice>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <functional>
#include <memory>

using namespace tessalor;

// QTest data columns store their values through Qt's meta-type system, so the types used in
// addColumn and QFETCH are declared here at global scope, before their first use.
Q_DECLARE_METATYPE(SoundEffect)
Q_DECLARE_METATYPE(std::vector<SoundCue>)
Q_DECLARE_METATYPE(std::vector<tessalor::OnlineLook>)

namespace {

// Records what reaches it and on which thread.
struct SinkLog {
    // Taken by the sink methods. Tests read the fields without it, which works because runEngine
    // returns after the engine is destroyed.
    QMutex lock;
    std::vector<SoundEffect> effects;
    // One entry per setLevels call, in the order master, effects, music.
    std::vector<std::array<float, 3>> levels;
    std::vector<MusicTrack> music;
    // Sticks at true once a trigger, setMusic or setLevels call has arrived on the UI thread.
    bool onUiThread = false;
    // Stays false if start() is never called, so checking it for true also proves that the sink
    // was started.
    bool startedOffUiThread = false;
};

// The log is shared rather than owned, so it outlives the sink, which goes away with the engine.
class FakeSink final : public SoundSink {
public:
    // The ui pointer is only compared with the current thread, never dereferenced. With device
    // false, start() reports failure, which is how a machine without sound output is played.
    FakeSink(std::shared_ptr<SinkLog> log, QThread *ui, bool device)
        : m_log(std::move(log)), m_ui(ui), m_device(device) {}
    bool start() override
    {
        QMutexLocker l(&m_log->lock);
        m_log->startedOffUiThread = QThread::currentThread() != m_ui;
        return m_device;
    }
    // The two shaping values are dropped; tests using this sink look at which effects arrive and
    // in what order.
    void trigger(SoundEffect e, float, float) override
    {
        QMutexLocker l(&m_log->lock);
        _thread();
        m_log->effects.push_back(e);
    }
    void setMusic(MusicTrack t) override
    {
        QMutexLocker l(&m_log->lock);
        _thread();
        m_log->music.push_back(t);
    }
    void setLevels(float m, float e, float mu) override
    {
        QMutexLocker l(&m_log->lock);
        _thread();
        m_log->levels.push_back({m, e, mu});
    }

private:
    // Call with the log's lock held, since it reads and writes a shared flag.
    void _thread() { m_log->onUiThread = m_log->onUiThread || QThread::currentThread() == m_ui; }
    std::shared_ptr<SinkLog> m_log;
    QThread *m_ui;
    bool m_device;
};

// Largest absolute sample, 0 for an empty buffer. A NaN never wins the std::max comparison and is
// skipped, so finiteness needs its own check.
float peak(const Samples &s)
{
    float p = 0;
    for (float x : s)
        p = std::max(p, std::abs(x));
    return p;
}

// Destroying the engine waits for the audio thread, so everything posted has arrived after it.
std::shared_ptr<SinkLog> runEngine(bool device, const std::function<void(SoundEngine &)> &use)
{
    auto log = std::make_shared<SinkLog>();
    // Taken on the test's thread before the engine exists; this is the thread the sink must not be
    // called on.
    QThread *ui = QThread::currentThread();
    {
        // The factory captures by value, so it stays valid on whatever thread the engine calls it.
        SoundEngine engine([log, ui, device] { return std::make_unique<FakeSink>(log, ui, device); });
        use(engine);
    }
    return log;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot with a matching _data()
// function once for each row that function adds.
class TestAudio : public QObject {
    Q_OBJECT

private slots:
    // Points QStandardPaths at test locations, so a run does not touch the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void effectIsMadeToMeasure_data();
    void effectIsMadeToMeasure();
    void musicLoopsSeamlessly_data();
    void musicLoopsSeamlessly();

    void effectsAtOnceAreMixedNotQueued();
    void burstIsLimitedToTheVoices();
    void levelsScaleAndMuteTheOutput();
    void musicCrossfades();

    void requestsGoToTheAudioThreadInOrder();
    void mutedWhileTheWindowIsInactive_data();
    void mutedWhileTheWindowIsInactive();
    void withoutADeviceNothingIsPlayedOrSaid();
    void captureSizeShapesTheSound();

    void settingsPersist();

    void matchMomentIsHeardOnce_data();
    void matchMomentIsHeardOnce();
    void scriptedMatchRequestsEveryEffectOnce();
    void onlineMomentIsHeardOnce_data();
    void onlineMomentIsHeardOnce();
};

void TestAudio::effectIsMadeToMeasure_data()
{
    QTest::addColumn<SoundEffect>("effect");
    // The temporary string lives until the end of the statement, which is enough because newRow
    // copies the tag.
    for (SoundEffect e : kSoundEffects)
        QTest::newRow(std::string(name(e)).c_str()) << e;
}

// 48 kHz, under a second, peak at −1 dBFS, starting and ending at rest (no click).
void TestAudio::effectIsMadeToMeasure()
{
    QFETCH(SoundEffect, effect);
    const Samples s = synthesizeEffect(effect);
    QVERIFY(!s.empty());
    QVERIFY2(s.size() < static_cast<std::size_t>(kSoundRate), qPrintable(QString::number(s.size())));
    // Checked before the peak, because peak() passes over NaN values silently.
    QVERIFY(std::all_of(s.begin(), s.end(), [](float x) { return std::isfinite(x); }));
    QCOMPARE(peak(s), kSoundPeak);
    QVERIFY(std::abs(s.front()) < 0.02f);
    QVERIFY(std::abs(s.back()) < 0.02f);
    // Each effect is its own sound.
    for (SoundEffect other : kSoundEffects)
        if (other != effect)
            QVERIFY(synthesizeEffect(other) != s);
}

void TestAudio::musicLoopsSeamlessly_data()
{
    QTest::addColumn<MusicTrack>("track");
    QTest::addColumn<double>("seconds");
    // Length follows from the tempo: 16 beats × 60 / 80 = 12 s, and 16 × 60 / 128 = 7.5 s for the
    // next row. At 48 kHz that makes 576000 and 360000 samples.
    QTest::newRow("menu, 16 beats at 80") << MusicTrack::menu << 12.0;
    QTest::newRow("match, 16 beats at 128") << MusicTrack::match << 7.5;
}

void TestAudio::musicLoopsSeamlessly()
{
    QFETCH(MusicTrack, track);
    QFETCH(double, seconds);
    const Samples s = synthesizeMusic(track);
    QCOMPARE(s.size(), static_cast<std::size_t>(seconds * kSoundRate));
    QCOMPARE(peak(s), kSoundPeak);
    // Across the seam the wave moves no more than it does between neighbours inside the loop.
    float step = 0;
    // Finds the largest jump between two neighbouring samples, which then serves as the limit for
    // the jump from the last sample back to the first.
    for (std::size_t i = 1; i < s.size(); ++i)
        step = std::max(step, std::abs(s[i] - s[i - 1]));
    QVERIFY(std::abs(s.front() - s.back()) <= step);
    QVERIFY(synthesizeMusic(MusicTrack::none).empty());
}

// Two effects triggered in one block both sound from its first sample: the mix is their sum.
void TestAudio::effectsAtOnceAreMixedNotQueued()
{
    auto bank = std::make_shared<const SoundBank>(SoundBank::synthesize());
    constexpr std::size_t n = 2048;
    // Each call builds a fresh mixer, so the three renders start from the same state and can be
    // compared sample by sample.
    const auto play = [&](std::initializer_list<SoundEffect> effects) {
        SoundMixer m(bank);
        // A low master keeps the sum below full scale: two effects peaking at about 0.89 and
        // played at unit gain reach at most 0.89 × 0.3 × 2 ≈ 0.53, so limiting at 1.0 cannot upset
        // the addition.
        m.setLevels(0.3f, 1.0f, 0.0f);
        // Twice the glide time, rendered and thrown away, so the levels have settled before the
        // effects start. The parentheses give a size; braces would ask for a list of values.
        std::vector<float> warm(SoundMixer::kLevelGlideSeconds * kSoundRate * 2);
        m.render(warm.data(), warm.size());
        for (SoundEffect e : effects)
            m.trigger(e);
        std::vector<float> out(n);
        m.render(out.data(), n);
        return out;
    };
    const auto a = play({SoundEffect::kill});
    const auto b = play({SoundEffect::chatLine});
    const auto both = play({SoundEffect::kill, SoundEffect::chatLine});
    // Peak of the first kSoundRate / 100 samples, 480 samples or 10 ms at 48 kHz. The block must
    // be at least that long.
    const auto firstMs = [](const std::vector<float> &v) { return peak(Samples(v.begin(), v.begin() + kSoundRate / 100)); };
    // Both effects must be audible early on their own, otherwise the sum check below could pass on
    // silence.
    QVERIFY(firstMs(a) > 0.01f);
    QVERIFY(firstMs(b) > 0.01f);
    // Had one effect waited for the other, its samples would be absent from the joint render and
    // show up here as a large difference.
    float mismatch = 0;
    for (std::size_t i = 0; i < n; ++i)
        mismatch = std::max(mismatch, std::abs(both[i] - (a[i] + b[i])));
    QVERIFY2(mismatch < 1e-5f, qPrintable(QString::number(mismatch)));
}

void TestAudio::burstIsLimitedToTheVoices()
{
    SoundMixer m(std::make_shared<const SoundBank>(SoundBank::synthesize()));
    m.setLevels(1.0f, 1.0f, 0.0f);
    // Cycling through the effects keeps the per-effect limit from stopping the count before the
    // total limit is reached.
    for (int i = 0; i < 40; ++i)
        m.trigger(kSoundEffects[static_cast<std::size_t>(i) % kSoundEffectCount]);
    // Voices are counted before anything is rendered, so none has had time to finish.
    QCOMPARE(m.activeVoices(), SoundMixer::kMaxVoices);
    std::vector<float> out(4800);
    m.render(out.data(), out.size());
    QVERIFY(peak(Samples(out.begin(), out.end())) <= 1.0f);

    // A new mixer with ten triggers of one kind meets the smaller per-effect limit instead of the
    // total one.
    SoundMixer same(std::make_shared<const SoundBank>(SoundBank::synthesize()));
    for (int i = 0; i < 10; ++i)
        same.trigger(SoundEffect::mineTriggered);
    QCOMPARE(same.activeVoices(), static_cast<std::size_t>(SoundMixer::kMaxSameEffect));
    same.trigger(SoundEffect::countdown); // a new kind still gets a voice at once
    QCOMPARE(same.activeVoices(), static_cast<std::size_t>(SoundMixer::kMaxSameEffect + 1));
}

void TestAudio::levelsScaleAndMuteTheOutput()
{
    auto bank = std::make_shared<const SoundBank>(SoundBank::synthesize());
    // Peak of half a second of output with the menu music running and a victory effect on top,
    // from a new mixer for each pair of levels.
    const auto loudness = [&](float master, float effects) {
        SoundMixer m(bank);
        m.setLevels(master, effects, 1.0f);
        m.setMusic(MusicTrack::menu);
        std::vector<float> out(kSoundRate * 2);
        m.render(out.data(), out.size()); // past the glide and the fade-in
        m.trigger(SoundEffect::victory);
        // A quarter of the two-second buffer is half a second, exactly the range measured below.
        // The rest still holds samples from the first render and must stay out of the peak.
        m.render(out.data(), out.size() / 4);
        return peak(Samples(out.begin(), out.begin() + kSoundRate / 2));
    };
    // Qt's fuzzy float comparison leaves no tolerance around zero, so this demands complete
    // silence although music and an effect are both active.
    QCOMPARE(loudness(0.0f, 1.0f), 0.0f);
    QVERIFY(loudness(0.2f, 1.0f) < loudness(0.4f, 1.0f));
    // With effects at zero the music is still heard, so the result is compared as quieter, not as
    // silent.
    QVERIFY(loudness(0.4f, 0.0f) < loudness(0.4f, 1.0f));
}

void TestAudio::musicCrossfades()
{
    auto bank = std::make_shared<const SoundBank>(SoundBank::synthesize());
    SoundMixer m(bank);
    // With master 0.5 and music 1.0, a fully faded-in track comes out at half its stored sample
    // values; the comparisons below rely on that factor.
    m.setLevels(0.5f, 1.0f, 1.0f);
    m.setMusic(MusicTrack::menu);
    std::vector<float> out(kSoundRate * 2);
    m.render(out.data(), out.size());
    m.setMusic(MusicTrack::match);
    // Halfway through the fade both tracks are heard: neither alone explains the output.
    const std::size_t half = static_cast<std::size_t>(SoundMixer::kCrossfadeSeconds / 2 * kSoundRate);
    // Renders 512 samples past the middle of the fade; only those are examined.
    std::vector<float> mid(half + 512);
    m.render(mid.data(), mid.size());
    // Subtracts the match track at half fade and half master, 0.5 × 0.5. What remains above the
    // threshold must come from the menu track. Using the same index for both buffers assumes the
    // match track starts at its first sample when requested.
    float offMatch = 0;
    for (std::size_t i = half; i < mid.size(); ++i)
        offMatch = std::max(offMatch, std::abs(mid[i] - 0.5f * bank->matchMusic[i] * 0.5f));
    QVERIFY(offMatch > 0.01f);
    // After it, only the match track plays, from its start at full level.
    const std::size_t rest = static_cast<std::size_t>(SoundMixer::kCrossfadeSeconds * kSoundRate) - mid.size() + 64;
    // For a fade of F samples, mid took F/2 + 512 and rest is F/2 − 448, so the checked part
    // starts at F + 64, just after the fade. This needs a fade of at least 896 samples, or the
    // unsigned value would wrap.
    std::vector<float> tail(rest + 1000);
    m.render(tail.data(), tail.size());
    // Position in the match track of the first checked sample: everything rendered since the
    // switch.
    const std::size_t at = mid.size() + rest;
    for (std::size_t i = 0; i < 1000; ++i)
        QVERIFY(std::abs(tail[rest + i] - bank->matchMusic[at + i] * 0.5f) < 1e-5f);
    QCOMPARE(m.music(), MusicTrack::match);
}

void TestAudio::requestsGoToTheAudioThreadInOrder()
{
    const auto log = runEngine(true, [](SoundEngine &e) {
        e.setMusic(MusicTrack::menu);
        for (SoundEffect fx : kSoundEffects)
            e.play(fx);
        e.setMusic(MusicTrack::menu); // already playing: not sent again
    });
    QVERIFY(log->startedOffUiThread);
    QVERIFY(!log->onUiThread);
    // The log must hold the effects in the order of the play calls, with none lost or doubled.
    QCOMPARE(log->effects, std::vector<SoundEffect>(kSoundEffects.begin(), kSoundEffects.end()));
    QCOMPARE(log->music, std::vector<MusicTrack>{MusicTrack::menu});
}

void TestAudio::mutedWhileTheWindowIsInactive_data()
{
    QTest::addColumn<bool>("muteUnfocused");
    QTest::addColumn<float>("inactiveMaster");
    QTest::newRow("mute when unfocused") << true << 0.0f;
    QTest::newRow("keep playing") << false << 0.6f;
}

void TestAudio::mutedWhileTheWindowIsInactive()
{
    QFETCH(bool, muteUnfocused);
    QFETCH(float, inactiveMaster);
    const auto log = runEngine(true, [&](SoundEngine &e) {
        // Percentages in the order master, effects, music: 60, 70 and 40 reach the sink as 0.6,
        // 0.7 and 0.4.
        e.setSettings({60, 70, 40, muteUnfocused});
        e.setWindowActive(false);
        e.setWindowActive(true);
    });
    // The defaults, the new settings, inactive, active again.
    QCOMPARE(log->levels.size(), std::size_t{4});
    const auto &inactive = log->levels[2];
    QCOMPARE(inactive[0], inactiveMaster);
    // Losing focus may zero the master alone; effects and music keep their own levels.
    QCOMPARE(inactive[1], 0.7f);
    QCOMPARE(inactive[2], 0.4f);
    QCOMPARE(log->levels.back()[0], 0.6f);
}

// No device: the sink refuses to start, requests are dropped on the audio thread, and the game
// is told nothing (no warning either).
void TestAudio::withoutADeviceNothingIsPlayedOrSaid()
{
    // The message handler is a plain function pointer, so the lambda cannot capture and the
    // counter has to be static. It is reset because statics keep their value between calls.
    static int messages = 0;
    messages = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { ++messages; });
    const auto log = runEngine(false, [](SoundEngine &e) {
        for (SoundEffect fx : kSoundEffects)
            e.play(fx);
        e.setMusic(MusicTrack::match);
    });
    {
        // A default-constructed QAudioDevice is a null device. Starting must fail, and later calls
        // must do nothing audible and log nothing.
        AudioOutput out{QAudioDevice{}};
        QVERIFY(!out.start());
        out.trigger(SoundEffect::kill, 1, 1);
        out.setMusic(MusicTrack::menu);
        QVERIFY(!out.playing());
    }
    // Two further silent cases: an engine given nullptr in place of a sink factory, and
    // playSound() with no current engine.
    SoundEngine silent(nullptr);
    silent.play(SoundEffect::death);
    SoundEngine::setCurrent(nullptr);
    playSound(SoundEffect::kill);
    // Put back before the checks below, since a failing one returns from the function at once.
    qInstallMessageHandler(previous);
    QVERIFY(log->effects.empty());
    QVERIFY(log->music.empty());
    QCOMPARE(messages, 0);
}

void TestAudio::captureSizeShapesTheSound()
{
    // A larger capture raises the first factor and lowers the second. The first has reached 1.0 at
    // 2000 hexes.
    const auto [g1, r1] = SoundEngine::shape(SoundEffect::capture, 1);
    const auto [g40, r40] = SoundEngine::shape(SoundEffect::capture, 40);
    const auto [g2000, r2000] = SoundEngine::shape(SoundEffect::capture, 2000);
    QVERIFY(g1 < g40 && g40 < g2000);
    QVERIFY(r1 > r40 && r40 > r2000);
    QCOMPARE(g2000, 1.0f);
    // Strength has no influence on a kill, so even 40 gives neutral factors.
    QCOMPARE(SoundEngine::shape(SoundEffect::kill, 40), std::make_pair(1.0f, 1.0f));
}

void TestAudio::settingsPersist()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        // Nothing has been saved yet, so loading gives the defaults.
        QCOMPARE(SoundSettings::load(prefs), SoundSettings{});
        // Uses 0 and 100, the ends of the range, as well as a false flag. The extra parentheses
        // keep the commas inside the braces from splitting the macro's arguments.
        QVERIFY((SoundSettings{10, 0, 100, false}).save(prefs));
    }
    // A second object on the same path, opened after the first has been destroyed, so the values
    // must come from the file.
    Preferences prefs(file);
    QCOMPARE(SoundSettings::load(prefs), (SoundSettings{10, 0, 100, false}));
    // An out-of-range number falls back to the default instead of being clamped to 100, and so
    // does text where a number belongs.
    QVERIFY(prefs.setInt(QStringLiteral("sound_music"), 140));
    QVERIFY(prefs.setString(QStringLiteral("sound_master"), QStringLiteral("loud")));
    const SoundSettings read = SoundSettings::load(prefs);
    QCOMPARE(read.music, SoundSettings{}.music);
    QCOMPARE(read.master, SoundSettings{}.master);
    // Bad neighbours do not affect a good value, and a stored 0 is not mistaken for a missing one.
    QCOMPARE(read.effects, 0);
}

namespace {

// One scripted situation. An empty `before` means the new match is used as it is.
struct Moment {
    GameMode mode = GameMode::conquest;
    bool inventory = false;
    std::function<void(HexaGame &)> before; // sets the position up before the first look
    std::function<void(HexaGame &)> action; // what happens between the looks
};

std::unique_ptr<HexaGame> matchFor(const Moment &m)
{
    MatchOptions o;
    o.mode = m.mode;
    o.cols = 30;
    o.rows = 20;
    o.boostInventory = m.inventory;
    // The time-limit moment in moments() sets elapsed times against these 120 seconds.
    o.timeLimitSeconds = 120;
    auto g = std::make_unique<HexaGame>(o, QStringLiteral("You"), 1, 7);
    g->running = true;
    return g;
}

// The human's trail out of its land along the first free direction, three cells long.
void leaveAndComeHome(HexaGame &g)
{
    Player &h = g.players[0];
    for (HexDir d : kHexDirs) {
        std::vector<Hex> trail;
        Hex c = h.cell;
        while (g.board.owner(c) == h.id)
            c = c + step(d);
        // Stops early at the board's edge or at a cell somebody owns; with fewer than three cells
        // the next direction is tried.
        for (int i = 0; i < 3 && g.board.inBounds(c) && g.board.owner(c) == -1; ++i, c = c + step(d))
            trail.push_back(c);
        if (trail.size() == 3) {
            // The trail is set directly and closed by capture(). A straight line encloses nothing,
            // so exactly its three cells are won, matching the expected strength of 3.
            h.trail = trail;
            g.capture(h);
            return;
        }
    }
    QFAIL("no free direction out of the human's land");
}

// Plays one moment in a fresh match and returns the cues heard. Cues from the first look are kept
// too, so an unwanted one there breaks the expected list.
std::vector<SoundCue> cuesOf(const Moment &m)
{
    auto g = matchFor(m);
    // Calling an empty std::function would throw, and many moments have no setup.
    if (m.before)
        m.before(*g);
    MatchSoundCues cues;
    std::vector<SoundCue> out;
    cues.observe(*g, out);
    m.action(*g);
    cues.observe(*g, out);
    // A second look with nothing new hears nothing more.
    const std::size_t heard = out.size();
    cues.observe(*g, out);
    // An empty result makes a row that expects cues fail on its count.
    if (out.size() != heard)
        return {};
    return out;
}

// The order matters: matchMomentIsHeardOnce_data() pairs these entries with its rows by index. A
// new moment needs its row at the same position there.
std::vector<Moment> moments()
{
    using G = HexaGame;
    // The explicit return type hands out a reference; without it the lambda would return a copy
    // and changes would be lost. The actions capture these helpers by value because they outlive
    // this function.
    const auto human = [](G &g) -> Player & { return g.players[0]; };
    const auto bot = [](G &g) -> Player & { return g.players[1]; };
    // The countdown moments jump over whole seconds. The hill's grace goes from 3.5 to 2.5 seconds
    // left, passing 3: one cue. The time limit goes from 120 − 114.2 = 5.8 to 0.1 seconds left,
    // passing 5, 4, 3, 2 and 1: five cues. The lava action ticks until the number of lava cells
    // changes, so it ends on the first spread whatever the interval is.
    return {
        {GameMode::conquest, false, {}, [](G &) {}},
        {GameMode::conquest, false, {}, leaveAndComeHome},
        {GameMode::conquest, false, {}, [=](G &g) { g.kill(bot(g), human(g), QStringLiteral("cut")); }},
        {GameMode::conquest, false, {}, [=](G &g) { g.kill(human(g), bot(g), QStringLiteral("cut")); }},
        {GameMode::conquest, false, {}, [=](G &g) { g.boosters = {{human(g).cell}}; g.collectBoosters(human(g)); }},
        {GameMode::conquest, true, [=](G &g) { human(g).boostTime = 3; },
         [=](G &g) { g.boosters = {{human(g).cell}}; g.collectBoosters(human(g)); }},
        {GameMode::conquest, true, [=](G &g) { human(g).storedBoosts = 1; }, [](G &g) { g.useBoost(0); }},
        {GameMode::conquest, false, [=](G &g) { human(g).minesEarned = 1; }, [](G &g) { g.placeMine(0); }},
        {GameMode::conquest, false, [=](G &g) { g.mines.emplace_back(bot(g).cell, 0); },
         [=](G &g) { g.detonateMine(0, bot(g)); }},
        {GameMode::kingOfHill, false, {}, [](G &g) { g.hillHolder = 0; }},
        {GameMode::kingOfHill, false, [](G &g) { g.hillHolder = 0; }, [](G &g) { g.hillHolder = 1; }},
        {GameMode::captureFlag, false, {},
         [=](G &g) { g.eliminate(bot(g), &human(g), bot(g).name + QStringLiteral("'s flag land captured by You")); }},
        {GameMode::floorIsLava, false, [](G &g) { g.tickLava(0.01); g.elapsed = 10; },
         [](G &g) { const auto before = g.lavaCells.size(); while (g.lavaCells.size() == before) g.tickLava(0.5); }},
        {GameMode::kingOfHill, false, [](G &g) { g.elapsed = g.options().hillGraceSeconds - 3.5; },
         [](G &g) { g.elapsed += 1; }},
        {GameMode::conquest, false, [](G &g) { g.elapsed = 114.2; }, [](G &g) { g.elapsed = 119.9; }},
        {GameMode::conquest, false, {}, [](G &g) { g.over = true; g.winnerId = 0; }},
        {GameMode::conquest, false, {}, [](G &g) { g.over = true; g.winnerId = 1; }},
    };
}

} // namespace

void TestAudio::matchMomentIsHeardOnce_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<std::vector<SoundCue>>("expected");
    const auto c = [](SoundEffect e, double s = 1) { return SoundCue{e, s}; };
    using E = SoundEffect;
    // Cue order within a row counts: the mine's kill is expected before the mine's own sound, and
    // the flag's kill before the flag.
    const std::vector<std::pair<const char *, std::vector<SoundCue>>> rows{
        {"nothing happens", {}},
        {"own capture of a three-cell tail", {c(E::capture, 3)}},
        {"own kill", {c(E::kill)}},
        {"own death", {c(E::death)}},
        {"booster taken, instant", {c(E::boosterTaken)}},
        {"booster taken into the inventory", {c(E::boosterTaken)}},
        {"stored booster used", {c(E::boosterUsed)}},
        {"mine laid", {c(E::mineLaid)}},
        {"own mine kills a bot", {c(E::kill), c(E::mineTriggered)}},
        {"hill taken", {c(E::hillTaken)}},
        {"hill lost", {c(E::hillLost)}},
        {"enemy flag's land taken", {c(E::kill), c(E::flagTaken)}},
        {"lava spreads", {c(E::lavaSpread)}},
        {"last three seconds of the hill's grace", {c(E::countdown)}},
        {"last five seconds of the time limit", {c(E::countdown), c(E::countdown), c(E::countdown),
                                                 c(E::countdown), c(E::countdown)}},
        {"victory", {c(E::victory)}},
        {"defeat", {c(E::defeat)}},
    };
    // Guards the pairing by index, but checks the number of entries, not their order.
    QCOMPARE(rows.size(), moments().size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].first) << static_cast<int>(i) << rows[i].second;
}

void TestAudio::matchMomentIsHeardOnce()
{
    QFETCH(int, row);
    QFETCH(std::vector<SoundCue>, expected);
    const std::vector<SoundCue> heard = cuesOf(moments()[static_cast<std::size_t>(row)]);
    // Comes before the loop, because a longer result would index past the end of the expected
    // list.
    QCOMPARE(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        QCOMPARE(name(heard[i].effect), name(expected[i].effect));
        QCOMPARE(heard[i].strength, expected[i].strength);
    }
}

// The scripted match's moments, one after the other, through the engine to a fake sink: each
// effect is requested once, all of them on the audio thread.
void TestAudio::scriptedMatchRequestsEveryEffectOnce()
{
    std::vector<SoundEffect> expected;
    // Capturing by reference is fine here, as runEngine calls this function and returns before the
    // locals go away.
    const auto log = runEngine(true, [&](SoundEngine &engine) {
        for (const Moment &m : moments())
            for (const SoundCue &c : cuesOf(m)) {
                engine.play(c.effect, c.strength);
                expected.push_back(c.effect);
            }
    });
    QVERIFY(!log->onUiThread);
    QCOMPARE(log->effects, expected);
    // Lists effects that come from a single moment. Kill is left out because three moments cause
    // it, boosterTaken because of two, and countdown because two moments give 1 + 5 cues.
    for (SoundEffect e : {SoundEffect::capture, SoundEffect::death, SoundEffect::boosterUsed,
                          SoundEffect::mineLaid, SoundEffect::hillLost, SoundEffect::lavaSpread,
                          SoundEffect::victory, SoundEffect::defeat})
        QCOMPARE(std::count(expected.begin(), expected.end(), e), 1);
}

// The vector of looks declared at the top is a separate type, so the single look needs its own
// declaration for the "before" column.
Q_DECLARE_METATYPE(OnlineLook)

void TestAudio::onlineMomentIsHeardOnce_data()
{
    QTest::addColumn<OnlineLook>("before");
    QTest::addColumn<std::vector<OnlineLook>>("looks");
    QTest::addColumn<std::vector<SoundCue>>("expected");
    using E = SoundEffect;
    // The common baseline: alive with 20 hexes and everything else at zero or false. A look with
    // 32 hexes is therefore a capture of 12.
    const OnlineLook playing{true, 0, 20, false, 0, false, false};
    // Each look is a complete state copied from the baseline, not a change to the previous look.
    // Whatever a row leaves unset returns to its baseline value, as alive does after the death.
    const auto with = [&](auto change) { OnlineLook l = playing; change(l); return l; };
    QTest::newRow("nothing") << playing << std::vector<OnlineLook>{playing, playing} << std::vector<SoundCue>{};
    // Predicted, dropped for a snapshot, confirmed: one capture.
    QTest::newRow("capture predicted then confirmed")
        << playing
        << std::vector<OnlineLook>{with([](OnlineLook &l) { l.hexes = 32; }), playing,
                                   with([](OnlineLook &l) { l.hexes = 32; })}
        << std::vector<SoundCue>{{E::capture, 12}};
    // Going from 20 to 21 hexes is silent, while the respawn row below shows that a gain of 4 is
    // heard.
    QTest::newRow("a tail cell confirmed is no capture")
        << playing << std::vector<OnlineLook>{with([](OnlineLook &l) { l.hexes = 21; })} << std::vector<SoundCue>{};
    QTest::newRow("kill") << playing << std::vector<OnlineLook>{with([](OnlineLook &l) { l.kills = 1; })}
                          << std::vector<SoundCue>{{E::kill, 1}};
    // The 7 hexes received on respawn are not a capture; the next step from 7 to 11 is, with
    // strength 4.
    QTest::newRow("death, then land again after the respawn")
        << playing
        << std::vector<OnlineLook>{with([](OnlineLook &l) { l.alive = false; l.hexes = 0; }),
                                   with([](OnlineLook &l) { l.hexes = 7; }),
                                   with([](OnlineLook &l) { l.hexes = 11; })}
        << std::vector<SoundCue>{{E::death, 1}, {E::capture, 4}};
    // The second look is the baseline again, where the hill is not held, and that loss gives the
    // second cue.
    QTest::newRow("hill taken and lost")
        << playing
        << std::vector<OnlineLook>{with([](OnlineLook &l) { l.holdsHill = true; }), playing}
        << std::vector<SoundCue>{{E::hillTaken, 1}, {E::hillLost, 1}};
    QTest::newRow("chat line") << playing << std::vector<OnlineLook>{with([](OnlineLook &l) { l.chatLines = 1; })}
                               << std::vector<SoundCue>{{E::chatLine, 1}};
    // The finished state is seen twice and must give a single victory.
    QTest::newRow("won") << playing
                         << std::vector<OnlineLook>{with([](OnlineLook &l) { l.over = l.won = true; }),
                                                    with([](OnlineLook &l) { l.over = l.won = true; })}
                         << std::vector<SoundCue>{{E::victory, 1}};
    QTest::newRow("lost") << playing << std::vector<OnlineLook>{with([](OnlineLook &l) { l.over = true; })}
                          << std::vector<SoundCue>{{E::defeat, 1}};
}

void TestAudio::onlineMomentIsHeardOnce()
{
    QFETCH(OnlineLook, before);
    QFETCH(std::vector<OnlineLook>, looks);
    QFETCH(std::vector<SoundCue>, expected);
    OnlineSoundCues cues;
    std::vector<SoundCue> heard;
    // The first look only sets the baseline and must stay silent, whatever state it shows.
    cues.observe(before, heard);
    QVERIFY(heard.empty());
    // All looks add to the same list, so a repeated cue appears as an extra entry.
    for (const OnlineLook &l : looks)
        cues.observe(l, heard);
    QCOMPARE(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        QCOMPARE(name(heard[i].effect), name(expected[i].effect));
        QCOMPARE(heard[i].strength, expected[i].strength);
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc include is required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAudio)
#include "test_audio.moc"
