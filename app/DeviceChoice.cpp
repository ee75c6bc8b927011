#include "app/DeviceChoice.h"

#include "app/CSettings.h"
#include "app/GlobalConstants.h"
#include "app/Logger.h"
#include "libs/mediacore/DeviceWatch.h"

#include <QCoreApplication>

#include <chrono>

namespace {

DeviceChoice* g_choice = nullptr;      // GUI thread only
DeviceChoice* g_leftBehind = nullptr;  // GUI thread only: kept with its thread, which still lists

void deleteChoiceAtExit()
{
    if (g_choice && !g_choice->endUnlessListing()) {
        LOG_WARN_F("DeviceChoice", "a device listing is under way at the program's end: its thread is not waited for");
        g_leftBehind = g_choice;
    } else {
        delete g_choice;
    }
    g_choice = nullptr;
}

const char* kindName(int kind)
{
    return kind == DeviceChoice::kCamera ? "camera" : kind == DeviceChoice::kSpeaker ? "speaker" : "microphone";
}

bool same(const std::vector<mediacore::DeviceInfo>& a, const std::vector<mediacore::DeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].id != b[i].id || a[i].isDefault != b[i].isDefault)
            return false;
    }
    return true;
}

bool lists(const std::vector<mediacore::DeviceInfo>& devices, const QString& name)
{
    const std::string wanted = name.toStdString();
    for (const mediacore::DeviceInfo& d : devices) {
        if (d.name == wanted || d.id == wanted)
            return true;
    }
    return false;
}

}  // namespace

DeviceChoice* DeviceChoice::instance()
{
    if (!g_choice) {
        g_choice = new DeviceChoice();
        if (QCoreApplication::instance())
            qAddPostRoutine(deleteChoiceAtExit);
    }
    return g_choice;
}

DeviceChoice* DeviceChoice::existing() { return g_choice; }

DeviceChoice::DeviceChoice() : QObject(nullptr)
{
    m_listers[kMicrophone] = [] { return mediacore::listAudioSourcesAnswered(); };
    m_listers[kCamera] = [] { return mediacore::listCameras(); };
    m_listers[kSpeaker] = [] { return mediacore::listAudioSinksAnswered(); };
    for (int k = 0; k < kKinds; ++k)
        m_state[k].current = chosen(Kind(k));
}

DeviceChoice::~DeviceChoice()
{
    m_watchers = 0;
    endThread(true);
}

const char* DeviceChoice::key(Kind kind)
{
    return kind == kCamera ? vt::kCameraKey : kind == kSpeaker ? vt::kSpeakerKey : vt::kMicrophoneKey;
}

QString DeviceChoice::chosen(Kind kind) const { return CSettings::instance()->GetValue(key(kind), "").toString(); }

void DeviceChoice::choose(Kind kind, const QString& name)
{
    CSettings::instance()->SetValue(key(kind), name);
    decide(kind, false);
}

QString DeviceChoice::current(Kind kind) const
{
    // Until a listing came, the stored choice as it is now.
    const State& s = m_state[kind];
    if (!s.listed)
        return chosen(kind);
    return s.current;
}

QString DeviceChoice::among(Kind kind, const QStringList& names, const QString& wanted) const
{
    const State& s = m_state[kind];
    std::vector<mediacore::DeviceInfo> devices;
    for (const QString& n : names) {
        mediacore::DeviceInfo d{n.toStdString(), n.toStdString(), false};
        for (const mediacore::DeviceInfo& l : s.devices)
            d.isDefault = d.isDefault || (l.isDefault && l.name == d.name);
        devices.push_back(std::move(d));
    }
    return QString::fromStdString(pick(devices, wanted).name);
}

mediacore::DeviceInfo DeviceChoice::pick(const std::vector<mediacore::DeviceInfo>& devices, const QString& wanted)
{
    return mediacore::pickDevice(devices, wanted.toStdString());
}

bool DeviceChoice::away(Kind kind) const { return m_state[kind].away; }

bool DeviceChoice::soundServerStalled() const
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_soundUnanswered)
        return true;
    return m_soundAskedAt &&
           std::chrono::steady_clock::now() - *m_soundAskedAt >= std::chrono::milliseconds(kStalledMs);
}

QStringList DeviceChoice::names(Kind kind) const
{
    QStringList out;
    for (const mediacore::DeviceInfo& d : m_state[kind].devices)
        out << QString::fromStdString(d.name);
    return out;
}

