// test-labels: xvfb integration
// Courseware uploaded through the local services as the program's demo runs
// them (tools/services.sh: nginx in front of tools/upload-service.py): a
// video and a PDF uploaded into the room and onto the teacher's cloud disk
// are listed, converted and opened, each from the copy the services keep.
#include "tests/courseware/DocSession.h"

#include "courseware/DocFilePage.h"
#include "courseware/DocMyNetPage.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "TestPaths.h"

#include "WBRoomDocs.h"
#include "WhiteBoardLib.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

using doctest::DocSession;

namespace {

// The services of one test process, on a state and an installation of
// their own; the program reads their endpoints file.
struct LocalServices {
    testsupport::TempDir dir;
    std::string program = dir.path() + "/install/bin/32bit";
    std::string state = dir.path() + "/services";
    std::unique_ptr<testsupport::ScopedEnv> endpoints;
    bool ok = false;
    std::string output;

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("VELTORA_SERVICES_DIR", QString::fromStdString(state));
        return e;
    }
    bool run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromStdString(testsupport::sourceDir() + "/tools/services.sh"), args);
        const bool done = p.waitForFinished(180000);
        output += p.readAll().toStdString();
        if (!done)
            p.kill();
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    LocalServices()
    {
        if (testsupport::findProgram("nginx").empty())
            return;
        QDir().mkpath(QString::fromStdString(program));
        QFile f(QString::fromStdString(program + "/Veltora"));
        f.open(QIODevice::WriteOnly);
        f.write("program");
        f.close();
        ok = run({"start", QString::fromStdString(program)});
        endpoints = std::make_unique<testsupport::ScopedEnv>("VELTORA_ENDPOINTS", program + "/endpoints.ini");
    }
    ~LocalServices() { run({"stop"}); }
};

LocalServices& services()
{
    static LocalServices s;
    return s;
}

// Started before anything of the program reads the endpoints.
const bool kServicesStarted = (services(), true);

// The payload of the next client-library command `code` that send brings.
QVariantMap awaitCommand(int code, const std::function<void()>& send)
{
    auto got = std::make_shared<QList<QVariantMap>>();
    QObject context;
    QObject::connect(Room::instance(), &Room::sgClientLibCmd, &context, [got, code](int c, QVariant v) {
        if (c == code)
            got->append(v.toMap());
    });
    send();
    testsupport::waitUntil([&] { return !got->isEmpty(); }, 20000);
    return got->isEmpty() ? QVariantMap() : got->first();
}

QString todayRoom()
{
    const QString today = ClientLibTestControl::ClockNow().date().toString("yyyy-MM-dd");
    const QVariantMap rooms = awaitCommand(RsC_Http_DayRooms,
                                           [&] { DocSession::lib()->GetDayRooms(today, today, "1", today); });
    for (const QVariant& v : rooms.value("ltRooms").toList())
        if (v.toMap().value("room_name").toString() == "今日数学")
            return v.toMap().value("room_id").toString();
    return QString();
}

