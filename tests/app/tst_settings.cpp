// test-labels: tsan
#include "app/CSettings.h"
#include "app/Logger.h"
#include "QtWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString iniIn(const testsupport::TempDir& dir) { return QString::fromStdString(dir.file("config.ini")); }

}  // namespace

TEST(Settings, RoundTripOfProgramKeys)
{
    testsupport::TempDir dir;
    const QVariantMap values = {
        {"UserName", "teacher01"},          {"SavePawd", true},
        {"AutoLogin", false},               {"UserPawd", "c2VjcmV0"},
        {"UserSid", "sid-1"},               {"LoginType", 2},
        {"SelectCamera/DeviceName", "Cam"}, {"SelectMicropone/DeviceName", "麦克风"},
        {"SelectSpeaker/DeviceName", "Spk"}, {"App/CamPreviewSel", 1},
        {"MicUseDShow", 0},                 {"App/AppExtGuid", "{guid}"},
        {"App/MGLine", "line2"},            {"App/PlaySetMicVolume", 80},
        {"App/TempClearTime", "202403051000"}, {"UploadLogTime", "20240305"},
        {"VeltoraTea/UpdateUrl", "http://update.example/pc"},
        {"VeltoraTea/DownloadURL", "https://www.example/download_pc.html"},
    };
    {
        CSettings s(iniIn(dir));
        for (auto it = values.begin(); it != values.end(); ++it)
            s.SetValue(it.key(), it.value());
    }
    // Every change is on disk at once, in plain INI text.
    std::string text = testsupport::readFile(dir.file("config.ini"));
    EXPECT_NE(text.find("[VeltoraTea]"), std::string::npos);
    EXPECT_NE(text.find("UpdateUrl=http://update.example/pc"), std::string::npos);

    CSettings again(iniIn(dir));
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_EQ(again.GetValue(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_EQ(again.GetValue("Missing", 7).toInt(), 7);
}

TEST(Settings, CompressedValues)
{
    testsupport::TempDir dir;
    CSettings s(iniIn(dir));
    s.SetValue("App/Blob", QByteArray("hello hello hello hello"), true);
    EXPECT_EQ(s.GetValue("App/Blob", QVariant(), true).toByteArray(), QByteArray("hello hello hello hello"));
    // Read without the flag, the caller gets the compressed bytes.
    EXPECT_NE(s.GetValue("App/Blob").toByteArray(), QByteArray("hello hello hello hello"));
    // A value that is not a compressed stream counts as missing.
    s.SetValue("App/Bad", QByteArray("not compressed at all"));
    EXPECT_EQ(s.GetValue("App/Bad", "default", true).toString(), "default");
    EXPECT_EQ(s.GetValue("App/Absent", "d", true).toString(), "d");
}

TEST(Settings, DamagedFileKeepsOtherKeys)
{
    testsupport::TempDir dir;
    // A truncated file with a broken line and a half-written section header.
    dir.write("config.ini", "[General]\nUserName=alice\nLoginType=2\n[App]\nTempClearTime=2024\n\x01\x02garbage\n[VeltoraTea\nUpdateUrl=h");
    {
        CSettings s(iniIn(dir));
        EXPECT_EQ(s.GetValue("UserName").toString(), "alice");
        s.SetValue("AutoLogin", true);
    }
    CSettings again(iniIn(dir));
    EXPECT_EQ(again.GetValue("UserName").toString(), "alice");
    EXPECT_EQ(again.GetValue("LoginType").toInt(), 2);
    EXPECT_EQ(again.GetValue("App/TempClearTime").toString(), "2024");
    EXPECT_TRUE(again.GetValue("AutoLogin").toBool());
}

namespace {

// Holds a settings object's disk writes back until released, and counts the
// writes that began.
class WriteGate {
public:
    explicit WriteGate(CSettings& settings) : m_settings(settings)
    {
        settings.SetWriteHook([this] {
            std::unique_lock<std::mutex> lock(m_lock);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        });
    }
    ~WriteGate()
    {
        open();
        m_settings.SetWriteHook({});
    }
    // True once a write is waiting at the gate.
    bool waitForWriter()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_entered > 0; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    int writes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entered;
    }

private:
    CSettings& m_settings;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_entered = 0;    // guarded by m_lock
    bool m_open = false;  // guarded by m_lock
};

// The file as a reader outside this process's settings sees it: a settings
// object of its own on a copy.
QVariantMap onDisk(const testsupport::TempDir& dir)
{
    // A new name each time: Qt keeps what it read of a path for later
    // objects on the same path while its size and time look the same.
    static int copies = 0;
    const QString copy = QString::fromStdString(dir.file("check-" + std::to_string(++copies) + ".ini"));
    QFile::remove(copy);
    if (!QFile::copy(iniIn(dir), copy))
        return {{"<missing>", true}};
    QSettings file(copy, QSettings::IniFormat);
    QVariantMap values;
    if (file.status() != QSettings::NoError)
        values.insert("<damaged>", true);
    for (const QString& key : file.allKeys())
        values.insert(key, file.value(key));
    QFile::remove(copy);
    return values;
}

QString logText() { return QString::fromStdString(testsupport::readFile(Logger::instance()->fileName().toStdString())); }

}  // namespace

TEST(Settings, SetValueReturnsAtOnceWhileTheDiskIsHeld)
{
    testsupport::TempDir dir;
    {
        CSettings s(iniIn(dir));
        WriteGate gate(s);
        // Every write is held: a change that waited for the disk would not
        // return until the gate opens. Each returns, and is read back at once.
        auto changes = std::async(std::launch::async, [&s] {
            s.SetValue("UserName", "alice");
            std::vector<qint64> took;
            for (int i = 0; i < 25; ++i) {
                QElapsedTimer t;
                t.start();
                s.SetValue("App/MGLine", QString("line%1").arg(i));
                took.push_back(t.nsecsElapsed());
                EXPECT_EQ(s.GetValue("App/MGLine").toString(), QString("line%1").arg(i));
            }
            return took;
        });
        if (changes.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            gate.open();
            changes.wait();
            FAIL() << "a change waited for the held disk write";
        }
        std::vector<qint64> took = changes.get();
        ASSERT_TRUE(gate.waitForWriter());
        std::sort(took.begin(), took.end());
        EXPECT_LT(took[took.size() / 2], 20 * 1000 * 1000) << "median ns of a change while the disk is held";
        EXPECT_FALSE(onDisk(dir).contains("App/MGLine")) << "the write was not held";
        // Flush waits for the disk: with the write held it runs out.
        EXPECT_FALSE(s.Flush(100));

        gate.open();
        EXPECT_TRUE(s.Flush());
        const QVariantMap disk = onDisk(dir);
        EXPECT_EQ(disk.value("UserName").toString(), "alice");
        EXPECT_EQ(disk.value("App/MGLine").toString(), "line24");
        EXPECT_FALSE(disk.contains("<damaged>"));
    }
    CSettings again(iniIn(dir));
    EXPECT_EQ(again.GetValue("UserName").toString(), "alice");
    EXPECT_EQ(again.GetValue("App/MGLine").toString(), "line24");
}

TEST(Settings, QuickChangesEndAsTheLastValuesInOneWrite)
{
    testsupport::TempDir dir;
    dir.write("config.ini", "[General]\nUserName=alice\nUserSid=old\n");
    CSettings s(iniIn(dir));
    WriteGate gate(s);
    s.SetValue("LoginType", 0);
    ASSERT_TRUE(gate.waitForWriter());
    for (int i = 1; i <= 300; ++i)
        s.SetValue(QString("App/Key%1").arg(i % 7), i);
    s.SetValue("LoginType", 3);
    s.Remove("UserSid");
    gate.open();
    ASSERT_TRUE(s.Flush());
    // Every change waited behind the held write, so that one write took them all.
    EXPECT_EQ(gate.writes(), 1);

    const QVariantMap disk = onDisk(dir);
    EXPECT_EQ(disk.value("UserName").toString(), "alice");
    EXPECT_EQ(disk.value("LoginType").toInt(), 3);
    EXPECT_FALSE(disk.contains("UserSid"));
    for (int k = 0; k < 7; ++k) {
        const int last = 300 - ((300 - k) % 7);
        EXPECT_EQ(disk.value(QString("App/Key%1").arg(k)).toInt(), last) << k;
    }
    EXPECT_FALSE(disk.contains("<damaged>"));
}

namespace {

constexpr char kWriterFileVariable[] = "VELTORA_SETTINGS_WRITER_FILE";
constexpr int kBigSize = 20000;

// A whole value of the writer below: kBigSize copies of one letter.
bool wholeBig(const QString& value)
{
    return value.size() == kBigSize && value.count(value.at(0)) == kBigSize;
}

// The letter of the writer's change i.
QChar bigLetter(int i) { return QChar('a' + i % 26); }

}  // namespace

// Not a test of its own: the process that KilledWriterNeverLeavesATornFile
// starts and kills. It changes the settings as fast as it can.
TEST(SettingsWriterProcess, ChangesUntilKilled)
{
    const char* file = getenv(kWriterFileVariable);
    if (!file)
        GTEST_SKIP() << "started by Settings.KilledWriterNeverLeavesATornFile only";
    CSettings s(QString::fromLocal8Bit(file));
    QElapsedTimer t;
    t.start();
    for (int i = 0; t.elapsed() < 300000; ++i) {
        s.SetValue("Big", QString(kBigSize, bigLetter(i)));
        s.SetValue("Count", i);
    }
}

TEST(Settings, KilledWriterNeverLeavesATornFile)
{
    testsupport::TempDir dir;
    const std::string config = dir.file("config.ini");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kWriterFileVariable, QString::fromStdString(config));
    int lastCount = -1;
    for (int round = 0; round < 6; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=SettingsWriterProcess.ChangesUntilKilled"});
        ASSERT_TRUE(writer.waitForStarted());
        // The writer is busy once the file shows a count past the last round's.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return onDisk(dir).value("Count", -1).toInt() > lastCount; }, 120000))
            << "round " << round;
        // Killed at a different point of a write each round.
        QThread::usleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(30000)));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(30000));

        const QVariantMap disk = onDisk(dir);
        ASSERT_FALSE(disk.contains("<damaged>")) << "round " << round;
        ASSERT_TRUE(disk.contains("Count")) << "round " << round;
        // One write's values: Big is set just before Count, so a file
        // holds Big of Count's change or of the next one.
        const QString big = disk.value("Big").toString();
        lastCount = disk.value("Count").toInt();
        ASSERT_TRUE(wholeBig(big)) << "round " << round;
        EXPECT_TRUE(big.at(0) == bigLetter(lastCount) || big.at(0) == bigLetter(lastCount + 1))
            << "round " << round << ": Big of another write than Count " << lastCount;
    }
    // What a killed writer left beside the file is not read, and the next
    // write replaces it.
    dir.write("config.ini.new", "[General]\nCount=torn\nBig=aaa");
    {
        CSettings s(iniIn(dir));
        EXPECT_EQ(s.GetValue("Count").toInt(), lastCount);
        EXPECT_TRUE(wholeBig(s.GetValue("Big").toString()));
        s.SetValue("UserName", "after");
        EXPECT_TRUE(s.Flush());
    }
    EXPECT_FALSE(testsupport::fileExists(config + ".new"));
    const QVariantMap disk = onDisk(dir);
    EXPECT_EQ(disk.value("UserName").toString(), "after");
    EXPECT_EQ(disk.value("Count").toInt(), lastCount);
}

