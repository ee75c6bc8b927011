#pragma once
// Lists devices on a thread of its own and hands the lists back on the GUI
// thread (listed), so that a sound server that stalls never holds a window.
// One listing runs at a time: requests made while one runs are merged into
// one listing after it, however long it takes. The thread starts with the
// first request and ends with the object, which waits for a listing in
// progress (a stalled sound server's queries give up after a few seconds).
//
// GUI thread only: every member function and the listed signal.
#include "app/IMediaEngine.h"

#include <QObject>
#include <QThread>

#include <memory>

class DeviceListWorker : public QObject {
    Q_OBJECT
public:
    explicit DeviceListWorker(QObject* parent = nullptr);
    ~DeviceListWorker() override;

    // Lists the kinds asked (DeviceKind bits) with lister on the thread.
    void request(int kinds, DeviceLister lister);
    // A listing runs now.
    bool busy() const { return m_busy; }

signals:
    void listed(const DeviceLists& lists);

private:
    void run(int kinds, DeviceLister lister);
    void finished(const DeviceLists& lists);

    QThread m_thread;                    // started by the first request
    std::unique_ptr<QObject> m_context;  // lives in m_thread: runs the listings there
    bool m_busy = false;                 // GUI thread only
    int m_pendingKinds = 0;              // GUI thread only: asked while busy
    DeviceLister m_pendingLister;        // GUI thread only: the latest lister asked while busy
};