size_t appendBody(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The bytes an address serves (empty on any failure).
std::string fetch(const QString& url)
{
    std::string body;
    CURL* h = curl_easy_init();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    long status = 0;
    const bool ok = curl_easy_perform(h) == CURLE_OK &&
                    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    curl_easy_cleanup(h);
    return ok ? body : std::string();
}

std::string readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The one message box shown, its text, and it closed.
QString takeBox()
{
    if (!testsupport::waitUntil([] { return !doctest::shownBoxes().empty(); }, 60000))
        return QString();
    const QString text = doctest::boxText(doctest::shownBoxes()[0]);
    doctest::closeBoxes();
    return text;
}

struct Files {
    std::string video, pdf;
};

// A 3 s video with sound and a small PDF, made once.
const Files& files()
{
    static testsupport::TempDir dir;
    static Files f;
    if (f.video.empty()) {
        f.video = dir.path() + "/课堂视频.mp4";
        f.pdf = dir.path() + "/讲义 第一课.pdf";
        testsupport::programOutput({"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25",
                                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:v",
                                    "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart",
                                    f.video},
                                   120000);
        QFile pdf(QString::fromStdString(f.pdf));
        pdf.open(QIODevice::WriteOnly);
        pdf.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    }
    return f;
}

class DocUploadServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testsupport::findProgram("nginx").empty())
            GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(services().ok) << services().output;
        ASSERT_FALSE(readAll(files().video).empty()) << "ffmpeg made no video";
        session = std::make_unique<DocSession>();
        // In the room, as the main window enters it: the libraries' room
        // login, and every change of the room's documents handed to the
        // panel.
        const QString roomId = todayRoom();
        ASSERT_FALSE(roomId.isEmpty());
        const QVariantMap entry = awaitCommand(
            RsC_Http_EnterRoom, [&] { DocSession::lib()->EnterRoomRequest("81", roomId, "1", "2"); });
        vars = entry.value("ltParame").toStringList();
        ASSERT_EQ(vars.size(), 6);
        ASSERT_TRUE(CData::instance()->SetLoginVar(vars));
        CData::instance()->SetStatusText(kStatusToken, vars[0]);
        QObject::connect(Room::instance(), &Room::sgWBLibCmd, session->panel, [this](int code, QVariant) {
            if (code == RsWB_DocChanged) {
                session->panel->SetDocList(Room::instance()->GetWBLib()->GetCurDocInfo());
                ++docLists;
            }
        });
        const QVariantMap login = awaitCommand(RsC_Room_LoginResult,
                                               [&] { DocSession::lib()->LoginRoom(QVariant(vars)); });
        ASSERT_EQ(login.value("code").toInt(), 0);
        ASSERT_TRUE(Room::instance()->GetWBLib()->EnterRoom(QVariant(vars)));
        // The room's documents as it starts with them, before any upload.
        ASSERT_TRUE(testsupport::waitUntil([&] { return docLists > 0; }, 20000));
        session->panel->InitPages();
        session->panel->show();
    }
    void TearDown() override
    {
        if (session) {
            DocSession::lib()->LeaveRoom();
            Room::instance()->GetWBLib()->LeaveRoom();
            session->panel->Clear();
        }
        session.reset();
        wbdocs::ClearAllRooms();
    }

    // The room's document of that name, as the whiteboard lists it.
    bool roomDoc(const std::string& name, WBDocInfo* out)
    {
        for (const WBDocInfo& d : wbdocs::RoomDocs(vars[1].toStdString()))
            if (d.fileName == name) {
                *out = d;
                return true;
            }
        return false;
    }

    // A media document opened asks the library for its address: the one
    // answered serves the uploaded bytes.
    void expectMediaOpens(const WBDocInfo& doc, const std::string& path)
    {
        EXPECT_EQ(doc.docType, "media");
        EXPECT_EQ(doc.duration, "3");
        QVariantMap answer;
        answer = awaitCommand(RsC_Http_MediaUrl, [&] { session->panel->onOpenDocFile(doc); });
        EXPECT_EQ(answer.value("code").toInt(), 0) << answer.value("errMsg").toString().toStdString();
        const QString url = QUrl::fromPercentEncoding(answer.value("geturl").toByteArray());
        EXPECT_TRUE(url.startsWith("http://127.0.0.1:")) << url.toStdString();
        EXPECT_EQ(fetch(url), readAll(path)) << "the video is not served where the room plays it from";
    }

    // A page document has its first page drawn.
    static void expectPages(const WBDocInfo& doc)
    {
        const QString page1 = QString::fromStdString(doc.pageUrl).replace("xxxx", "0001");
        EXPECT_FALSE(page1.isEmpty());
        EXPECT_FALSE(QImage(page1).isNull()) << page1.toStdString();
    }

    std::unique_ptr<DocSession> session;
    QStringList vars;
    int docLists = 0;  // the room's document lists handed to the panel
};

}  // namespace

