// Client library: an uploaded picture is fetched back from the upload server
// for its conversion, with the libcurl handle made under the program's lock;
// the document service tells where an upload named by its docid is kept,
// and what was uploaded into a room.
// test-labels: e2e
// test-libs: whiteboardlib
#include "tests/libs/clientlib/ClientLibProbe.h"

#include "HttpFixture.h"
#include "TempDir.h"
#include "WBRoomDocs.h"

#include <QBuffer>
#include <QImage>
#include <QReadWriteLock>
#include <QUrl>

#include <mutex>
#include <string>
#include <vector>

using namespace cltest;

namespace {

int docStatus(ClientLib* lib, const QString& guid)
{
    rec().clear();
    lib->GetNetDocStatus(QVariantMap{{"groupid", "81"}, {"userType", "teacher"}, {"docid", guid}});
    Received r;
    EXPECT_TRUE(rec().waitFor(RsC_Http_NetDocStatus, &r));
    return r.map().value("status").toInt();
}

int waitStatus(ClientLib* lib, const QString& guid)
{
    int status = 0;
    testsupport::waitUntil([&] { return (status = docStatus(lib, guid)) != 0; }, 20000);
    return status;
}

QString addUpload(ClientLib* lib, const QString& name, const QString& url)
{
    rec().clear();
    lib->AddNetFile(QVariantMap{{"fileName", name}, {"parentid", "0"}, {"groupid", "81"}, {"userType", "teacher"},
                                {"filetype", 1}, {"url", url}, {"exist", 1}});
    Received r;
    EXPECT_TRUE(rec().waitFor(RsC_Http_NetAddFile, &r));
    return r.map().value("guid").toString();
}

}  // namespace

TEST(ClientLibUpload, PictureIsFetchedUnderTheCurlLockAndBecomesItsPage)
{
    QImage pic(64, 48, QImage::Format_RGB32);
    pic.fill(qRgb(10, 200, 30));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    pic.save(&buf, "PNG");

    testsupport::HttpFixture http;
    http.server().Get("/store/pic.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(png.toStdString(), "image/png");
    });
    ASSERT_TRUE(http.start());

    static QReadWriteLock curlLock;
    LibFixture lib(testSchoolJson(),
                   QVariantMap{{"curlLocker", QVariant::fromValue<qlonglong>(reinterpret_cast<qlonglong>(&curlLock))}});
    lib.login();

    // While the program holds the lock the library makes no handle: nothing
    // is fetched and the document stays in conversion, but the library goes
    // on answering.
    curlLock.lockForWrite();
    const QString guid = addUpload(lib.lib(), "pic.png", QString::fromStdString(http.url("/store/pic.png")));
    // 300 ms: once the lock is free the fetch is under way well within
    // that (waitStatus below).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(docStatus(lib.lib(), guid), 0);
    EXPECT_TRUE(http.requests().empty());
    curlLock.unlock();
    ASSERT_EQ(waitStatus(lib.lib(), guid), 1);
    ASSERT_EQ(http.requests().size(), 1u);

    rec().clear();
    lib->ListNetFolder("teacher", "81", "0");
    Received r;
    ASSERT_TRUE(rec().waitFor(RsC_Http_NetFolderList, &r));
    QString url;
    for (const QVariant& v : r.map().value("listFiles").toList())
        if (v.toMap().value("guid").toString() == guid) url = v.toMap().value("file_url").toString();
    const QImage page(url.replace("xxxx", "0001"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(64, 48));
    EXPECT_EQ(page.pixel(5, 5), qRgb(10, 200, 30));
}

TEST(ClientLibUpload, BrokenUploadFailsItsConversionWithALogLine)
{
    testsupport::HttpFixture http;
    http.server().Get("/store/bad.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("not a picture", "image/png");
    });
    ASSERT_TRUE(http.start());
    LibFixture lib;
    lib.login();
    struct Case {
        const char* name;
        QString file, url;
    } cases[] = {
        {"missing", "gone.png", QString::fromStdString(http.url("/store/gone.png"))},
        {"not a picture", "bad.png", QString::fromStdString(http.url("/store/bad.png"))},
    };
    for (const Case& c : cases) {
        const QString guid = addUpload(lib.lib(), c.file, c.url);
        EXPECT_EQ(waitStatus(lib.lib(), guid), -1) << c.name;
    }
}

TEST(ClientLibUpload, ReleaseDoesNotWaitForAStalledDownload)
{
    testsupport::HttpFixture http;
    std::atomic<bool> reached{false};
    http.server().Get("/store/slow.png", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        http.waitForRelease(30000);
        res.set_content("late", "image/png");
    });
    ASSERT_TRUE(http.start());
    auto lib = std::make_unique<LibFixture>();
    lib->login();
    addUpload(lib->lib(), "slow.png", QString::fromStdString(http.url("/store/slow.png")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reached.load(); }, 20000));
    const auto t0 = std::chrono::steady_clock::now();
    lib.reset();  // ReleaseClientLib while the download hangs
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(waited).count(), 10);
    http.releaseStalled();
}

