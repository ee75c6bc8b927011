#pragma once
// The one place that decides which microphone and which camera are meant.
// The teacher's choice is stored in the settings ("SelectMicropone/DeviceName",
// "SelectCamera/DeviceName"); the device used is the chosen one while the
// machine lists it, else the sound server's default microphone (the first
// camera), and the chosen one again as soon as it is back. Engines, pushers
// and windows read current() and follow currentChanged; missing and back
// tell the teacher.
//
// While watched (startWatching, counted), a thread of its own lists the
// devices as soon as the sound server or the system tells that one came or
// went (mediacore::DeviceWatch), and about once a second besides, and hands
// each listing to the GUI thread by a queued call; a stalled sound server
// holds that thread, never the GUI.
// Until a kind was listed, or while its list is empty (no sound server, no
// device), the stored choice is what is meant. Speakers are listed too, for
// the engines and the windows to read (names(), devicesListed), and are not
// followed: the stored speaker is applied by the engines.
//
// GUI thread: every operation and signal. The watcher thread only lists,
// runs the after-listing call when a kind's devices changed, and leaves
// each listing under m_lock for the GUI thread to take.
#include "libs/mediacore/DeviceList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class DeviceChoice : public QObject {
    Q_OBJECT
public:
    enum Kind { kMicrophone = 0, kCamera = 1, kSpeaker = 2, kKinds = 3 };
    // A kind's devices, or nothing when the system did not answer (a hung
    // sound server): such a listing changes nothing.
    using Lister = std::function<std::optional<std::vector<mediacore::DeviceInfo>>()>;

    // The program's one choice; made on first use, deleted with the
    // application (unless its listing never came back: see endUnlessListing).
    static DeviceChoice* instance();
    // The instance when one was made, else null (makes none).
    static DeviceChoice* existing();

    DeviceChoice();
    ~DeviceChoice() override;

    // The teacher's choice as stored (empty when none).
    QString chosen(Kind kind) const;
    // Stores name as the teacher's choice and decides again, silently: the
    // chooser hands the device meant (current()) to the engines itself.
    void choose(Kind kind, const QString& name);
    // The name of the device meant now, as the lists show it.
    QString current(Kind kind) const;
    // The device of kind among names (what an engine or a window has listed
    // itself) that wanted means: wanted when names has it, else the one
    // pick() takes, the sound server's default known from the last listing
    // (a camera: the first). Every engine and window turns a stored name
    // into a device here. Never stores anything.
    QString among(Kind kind, const QStringList& names, const QString& wanted) const;
    // The device meant now (current()) among names.
    QString currentAmong(Kind kind, const QStringList& names) const { return among(kind, names, current(kind)); }
    // The one rule that turns a stored name into a device: wanted when
    // devices lists it (by name or id), else the sound server's default,
    // else the first one (cameras); empty when devices is empty.
    static mediacore::DeviceInfo pick(const std::vector<mediacore::DeviceInfo>& devices, const QString& wanted);
    // The chosen device is not listed now (another one is used meanwhile).
    bool away(Kind kind) const;
    // A listing of kind with devices in it has come.
    bool listed(Kind kind) const { return m_state[kind].listed; }
    // The sound server stands still: a listing of its microphones or
    // speakers has gone unanswered for kStalledMs, or the last one was not
    // answered. A silent device is no fault of its own meanwhile.
    static constexpr int kStalledMs = 1500;
    bool soundServerStalled() const;
    // The names of kind's last listing with devices in it (empty before
    // one came).
    QStringList names(Kind kind) const;
    // That listing itself; the windows fill their lists from it
    // (listingChanged tells a new one).
    const std::vector<mediacore::DeviceInfo>& devices(Kind kind) const { return m_state[kind].devices; }
    // What the engine's library listed of kind when the listing thread last
    // brought it up to date (see setAfterListing); nothing before that.
    // The engines read their lists here, never listing on the GUI thread.
    std::optional<QStringList> libraryList(Kind kind) const { return m_libraryLists[kind]; }

    // Lists while at least one watcher asked; the thread ends soon after the
    // last stop (as soon as this thread's events run again).
    void startWatching();
    void stopWatching();
    bool watching() const;
    // The listing thread runs (ends after the last stop, or with this object).
    bool listing() const;
    // Tells the listing thread to end and waits for it unless it is inside
    // a listing; true once it has ended (and is joined). A listing of a
    // stalled sound server waits for its time-outs, and a lister may hang
    // outright (a device driver that never answers): the program's end does
    // not wait for it. Told to end, the thread calls no hook set with
    // setAfterListing and tells nothing; left behind, it stops for good
    // when its listing comes back, and this object is kept to the
    // process's end.
    bool endUnlessListing();

    // Called on the listing thread with a kind whose devices changed since
    // its last listing, before the GUI thread hears of them: the engine
    // brings the library's own list up to date there, off the GUI thread,
    // and returns it (libraryList, devicesListed). Null for none. The next
    // listing after a new one counts every kind as changed.
    using AfterListing = std::function<QStringList(int kind)>;
    void setAfterListing(AfterListing after);

    // Tests replace how a kind is listed (the next listing uses it), or hand
    // a listing in directly, or list seldom unless told of a change.
    void setListerForTests(Kind kind, Lister lister);
    void setListEveryForTests(std::chrono::milliseconds every);
    void takeListing(int kind, const std::vector<mediacore::DeviceInfo>& devices);
    // Tests: forgets every listing, the system's and the library's, as if
    // none had come yet (the program's first class again); false, and
    // nothing forgotten, while the listing thread runs.
    bool forgetListingsForTests();

    // The text that tells the teacher a chosen device went (used: the one
    // used meanwhile, empty when there is none) or came back.
    static QString awayText(int kind, const QString& chosen, const QString& used);
    static QString backText(int kind, const QString& chosen);