TEST_F(DocUploadServices, RoomUploadsAreListedConvertedAndOpened)
{
    DocFilePage* page = session->panel->FilePage();
    auto* list = page->findChild<QListWidget*>("listWidget");
    for (const std::string& path : {files().video, files().pdf}) {
        const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
        SCOPED_TRACE(name);
        session->panel->show();
        doctest::chooseAndUpload(page, path);
        EXPECT_EQ(takeBox(), "上传文档成功!");
        // The room lists it once converted; the page opens it by itself
        // (the panel hides).
        // (Until then the upload's own row stands in for it.)
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->UploadingRow() == nullptr; }, 60000))
            << "the uploaded document never reached the room's list";
        EXPECT_TRUE(doctest::rowNames(list).contains(QString::fromStdString(name)));
        EXPECT_FALSE(session->panel->isVisible()) << "the uploaded document was not opened";
        WBDocInfo doc;
        ASSERT_TRUE(roomDoc(name, &doc));
        EXPECT_EQ(doc.fileSize, std::to_string(readAll(path).size()));
        if (name.size() > 4 && name.substr(name.size() - 4) == ".mp4")
            expectMediaOpens(doc, path);
        else
            expectPages(doc);
    }
    session->panel->show();
    doctest::saveScreenshot(session->panel, "doc_upload_services_room.png");
    // The same file again: the services already hold it in this room, so
    // nothing is sent and the room's document opens.
    const auto posts = [] {
        return QString::fromStdString(readAll(services().state + "/uploads/requests.log")).count("POST /classupload");
    };
    const int posted = posts();
    ASSERT_EQ(posted, 2);
    doctest::chooseAndUpload(page, files().pdf);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->UploadingRow() == nullptr; }, 60000));
    EXPECT_FALSE(session->panel->isVisible()) << "the document already held was not opened";
    EXPECT_TRUE(doctest::shownBoxes().empty());
    EXPECT_EQ(doctest::rowNames(list).count("讲义 第一课.pdf"), 1);
    EXPECT_EQ(posts(), posted) << "the file was sent again";
    // Left and entered again, the room still holds them.
    DocSession::lib()->LeaveRoom();
    awaitCommand(RsC_Room_LoginResult, [&] { DocSession::lib()->LoginRoom(QVariant(vars)); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return doctest::rowNames(list).size() >= 2; }, 60000));
    EXPECT_TRUE(doctest::rowNames(list).contains("课堂视频.mp4"));
    EXPECT_TRUE(doctest::rowNames(list).contains("讲义 第一课.pdf"));
}

TEST_F(DocUploadServices, CloudDiskUploadsAreConvertedListedWithTheirSizeAndOpened)
{
    DocMyNetPage* page = session->panel->MyNetPage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->List()->count() == 2; }, 20000));
    int tick = 0;
    for (const std::string& path : {files().video, files().pdf}) {
        const QString name = QFileInfo(QString::fromStdString(path)).fileName();
        SCOPED_TRACE(name.toStdString());
        session->panel->show();
        doctest::chooseAndUpload(page, path);
        EXPECT_EQ(takeBox(), "上传云盘成功!");
        // The page asks every fifth tick after what is still converting.
        DocFileItem* row = nullptr;
        const bool converted = testsupport::waitUntil(
            [&] {
                session->panel->TimerUpdate(tick += 5);
                row = doctest::rowNamed(page->List(), name);
                return row && !row->GetNetFile().file_url.empty();
            },
            60000);
        ASSERT_NE(row, nullptr) << "the upload is not listed";
        ASSERT_TRUE(converted) << "still converting";
        EXPECT_EQ(row->GetNetFile().size, int(readAll(path).size())) << "listed without its size";
        session->panel->show();
        session->panel->findChild<QPushButton*>("btnMyNet")->click();
        doctest::saveScreenshot(session->panel, "doc_upload_services_disk.png");

        // Picked for the class: it becomes a room document and opens.
        page->onItemPressed(doctest::itemNamed(page->List(), name));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !session->panel->isVisible(); }, 30000))
            << "the cloud file was not opened";
        WBDocInfo doc;
        ASSERT_TRUE(roomDoc(name.toStdString(), &doc));
        if (name.endsWith(".mp4"))
            expectMediaOpens(doc, path);
        else
            expectPages(doc);
    }
}