void DeviceChoice::decide(Kind kind, bool tell)
{
    State& s = m_state[kind];
    const QString wanted = chosen(kind);
    QString now = wanted;
    bool away = false;
    if (s.listed) {
        now = QString::fromStdString(pick(s.devices, wanted).name);
        away = !wanted.isEmpty() && !lists(s.devices, wanted);
    }
    const bool changed = now != s.current;
    const bool wasAway = s.away;
    s.current = now;
    s.away = away;
    if (!tell)
        return;
    if (changed) {
        LOG_INFO_F("DeviceChoice::decide", "%s now %s (chosen %s)", kindName(kind), now.toUtf8().constData(),
                   wanted.toUtf8().constData());
        emit currentChanged(kind, now);
    }
    if (wasAway == away)
        return;
    if (away) {
        LOG_WARN_F("DeviceChoice::decide", "chosen %s %s is gone, %s used meanwhile", kindName(kind),
                   wanted.toUtf8().constData(), now.toUtf8().constData());
        emit missing(kind, wanted, now);
    } else {
        LOG_INFO_F("DeviceChoice::decide", "chosen %s %s is back", kindName(kind), wanted.toUtf8().constData());
        emit back(kind, wanted);
    }
}

void DeviceChoice::takeListing(int kind, const std::vector<mediacore::DeviceInfo>& devices)
{
    if (kind < 0 || kind >= kKinds)
        return;
    State& s = m_state[kind];
    if (kind == kSpeaker) {
        // Listed for the lists only: the stored speaker is not followed.
        if (devices.empty())
            return;
        const bool changed = !s.listed || !same(s.devices, devices);
        s.listed = true;
        s.devices = devices;
        if (changed)
            emit listingChanged(kind);
        return;
    }
    if (devices.empty()) {
        // No sound server or no device at all: nothing else can be used,
        // and the stored choice stays what is meant.
        if (s.listed && !s.away && !chosen(Kind(kind)).isEmpty()) {
            s.away = true;
            emit missing(kind, chosen(Kind(kind)), QString());
        }
        return;
    }
    const bool changed = !s.listed || !same(s.devices, devices);
    if (!s.listed) {
        s.listed = true;
        s.current = chosen(Kind(kind));
    }
    s.devices = devices;
    if (changed)
        emit listingChanged(kind);
    decide(Kind(kind), true);
}

bool DeviceChoice::forgetListingsForTests()
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_running)
        return false;
    for (int k = 0; k < kKinds; ++k) {
        m_state[k] = State();
        m_state[k].current = chosen(Kind(k));
        m_libraryLists[k].reset();
        m_pending[k].reset();
        m_pendingLibrary[k].reset();
    }
    // What the listing thread saw last is forgotten as its next round begins.
    m_relistAll = true;
    return true;
}

void DeviceChoice::setListerForTests(Kind kind, Lister lister)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_listers[kind] = std::move(lister);
}

void DeviceChoice::setAfterListing(AfterListing after)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_afterListing = std::move(after);
    m_relistAll = true;
}

void DeviceChoice::takePending()
{
    std::optional<std::vector<mediacore::DeviceInfo>> taken[kKinds];
    std::optional<QStringList> library[kKinds];
    {
        std::lock_guard<std::mutex> lk(m_lock);
        for (int k = 0; k < kKinds; ++k) {
            taken[k].swap(m_pending[k]);
            library[k].swap(m_pendingLibrary[k]);
        }
    }
    // The library's lists first: an engine that turns to a device (on
    // currentChanged) finds it in them.
    bool libraryChanged[kKinds] = {};
    for (int k = 0; k < kKinds; ++k) {
        if (library[k] && m_libraryLists[k] != library[k]) {
            m_libraryLists[k] = std::move(library[k]);
            libraryChanged[k] = true;
        }
    }
    for (int k = 0; k < kKinds; ++k) {
        if (taken[k])
            takeListing(k, *taken[k]);
    }
    for (int k = 0; k < kKinds; ++k) {
        if (libraryChanged[k])
            emit devicesListed(k);
    }
}

void DeviceChoice::startWatching()
{
    if (m_watchers++ > 0)
        return;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_stop = false;
        if (m_running)
            return;  // still listing after the last stop: it goes on
        m_running = true;
    }
    // The thread that listed for the last watchers has left its loop, and
    // may still be closing its link to the sound server (a room entered
    // again right after the leave): the new one waits for its end, never
    // this thread.
    std::thread previous = std::move(m_thread);
    m_thread = std::thread([this, previous = std::move(previous)]() mutable {
        if (previous.joinable())
            previous.join();
        watchLoop();
    });
}

bool DeviceChoice::listing() const
{
    std::lock_guard<std::mutex> lk(m_lock);
    return m_running;
}