signals:
    // The device meant by kind is now device: the chosen one went or came
    // back, or the server's default changed while nothing is chosen.
    void currentChanged(int kind, const QString& device);
    // The chosen device of kind went; used is the one used meanwhile.
    void missing(int kind, const QString& chosen, const QString& used);
    // The chosen device of kind is back and used again.
    void back(int kind, const QString& chosen);
    // A listing of kind with other devices than the last came (devices());
    // told before what it changes of the device meant.
    void listingChanged(int kind);
    // The library's list of kind (libraryList) changed or came first, after
    // what the listing changed was told.
    void devicesListed(int kind);

private slots:
    // Takes the listings the listing thread left (GUI thread).
    void takePending();

private:
    struct State {
        bool listed = false;                          // a non-empty listing came
        std::vector<mediacore::DeviceInfo> devices;   // the last non-empty listing
        QString current;                              // what was decided last
        bool away = false;                            // chosen, and not listed
    };
    static const char* key(Kind kind);
    // Decides kind again from its state and the stored choice; with tell,
    // signals what changed.
    void decide(Kind kind, bool tell);
    void watchLoop();
    // Tells the listing thread to end; with wait, waits for it (a listing
    // under way may take long: only this object's end waits).
    void endThread(bool wait);

    State m_state[kKinds];           // GUI thread only
    std::optional<QStringList> m_libraryLists[kKinds];  // GUI thread only
    int m_watchers = 0;              // GUI thread only
    // Started on the GUI thread; joined by the listing thread started next
    // (before it lists), or by this object's end.
    std::thread m_thread;
    mutable std::mutex m_lock;       // guards m_listers, m_pending, m_stop and m_running
    std::condition_variable m_wake;  // with m_lock: wakes the listing thread to end, and endUnlessListing when it has
    Lister m_listers[kKinds];        // guarded by m_lock: the listing thread calls a copy, outside the lock
    // Guarded by m_lock: a kind's latest listing not yet taken by the GUI thread.
    std::optional<std::vector<mediacore::DeviceInfo>> m_pending[kKinds];
    // Guarded by m_lock: a kind's library list (m_afterListing's) not yet taken.
    std::optional<QStringList> m_pendingLibrary[kKinds];
    AfterListing m_afterListing;     // guarded by m_lock: the listing thread calls a copy, outside the lock
    // The listing thread only: what it listed last of each kind, to tell a change.
    std::optional<std::vector<mediacore::DeviceInfo>> m_lastSeen[kKinds];
    bool m_stop = false;             // guarded by m_lock
    bool m_told = false;             // guarded by m_lock: a device came or went since the round began
    std::chrono::milliseconds m_listEvery{1000};  // guarded by m_lock
    bool m_relistAll = false;        // guarded by m_lock: the next listing calls m_afterListing for every kind
    bool m_running = false;          // guarded by m_lock: the listing thread has not ended
    bool m_inListing = false;        // guarded by m_lock: the listing thread is in a lister or the hook
    // Guarded by m_lock: endUnlessListing did not wait for the listing
    // thread, which stops for good when its listing comes back.
    bool m_leftBehind = false;
    // Guarded by m_lock: when the sound listing under way began (none when
    // none is), and whether the last one ended without an answer.
    std::optional<std::chrono::steady_clock::time_point> m_soundAskedAt;
    bool m_soundUnanswered = false;
};