// A writer killed just as it took the new file's lock leaves that lock
// empty (no owner written in yet): the next write does not wait for it.
TEST(Settings, AnEmptyLockLeftByAKilledWriterHoldsUpNoWrite)
{
    testsupport::TempDir dir;
    dir.write("config.ini.new.lock", "");
    QElapsedTimer t;
    t.start();
    {
        CSettings s(iniIn(dir));
        s.SetValue("UserName", "after");
        EXPECT_TRUE(s.Flush());
    }
    EXPECT_LT(t.elapsed(), qint64(CSettings::kFlushMs)) << "the write waited for a lock nobody holds";
    EXPECT_EQ(onDisk(dir).value("UserName").toString(), "after");
    EXPECT_FALSE(testsupport::fileExists(dir.file("config.ini.new.lock")));
}

namespace {

// Makes a folder refuse new files (for root as well, where the mode alone
// does not), and gives it back on destruction.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path) : m_path(path)
    {
        ::chmod(path.c_str(), 0555);
        if (refuses())
            return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~ReadOnlyFolder() { release(); }
    void release()
    {
        if (m_immutable) {
            const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
            m_immutable = false;
        }
        ::chmod(m_path.c_str(), 0755);
    }
    // True when a new file cannot be made in the folder.
    bool refuses() const
    {
        const std::string probe = m_path + "/probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    std::string m_path;
    bool m_immutable = false;
};

}  // namespace

TEST(Settings, ReadOnlyFolderIsLoggedAndValuesStayInMemory)
{
    testsupport::TempDir dir;
    CSettings s(iniIn(dir));
    s.SetValue("UserName", "alice");
    ASSERT_TRUE(s.Flush());

    ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.refuses())
        GTEST_SKIP() << "this user can write into any folder";
    s.SetValue("LoginType", 2);
    s.SetValue("App/MGLine", "line2");
    EXPECT_FALSE(s.Flush()) << "a failed write counts as not on disk";
    EXPECT_EQ(s.GetValue("LoginType").toInt(), 2);
    EXPECT_EQ(s.GetValue("App/MGLine").toString(), "line2");
    const QString path = QFileInfo(iniIn(dir)).absoluteFilePath();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const QString log = logText();
        return log.contains("cannot write LoginType") && log.contains(" to " + path);
    })) << "the log names the key and the file";
    // The file on disk is the one before, whole.
    EXPECT_EQ(testsupport::readFile(dir.file("config.ini")), "[General]\nUserName=alice\n");

    // Writable again: the next change brings every value to disk.
    readOnly.release();
    s.SetValue("AutoLogin", true);
    EXPECT_TRUE(s.Flush());
    const QVariantMap disk = onDisk(dir);
    EXPECT_EQ(disk.value("UserName").toString(), "alice");
    EXPECT_EQ(disk.value("LoginType").toInt(), 2);
    EXPECT_EQ(disk.value("App/MGLine").toString(), "line2");
    EXPECT_TRUE(disk.value("AutoLogin").toBool());
}

