#pragma once
// Lists devices on a thread of its own and hands the lists back on the GUI
// thread (listed), so that a sound server that stalls never holds a window.
// One listing runs at a time: requests made while one runs are merged into
// one listing after it, however long it takes. Each listing runs on a
// thread that ends with it; the object never waits for one: when it goes
// first, the listing ends on its own (a stalled sound server's queries
// give up after a few seconds) and its lists are dropped. A lister must
// therefore hold nothing that can go before its listing ends.
//
// GUI thread only: every member function and the listed signal.
#include "app/IMediaEngine.h"

#include <QObject>

#include <memory>

class DeviceListWorker : public QObject {
    Q_OBJECT
public:
    explicit DeviceListWorker(QObject* parent = nullptr);
    ~DeviceListWorker() override;

    // Lists the kinds asked (DeviceKind bits) with lister on a thread.
    void request(int kinds, DeviceLister lister);
    // A listing runs now.
    bool busy() const { return m_busy; }

signals:
    void listed(const DeviceLists& lists);

private slots:
    // Takes the lists the ended listing left in the link.
    void takeListed();

private:
    struct Link;
    void run(int kinds, DeviceLister lister);
    void finished(const DeviceLists& lists);

    std::shared_ptr<Link> m_link;        // set at construction; its members are guarded by its lock
    bool m_busy = false;                 // GUI thread only
    int m_pendingKinds = 0;              // GUI thread only: asked while busy
    DeviceLister m_pendingLister;        // GUI thread only: the latest lister asked while busy
};