void DeviceChoice::stopWatching()
{
    if (m_watchers == 0 || --m_watchers > 0)
        return;
    // Ended once the caller is done: an engine that replaces another starts
    // watching right after the old one stopped, and the listing goes on.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_watchers == 0)
                endThread(false);
        },
        Qt::QueuedConnection);
}

void DeviceChoice::endThread(bool wait)
{
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (wait && m_thread.joinable())
        m_thread.join();
}

bool DeviceChoice::endUnlessListing()
{
    endThread(false);
    {
        // Told to end, the thread starts no listing: it ends at once, or
        // is inside one already.
        std::unique_lock<std::mutex> lk(m_lock);
        m_wake.wait(lk, [this] { return !m_running || m_inListing; });
        if (m_running) {
            m_leftBehind = true;
            return false;
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool DeviceChoice::watching() const { return m_watchers > 0; }

void DeviceChoice::setListEveryForTests(std::chrono::milliseconds every)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_listEvery = every;
}

void DeviceChoice::watchLoop()
{
    // Told of devices that come and go, to list at once; ends with the loop.
    mediacore::DeviceWatch watch(
        [this](unsigned) {
            {
                std::lock_guard<std::mutex> lk(m_lock);
                m_told = true;
            }
            m_wake.notify_all();
        },
        [](const std::string& line) { LOG_INFO_F("DeviceChoice", "%s", line.c_str()); });
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_told = false;  // this round lists what was told
            if (m_relistAll) {
                m_relistAll = false;
                for (auto& seen : m_lastSeen)
                    seen.reset();
            }
        }
        const auto roundStart = std::chrono::steady_clock::now();
        for (int k = 0; k < kKinds; ++k) {
            const bool sound = k != kCamera;
            Lister lister;
            {
                std::lock_guard<std::mutex> lk(m_lock);
                if (m_stop)
                    break;
                lister = m_listers[k];
                m_inListing = true;
                if (sound)
                    m_soundAskedAt = std::chrono::steady_clock::now();
            }
            std::optional<std::vector<mediacore::DeviceInfo>> devices = lister();
            if (sound) {
                std::lock_guard<std::mutex> lk(m_lock);
                m_soundAskedAt.reset();
                m_soundUnanswered = !devices;
            }
            std::optional<QStringList> library;
            if (devices && !(m_lastSeen[k] && same(*m_lastSeen[k], *devices))) {
                m_lastSeen[k] = devices;
                AfterListing after;
                {
                    // Not once told to end: a listing that comes back after
                    // the program's end calls nothing that may be gone.
                    std::lock_guard<std::mutex> lk(m_lock);
                    if (!m_stop)
                        after = m_afterListing;
                }
                if (after)
                    library = after(k);
            }
            {
                std::unique_lock<std::mutex> lk(m_lock);
                m_inListing = false;
                if (m_leftBehind) {
                    // The program ended without it: it stays here to the
                    // process's end and touches nothing more (its watch's
                    // end would log, and the program's statics may be gone).
                    m_wake.wait(lk, [] { return false; });
                }
                if (m_stop)
                    break;  // a listing that ends late is nobody's news
                if (!devices)
                    continue;  // no answer is no news: the devices are as they were
                // Left under the lock for the GUI thread, which is only
                // woken: nothing of the listing travels in Qt's queue.
                m_pending[k] = std::move(devices);
                if (library)
                    m_pendingLibrary[k] = std::move(library);
            }
            QMetaObject::invokeMethod(this, "takePending", Qt::QueuedConnection);
        }
        // A round begins as soon as a device came or went, else about once
        // a second (what no event tells: a device renamed, a system without
        // them); one that waited seconds for a server that did not answer is
        // followed at once, so a server that answers again is heard at once.
        std::unique_lock<std::mutex> lk(m_lock);
        m_wake.wait_until(lk, roundStart + m_listEvery, [this] { return m_stop || m_told; });
        if (m_stop) {
            m_running = false;
            m_soundAskedAt.reset();
            m_soundUnanswered = false;  // nothing is known of a server not asked
            m_wake.notify_all();
            return;
        }
    }
}

QString DeviceChoice::awayText(int kind, const QString& chosen, const QString& used)
{
    const QString what = kind == kCamera ? QStringLiteral("摄像头") : QStringLiteral("麦克风");
    if (used.isEmpty())
        return QStringLiteral("%1“%2”已断开，未找到可用的%1").arg(what, chosen);
    return QStringLiteral("%1“%2”已断开，暂时使用“%3”").arg(what, chosen, used);
}

QString DeviceChoice::backText(int kind, const QString& chosen)
{
    const QString what = kind == kCamera ? QStringLiteral("摄像头") : QStringLiteral("麦克风");
    return QStringLiteral("%1“%2”已重新连接，恢复使用").arg(what, chosen);
}