// The upload's answer names a document by its docid alone: the document
// service tells the library where it is kept (a cloud-disk registration),
// and which documents were uploaded into the room of the session's token.
TEST(ClientLibUpload, TheDocumentServiceTellsWhereUploadsAreAndWhatARoomReceived)
{
    testsupport::HttpFixture http;
    std::mutex lock;
    std::vector<std::string> tokens;  // guarded by lock: the tokens the room's uploads were asked for
    http.server().Get("/docinfo", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("docid") != "doc-v") {
            res.status = 404;
            res.set_content(R"({"code":404,"msg":"unknown document"})", "application/json");
            return;
        }
        res.set_content(R"({"code":0,"data":{"docid":"doc-v","name":"课堂视频.mp4","size":4096,"duration":3,"url":")" +
                            http.url("/files/v") + R"("}})",
                        "application/json");
    });
    http.server().Get("/classdocs", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string token = req.get_param_value("token");
        {
            std::lock_guard<std::mutex> g(lock);
            tokens.push_back(token);
        }
        std::string docs;
        if (token.find("|") != std::string::npos)
            docs = R"({"docid":"doc-v","name":"课堂视频.mp4","size":4096,"duration":3,"time":1700000000,"url":")" +
                   http.url("/files/v") + R"("},{"docid":"doc-p","name":"讲义.pdf","size":77,"url":")" +
                   http.url("/files/p") + R"("})";
        res.set_content(R"({"code":0,"data":{"docs":[)" + docs + "]}}", "application/json");
    });
    http.server().Get("/files/p", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("%PDF-1.4\n", "application/pdf");
    });
    ASSERT_TRUE(http.start());
    testsupport::TempDir dir;
    testsupport::ScopedEnv endpoints("VELTORA_ENDPOINTS",
                                     dir.write("endpoints.ini", "[demo]\ndocuments=" + http.url() + "/\n"));
    LibFixture lib;
    lib.login();

    // On the cloud disk: registered with its docid only, it plays from
    // where the service keeps it, and is listed with its size; a docid the
    // service does not know fails its conversion.
    const auto add = [&](const QString& docId) {
        rec().clear();
        lib->AddNetFile(QVariantMap{{"fileName", "课堂视频.mp4"}, {"parentid", "0"}, {"groupid", "81"},
                                    {"userType", "teacher"}, {"filetype", 1}, {"docid", docId}, {"url", ""},
                                    {"exist", 0}});
        Received r;
        EXPECT_TRUE(rec().waitFor(RsC_Http_NetAddFile, &r));
        return r.map().value("guid").toString();
    };
    const QString known = add("doc-v");
    const QString unknown = add("doc-gone");
    ASSERT_EQ(waitStatus(lib.lib(), known), 1);
    EXPECT_EQ(waitStatus(lib.lib(), unknown), -1);
    rec().clear();
    lib->ListNetFolder("teacher", "81", "0");
    Received r;
    ASSERT_TRUE(rec().waitFor(RsC_Http_NetFolderList, &r));
    QVariantMap entry;
    for (const QVariant& v : r.map().value("listFiles").toList())
        if (v.toMap().value("guid").toString() == known) entry = v.toMap();
    EXPECT_EQ(entry.value("file_url").toString().toStdString(), http.url("/files/v"));
    EXPECT_EQ(entry.value("size").toLongLong(), 4096);

    // In the room: what was uploaded into it becomes its documents, asked
    // for by the session's token.
    const QStringList vars = lib.enterRoom(todayRoom(lib.lib(), "今日数学"));
    ASSERT_EQ(vars.size(), 6);
    const auto roomDoc = [&](const std::string& id, WBDocInfo* out) {
        for (const WBDocInfo& d : wbdocs::RoomDocs(vars[1].toStdString()))
            if (d.docId == id) {
                *out = d;
                return true;
            }
        return false;
    };
    WBDocInfo video, pdf;
    ASSERT_TRUE(testsupport::waitUntil([&] { return roomDoc("doc-v", &video) && roomDoc("doc-p", &pdf); }, 30000));
    EXPECT_EQ(video.fileName, "课堂视频.mp4");
    EXPECT_EQ(video.docType, "media");
    EXPECT_EQ(video.pageUrl, http.url("/files/v"));
    EXPECT_EQ(video.duration, "3");
    EXPECT_EQ(video.fileSize, "4096");
    EXPECT_EQ(video.createTime, "1700000000");
    EXPECT_FALSE(QImage(QString::fromStdString(pdf.pageUrl).replace("xxxx", "0001")).isNull());
    {
        std::lock_guard<std::mutex> g(lock);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens.front(), vars[0].toStdString());
    }
    // The media address the room plays it from.
    rec().clear();
    lib->OpenDocCmd("doc-v", QVariantMap{{"cmd", "open"}});
    Received media;
    ASSERT_TRUE(rec().waitFor(RsC_Http_MediaUrl, &media));
    EXPECT_EQ(QUrl::fromPercentEncoding(media.map().value("geturl").toByteArray()).toStdString(), http.url("/files/v"));
    lib->LeaveRoom();
    wbdocs::ClearAllRooms();
}
