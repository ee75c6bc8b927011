// Room: life, binding of the two libraries and the callback-to-signal road.
#include "app/Room.h"

#include "app/CData.h"
#include "app/CSettings.h"
#include "ClientLib.h"
#include "app/CurlHandleGuard.h"
#include "app/DelayCommand.h"
#include "app/Logger.h"
#include "app/PubUtils.h"
#include "app/UrlProxy.h"
#include "WhiteBoardLib.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUuid>

#include <vector>

namespace {

// The client library's end. Whoever lets go of it last releases it, on its
// own thread (a device listing that comes back after the room let go), but
// not once the application has gone: the program's statics go next, and the
// release logs and calls back into them. A use that comes back after that
// leaves the library to the process's end (its threads were stopped with the
// application). The application's end waits for a release under way.
struct LibraryEnd {
    std::mutex lock;               // held through a release, and to close
    bool closed = false;           // guarded by lock: the application has gone
    std::vector<ClientLib*> left;  // guarded by lock: let go unreleased, still reachable
};

LibraryEnd& libraryEnd()
{
    static LibraryEnd* end = new LibraryEnd;  // never freed: outlives every static
    return *end;
}

void closeLibraryEnd()
{
    LibraryEnd& end = libraryEnd();
    std::lock_guard<std::mutex> lk(end.lock);
    end.closed = true;
}

void releaseClientLib(ClientLib* lib)
{
    LibraryEnd& end = libraryEnd();
    std::lock_guard<std::mutex> lk(end.lock);
    if (end.closed) {
        if (lib)
            end.left.push_back(lib);
        return;
    }
    ReleaseClientLib(lib);
}

void writeLibraryLog(const QVariant& var)
{
    Logger::instance()->WriteLine(var.toMap().value("log").toString().toStdString());
}

void clientLibThunk(ClientLibRs code, const QVariant& var) { ClientLibCallback(static_cast<int>(code), var); }
void wbLibThunk(WBRs code, const QVariant& var) { WBLibCallback(static_cast<int>(code), var); }

}  // namespace

Room* Room::instance()
{
    static Room room;
    return &room;
}

Room::Room(QObject* parent) : QObject(parent)
{
    connect(CData::instance(), &CData::sgTimerUpdate, this, &Room::onTimerUpdate, Qt::UniqueConnection);
    QThreadPool::globalInstance()->setMaxThreadCount(8);
    m_delayCommand = new DelayCommand();
    connect(m_delayCommand, &DelayCommand::sgDelayCommand, this, &Room::onDelayCommand);
    m_delayCommand->SetDelayProvider(&Room::PlayCatchMs);
}

Room::~Room()
{
    // A program that never left its room still has both libraries: their
    // threads stop here, before the data they call back into goes. The
    // board's widgets went with their parents; the board only stops
    // following them.
    ReleaseLibraries();
    if (m_delayCommand) {
        m_delayCommand->Stop();
        m_delayCommand->wait();
        delete m_delayCommand;
    }
}

QString Room::EnsureAppGuid()
{
    QString guid = CSettings::instance()->GetValue("App/AppExtGuid", "").toString();
    if (guid.isEmpty()) {
        guid = QUuid::createUuid().toString();
        guid.remove('{').remove('}');
        CSettings::instance()->SetValue("App/AppExtGuid", guid);
        Logger::instance()->Log(LOG_INFO, "Room::InitLib", "init guid %s", guid.toUtf8().constData());
    }
    return guid;
}

QVariantMap Room::BuildLibConfig() const
{
    auto url = [](int key) { return QString::fromUtf8(UrlProxy::GetUrl(key)); };
    QVariantMap map;
    map["appData"] = QString::fromStdString(PubUtils::GetAppData());
    map["urlRoom"] = url(kUrlRoomProxy);
    map["urlWB"] = url(kUrlWhiteboardProxy);
    map["urlChat"] = url(kUrlChatServer);
    map["urlMedia"] = url(kUrlMediaGateway);
    map["urlUserHttp"] = QStringList{url(kUrlUserHttp1), url(kUrlUserHttp2), url(kUrlUserHttp3), url(kUrlUserHttp4),
                                     url(kUrlReportHost)};
    map["userType"] = CData::instance()->GetLocalUser()->type;
    map["onAudioCB"] = qlonglong(reinterpret_cast<quintptr>(static_cast<ClientLibAudioFn>(&Room::OnAudioCB)));
    map["onVideoCB"] = qlonglong(reinterpret_cast<quintptr>(static_cast<ClientLibVideoFn>(&Room::OnVideoCB)));
    map["playCatchMsFunc"] = qlonglong(reinterpret_cast<quintptr>(static_cast<ClientLibPlayCatchFn>(&Room::PlayCatchMs)));
    map["curlLocker"] = qlonglong(reinterpret_cast<quintptr>(CurlHandleGuard::instance()->GetLock()));
    map["appGuid"] = CSettings::instance()->GetValue("App/AppExtGuid", "").toString();
    return map;
}

