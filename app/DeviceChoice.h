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
// devices about once a second and hands each listing to the GUI thread by a
// queued call; a stalled sound server holds that thread, never the GUI.
// Until a kind was listed, or while its list is empty (no sound server, no
// device), the stored choice is what is meant.
//
// GUI thread: every operation and signal. The watcher thread only lists.
#include "libs/mediacore/DeviceList.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class DeviceChoice : public QObject {
    Q_OBJECT
public:
    enum Kind { kMicrophone = 0, kCamera = 1, kKinds = 2 };
    // A kind's devices, or nothing when the system did not answer (a hung
    // sound server): such a listing changes nothing.
    using Lister = std::function<std::optional<std::vector<mediacore::DeviceInfo>>()>;

    // The program's one choice; made on first use, deleted with the
    // application (unless its listing never came back: see endWithin).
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
    // The chosen device is not listed now (another one is used meanwhile).
    bool away(Kind kind) const;
    // A listing of kind with devices in it has come.
    bool listed(Kind kind) const { return m_state[kind].listed; }

    // Lists while at least one watcher asked; the thread ends soon after the
    // last stop (as soon as this thread's events run again).
    void startWatching();
    void stopWatching();
    bool watching() const;
    // The listing thread runs (ends after the last stop, or with this object).
    bool listing() const;
    // Tells the listing thread to end and waits at most ms for it; true once
    // it has ended (and is joined). A listing inside the sound server's
    // library may never come back (a server that goes away while a
    // connection is being made can leave it spinning there): the program's
    // end does not wait for it.
    bool endWithin(int ms);

    // Tests replace how a kind is listed (while no thread lists), or hand a
    // listing in directly.
    void setListerForTests(Kind kind, Lister lister);
    void takeListing(int kind, const std::vector<mediacore::DeviceInfo>& devices);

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
    int m_watchers = 0;              // GUI thread only
    Lister m_listers[kKinds];        // set on the GUI thread while no thread lists; read by the listing thread
    std::thread m_thread;            // started and joined on the GUI thread (joined once it has ended)
    mutable std::mutex m_lock;       // guards m_stop and m_running
    std::condition_variable m_wake;  // with m_lock: wakes the listing thread to end, and endWithin when it has
    bool m_stop = false;             // guarded by m_lock
    bool m_running = false;          // guarded by m_lock: the listing thread has not ended
};