// Workers change the settings beside the GUI thread, each through a settings
// object of its own on the same file, while the GUI thread reads: every
// reader sees one store, and the file ends with every last value.
TEST(Settings, ChangesFromManyThreadsShareOneStoreAndAllReachTheFile)
{
    testsupport::TempDir dir;
    CSettings gui(iniIn(dir));
    constexpr int kThreads = 4;
    constexpr int kChanges = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&dir, t] {
            CSettings own(iniIn(dir));
            for (int i = 1; i <= kChanges; ++i) {
                own.SetValue(QString("Worker%1/Count").arg(t), i);
                if (i % 50 == 0)
                    own.Remove(QString("Worker%1/Gone").arg(t));
                else
                    own.SetValue(QString("Worker%1/Gone").arg(t), i);
            }
        });
    // Each worker's count only grows, as the GUI thread reads it.
    std::vector<int> seen(kThreads, 0);
    const auto allDone = [&] {
        for (int t = 0; t < kThreads; ++t)
            if (seen[t] < kChanges)
                return false;
        return true;
    };
    QElapsedTimer waited;
    waited.start();
    while (!allDone() && waited.elapsed() < 60000) {
        for (int t = 0; t < kThreads; ++t) {
            const int now = gui.GetValue(QString("Worker%1/Count").arg(t), 0).toInt();
            EXPECT_GE(now, seen[t]);
            seen[t] = now;
        }
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_TRUE(allDone());
    ASSERT_TRUE(gui.Flush());
    const QVariantMap disk = onDisk(dir);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(disk.value(QString("Worker%1/Count").arg(t)).toInt(), kChanges) << t;
        EXPECT_FALSE(disk.contains(QString("Worker%1/Gone").arg(t))) << t;
    }
}