void Room::InitLib(QWidget* parent)
{
    EnsureAppGuid();
    m_libParent = parent;
    const QVariantMap map = BuildLibConfig();
    static const bool endHooked = [] {
        libraryEnd();
        qAddPostRoutine(closeLibraryEnd);
        return true;
    }();
    Q_UNUSED(endHooked);
    std::shared_ptr<ClientLib> lib(CreateClientLib(&clientLibThunk, QVariant(map)), &releaseClientLib);
    {
        std::lock_guard<std::mutex> lk(m_clientLibLock);
        m_clientLibShared = lib;
        m_clientLib = lib.get();
    }
    if (!m_clientLib)
        Logger::instance()->Log(LOG_WARN, "Room::InitLib", "CreateClientLib failed!");
    m_wbLib = WBCreateLib(parent, &wbLibThunk, QVariant(map));
    if (!m_wbLib)
        Logger::instance()->Log(LOG_WARN, "Room::InitLib", "WBCreateLib failed!");
}

void Room::ExitRoom()
{
    InitDisplayWidget(nullptr);
    if (m_delayCommand)
        m_delayCommand->Stop();
    ResetMixer();
}

void Room::ReleaseLibraries()
{
    // Each library is released and cleared on its own, so a failed factory
    // on one side never leaves the other one alive.
    if (m_clientLib) {
        std::shared_ptr<ClientLib> lib;
        {
            std::lock_guard<std::mutex> lk(m_clientLibLock);
            lib.swap(m_clientLibShared);
            m_clientLib = nullptr;
        }
        // Released here, unless a use on another thread (a device listing)
        // still holds it: then at that use's end (see releaseClientLib).
        lib.reset();
    }
    if (m_wbLib) {
        WBReleaseLib(m_wbLib);
        m_wbLib = nullptr;
    }
}

void Room::UseClientLib(const std::function<void(ClientLib*)>& use)
{
    std::shared_ptr<ClientLib> lib;
    {
        std::lock_guard<std::mutex> lk(m_clientLibLock);
        lib = m_clientLibShared;
    }
    use(lib.get());
}

void Room::ReleaseLib()
{
    ReleaseLibraries();
    // The libraries no longer call back: the pusher and the player go.
    ReleaseLiveMedia();
}

void Room::onDelayCommand(QVariant cmd, QVariant var) { emit sgClientLibCmd(cmd.toInt(), var); }

namespace {

// A library's command crosses to the GUI thread here, as a call queued to
// the room, which lives as long as the process; the room's signals are then
// emitted on the GUI thread. Their receivers (room windows, panels, pop-ups)
// come and go with the room there, so no call of another thread is ever on
// its way to one of them while it is destroyed (Qt's queued-call path could
// strand its call object then).
template <typename Signal>
void emitOnGuiThread(Signal signal, int code, const QVariant& var)
{
    Room* room = Room::instance();
    QMetaObject::invokeMethod(
        room, [room, signal, code, var] { emit(room->*signal)(code, var); }, Qt::QueuedConnection);
}

}  // namespace

void ClientLibCallback(int code, const QVariant& var)
{
    if (code == RsC_Log) {
        writeLibraryLog(var);
        return;
    }
    CData* data = CData::instance();
    // This runs on the library thread. IsTeacher is a constant (true in this
    // program), so the GUI-thread state behind IsLiveRoom is never read here.
    if (!data->IsTeacher() && data->IsLiveRoom() && (code == RsC_Countdown || code == RsC_Question_Start || code == RsC_Question_Stop)) {
        Room::instance()->GetDelayCommand()->AddTask(QVariant(code), var);
        return;
    }
    emitOnGuiThread(&Room::sgClientLibCmd, code, var);
}

void WBLibCallback(int code, const QVariant& var)
{
    if (code == RsWB_Log) {
        writeLibraryLog(var);
        return;
    }
    emitOnGuiThread(&Room::sgWBLibCmd, code, var);
}
