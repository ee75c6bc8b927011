// test-labels: tsan
#include "app/Logger.h"
#include "QtWait.h"
#include "TempDir.h"
#include "ThreadClock.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Polls pred off the GUI thread; false after maxMs.
template <typename Pred>
bool pollUntil(Pred pred, int maxMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A log file on a disk that takes nothing until the test lets it: a FIFO
// whose pipe holds one page and which nobody reads until taking starts.
// Once the pipe is full, a write() into it blocks.
class StalledDisk {
public:
    explicit StalledDisk(const std::string& path)
    {
        if (mkfifo(path.c_str(), 0600) != 0)
            return;
        m_path = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (m_fd >= 0)
            m_capacity = fcntl(m_fd, F_SETPIPE_SZ, 4096);
    }
    ~StalledDisk()
    {
        takeAll();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ready() const { return m_fd >= 0 && m_capacity > 0; }
    // Some thread of this process sits in write() on the log file: the disk
    // takes nothing, and whoever writes the file waits.
    bool writerBlocked() const
    {
        const QFileInfoList tasks = QDir("/proc/self/task").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& task : tasks) {
            QFile f(task.absoluteFilePath() + "/syscall");
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> call = f.readAll().simplified().split(' ');
            if (call.size() < 2 || call[0].toLong() != SYS_write)
                continue;
            bool ok = false;
            const long fd = call[1].toLong(&ok, 16);
            if (ok && QFileInfo(QString("/proc/self/fd/%1").arg(fd)).symLinkTarget() == m_path)
                return true;
        }
        return false;
    }
    // The disk takes again: everything written from now on is read at once.
    void startTaking()
    {
        m_taking = true;
        m_reader = std::thread([this] {
            while (m_taking) {
                pollfd p{m_fd, POLLIN, 0};
                ::poll(&p, 1, 10);
                readAvailable();
            }
        });
    }
    // Stops taking and returns everything that was written.
    std::string takeAll()
    {
        if (m_reader.joinable()) {
            m_taking = false;
            m_reader.join();
        }
        if (m_fd >= 0)
            readAvailable();
        return m_taken;
    }

private:
    void readAvailable()
    {
        char chunk[65536];
        ssize_t n;
        while ((n = ::read(m_fd, chunk, sizeof chunk)) > 0)
            m_taken.append(chunk, size_t(n));
    }

    QString m_path;  // canonical
    int m_fd = -1;
    int m_capacity = 0;
    std::atomic<bool> m_taking{false};
    std::thread m_reader;
    std::string m_taken;  // the reader thread's while it runs, then the test's
};

// Swallows Qt's debug output (the lines of a burst would fill the test's
// own output) and counts the echoes of the lines logged.
std::atomic<int> g_echoed{0};
void countEcho(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    if (msg.contains("fill#") || msg.contains("held#"))
        ++g_echoed;
}

// The numbers n in the lines "<tag>#n" of text, in the order they stand.
std::vector<int> numbersOf(const QString& text, const QString& tag)
{
    std::vector<int> found;
    const QRegularExpression re(QRegularExpression::escape(tag) + "#(\\d+)");
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.push_back(it.next().captured(1).toInt());
    return found;
}

QStringList linesOf(const std::string& path)
{
    QString text = QString::fromStdString(testsupport::readFile(path));
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

TEST(Logger, LineFormatAndLevelTags)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("run.log");
    {
        Logger log(QString::fromStdString(path));
        log.Log(300, "PubUtils::GetAppData", "config %s", "/data");
        log.Log(200, "DownThread::doDown", "failed %d", 404);
        log.Log(100, "A::b", "err");
        log.Log(400, "A::c", "dbg");
        log.Log(250, "A::d", "untagged");
        log.Log(500, "A::e", "only on the debug output");
        log.Log(300, "A::f", "%s", "");  // formats to nothing: no line
        log.WriteLine("raw library text");
    }
    QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 6) << lines.join("|").toStdString();
    QRegularExpression head("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[\\d+\\] ");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(head.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].endsWith("PubUtils::GetAppData Info config /data"));
    EXPECT_TRUE(lines[1].endsWith("DownThread::doDown Warn>> failed 404"));
    EXPECT_TRUE(lines[2].endsWith("A::b Error>>> err"));
    EXPECT_TRUE(lines[3].endsWith("A::c Debug dbg"));
    EXPECT_TRUE(lines[4].endsWith("A::duntagged"));
    EXPECT_EQ(lines[5], "raw library text");
}

TEST(Logger, LongMessagesAreCutCleanly)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("long.log");
    {
        Logger log(QString::fromStdString(path));
        log.Log(300, "A::a", "%s", std::string(20000, 'x').c_str());
        // A multi-byte character straddling the cut is dropped whole.
        std::string cjk = std::string(10238, 'y') + "\xe4\xb8\xad" + "tail";
        log.Log(300, "A::b", "%s", cjk.c_str());
    }
    QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("A::a Info " + QString(10239, 'x')));
    QByteArray second = lines[1].toUtf8();
    EXPECT_TRUE(second.endsWith(QByteArray(10238, 'y')));
    EXPECT_TRUE(QString::fromUtf8(second).toUtf8() == second);  // valid UTF-8
}

TEST(Logger, LargeExistingFileKeepsItsTail)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("big.log");
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray head(7 * 1024 * 1024, 'h');
        QByteArray tail(5 * 1024 * 1024, 't');
        f.write(head);
        f.write(tail);
    }
    {
        Logger log(QString::fromStdString(path));
        log.Log(300, "A::a", "after");
    }
    std::string content = testsupport::readFile(path);
    ASSERT_GT(content.size(), 5242880u);
    EXPECT_EQ(content.find('h'), std::string::npos);
    EXPECT_EQ(content.substr(0, 5242880), std::string(5242880, 't'));
    EXPECT_NE(content.find("A::a Info after\n", 5242880), std::string::npos);
}

TEST(Logger, UnwritableFolderStillLogsToDebugOutput)
{
    static QStringList seen;
    seen.clear();
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& msg) { seen << msg; });
    {
        Logger log("/proc/veltora-no-such-folder/x.log");
        log.Log(300, "A::a", "goes nowhere but the debug output %d", 7);
    }
    qInstallMessageHandler(previous);
    const QStringList lines = seen.filter("goes nowhere but the debug output 7");
    ASSERT_EQ(lines.size(), 1) << seen.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("A::a")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(" Info ")) << lines[0].toStdString();
    EXPECT_FALSE(QFile::exists("/proc/veltora-no-such-folder/x.log"));
}

// While the disk takes nothing, a caller's line costs it no more than the
// formatting: the file is the writer thread's business. Every line reaches
// the file once the disk takes again, in order.
TEST(Logger, LineLoggedWhileTheDiskTakesNothingReturnsAtOnce)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("stalled.log");
    StalledDisk disk(path);
    ASSERT_TRUE(disk.ready());
    QtMessageHandler previous = qInstallMessageHandler(countEcho);
    g_echoed = 0;
    {
        Logger log(QString::fromStdString(path));
        const std::string filler(1000, 'f');
        constexpr int kFill = 40;  // ten times what the pipe holds
        constexpr int kHeld = 20;
        std::atomic<bool> done{false};
        std::atomic<long long> slowestUs{0};
        std::thread caller([&] {
            for (int i = 0; i < kFill; ++i)
                log.Log(300, "A::fill", "fill#%d %s", i, filler.c_str());
            if (!pollUntil([&] { return disk.writerBlocked(); }, 20000))
                return;
            // Each call's time held (blocked, not waiting for a processor,
            // which a busy machine makes any thread do at any time).
            testsupport::BlockedClock blocked;
            for (int i = 0; i < kHeld; ++i) {
                blocked.blockedMsSinceLast();
                log.Log(300, "A::held", "held#%d logged while the disk takes nothing", i);
                const long long us = blocked.blockedMsSinceLast() * 1000;
                if (us > slowestUs)
                    slowestUs = us;
            }
            done = true;
        });
        // A caller that writes the file itself stays in write() until the
        // disk takes again: it is let go after a generous wait.
        const bool returned = pollUntil([&] { return done.load(); }, 20000);
        EXPECT_TRUE(disk.writerBlocked()) << "the file was not held all along";
        disk.startTaking();
        caller.join();
        ASSERT_TRUE(returned) << "the caller waited for the disk";
        EXPECT_LT(slowestUs.load(), 50000) << "the slowest line held its caller " << slowestUs << " us";
        const auto flushStart = Clock::now();
        EXPECT_TRUE(log.Flush());
        const QString text = QString::fromStdString(disk.takeAll());
        std::vector<int> fill(kFill), held(kHeld);
        for (int i = 0; i < kFill; ++i)
            fill[size_t(i)] = i;
        for (int i = 0; i < kHeld; ++i)
            held[size_t(i)] = i;
        EXPECT_EQ(numbersOf(text, "fill"), fill);
        EXPECT_EQ(numbersOf(text, "held"), held);
        EXPECT_GT(text.indexOf("held#0 "), text.indexOf("fill#39 "));
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - flushStart).count(), 5000);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_echoed.load(), 60);  // each line still echoed, by the writer
}

// A disk that takes nothing for long costs bounded memory: the lines past
// the cap are dropped and counted, and one line tells how many once the disk
// takes again. The lines kept are the first ones, without a gap.
TEST(Logger, QueueCapDropsAndReportsOnceTheDiskTakesAgain)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("capped.log");
    StalledDisk disk(path);
    ASSERT_TRUE(disk.ready());
    QtMessageHandler previous = qInstallMessageHandler(countEcho);
    {
        Logger log(QString::fromStdString(path));
        const std::string filler(1000, 'c');
        // Twice what the queue may hold.
        const int total = int(2 * Logger::kQueueCapBytes / filler.size());
        std::atomic<bool> done{false};
        std::thread caller([&] {
            int n = 0;
            for (; n < 40; ++n)
                log.Log(300, "A::cap", "cap#%d %s", n, filler.c_str());
            if (!pollUntil([&] { return disk.writerBlocked(); }, 20000))
                return;
            for (; n < total; ++n)
                log.Log(300, "A::cap", "cap#%d %s", n, filler.c_str());
            done = true;
        });
        const bool returned = pollUntil([&] { return done.load(); }, 20000);
        disk.startTaking();
        caller.join();
        ASSERT_TRUE(returned) << "the caller waited for the disk";
        EXPECT_TRUE(log.Flush());
        log.Log(300, "A::after", "after the stall");
        EXPECT_TRUE(log.Flush());
        const QString text = QString::fromStdString(disk.takeAll());

        const std::vector<int> kept = numbersOf(text, "cap");
        ASSERT_FALSE(kept.empty());
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], int(i)) << "a gap among the kept lines";
        EXPECT_LT(kept.size(), size_t(total)) << "nothing was dropped";
        EXPECT_LE((kept.size() - 40) * filler.size(), Logger::kQueueCapBytes);

        const QRegularExpression report(" Warn>> .* (\\d+) lines dropped\n");
        const QRegularExpressionMatch m = report.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.right(500).toStdString();
        EXPECT_EQ(m.captured(1).toInt() + int(kept.size()), total);
        EXPECT_EQ(text.count("lines dropped"), 1);
        EXPECT_GT(m.capturedStart(), text.indexOf(QString("cap#%1 ").arg(kept.size() - 1)));
        EXPECT_GT(text.indexOf("after the stall"), m.capturedStart());
    }
    qInstallMessageHandler(previous);
}

// Lines logged at once by several threads all reach the file by Flush(),
// each thread's in the order it logged them, and are echoed in that order
// too, by the writer alone: no thread that logs writes the debug output
// itself (a slow reader of it would hold every one of them).
namespace {
std::mutex g_echoLock;
std::map<std::thread::id, QStringList> g_echoes;  // guarded by g_echoLock
void recordEcho(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard<std::mutex> g(g_echoLock);
    g_echoes[std::this_thread::get_id()] << msg;
}
}  // namespace

TEST(Logger, LinesOfSeveralThreadsAllArriveInOrder)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("threads.log");
    g_echoes.clear();
    QtMessageHandler previous = qInstallMessageHandler(recordEcho);
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    Logger log(QString::fromStdString(path));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.Log(300, "A::worker", "t%d#%d", t, i);
        });
    for (std::thread& th : threads)
        th.join();
    // The logger stays: what is in the file is what Flush() made sure of.
    ASSERT_TRUE(log.Flush());
    qInstallMessageHandler(previous);
    const QString text = QString::fromStdString(testsupport::readFile(path));
    std::vector<int> expected(kLines);
    for (int i = 0; i < kLines; ++i)
        expected[size_t(i)] = i;
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(numbersOf(text, QString("t%1").arg(t)), expected) << "thread " << t;
    EXPECT_EQ(text.count('\n'), kThreads * kLines);
    std::lock_guard<std::mutex> g(g_echoLock);
    ASSERT_EQ(g_echoes.size(), size_t(1)) << "lines were echoed on the threads that logged them";
    const QStringList& echoes = g_echoes.begin()->second;
    EXPECT_NE(g_echoes.begin()->first, std::this_thread::get_id());
    ASSERT_EQ(echoes.size(), kThreads * kLines);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(numbersOf(echoes.join('\n'), QString("t%1").arg(t)), expected) << "thread " << t;
}

// The debug output takes nothing (a pipe whose reader is slow, filled by
// another thread's lines; its writer holds the output's lock meanwhile): a
// thread that logs, the window's among them, goes on at once, and its line
// is echoed once the output takes again.
namespace {
std::mutex g_outputLock;             // the output's own lock, held while a line is written
std::atomic<bool> g_outputHeld{true};
std::atomic<bool> g_insideHeld{false};
std::atomic<int> g_clickEchoes{0};
void heldOutput(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard<std::mutex> g(g_outputLock);
    if (msg.contains("fills the output")) {
        g_insideHeld = true;
        while (g_outputHeld)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (msg.contains("a click"))
        ++g_clickEchoes;
}
}  // namespace

TEST(Logger, ALineLoggedWhileTheDebugOutputTakesNothingReturnsAtOnce)
{
    testsupport::TempDir dir;
    QtMessageHandler previous = qInstallMessageHandler(heldOutput);
    {
        Logger log(QString::fromStdString(dir.file("output.log")));
        std::thread other([&] { log.Log(300, "A::other", "fills the output"); });
        ASSERT_TRUE(pollUntil([] { return g_insideHeld.load(); }, 20000)) << "the output was never held";
        // Let go after a generous wait, should the call below wait for it.
        std::atomic<bool> returned{false};
        std::thread release([&returned] {
            pollUntil([&returned] { return returned.load(); }, 20000);
            g_outputHeld = false;
        });
        log.Log(300, "A::window", "a click");
        const bool returnedWhileHeld = g_outputHeld;
        returned = true;
        release.join();
        other.join();
        EXPECT_TRUE(returnedWhileHeld) << "the line waited for the debug output";
        EXPECT_TRUE(log.Flush());
        EXPECT_EQ(g_clickEchoes.load(), 1);
        EXPECT_TRUE(QString::fromStdString(testsupport::readFile(dir.file("output.log"))).contains("a click"));
    }
    qInstallMessageHandler(previous);
}

// Another thread works out a local time and, inside Qt's process-wide lock
// for it, waits (as one that waits for a processor there does): a thread
// that logs, the window's among them, goes on at once, and its line comes
// with its time once the lock is free. The test program stands in front of
// the C library's tzset(), which Qt calls inside that lock.
namespace {
std::atomic<bool> g_zoneHeld{false};
std::atomic<bool> g_insideZone{false};
thread_local bool t_holdsZone = false;
}  // namespace

extern "C" void tzset()
{
    static const auto library = reinterpret_cast<void (*)()>(::dlsym(RTLD_NEXT, "tzset"));
    if (t_holdsZone) {
        g_insideZone = true;
        while (g_zoneHeld)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    library();
}

TEST(Logger, ALineLoggedWhileAnotherThreadHoldsTheLocalTimeReturnsAtOnce)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("zone.log");
    Logger log(QString::fromStdString(path));
    g_zoneHeld = true;
    std::thread other([] {
        t_holdsZone = true;
        QDateTime::currentDateTime();
    });
    ASSERT_TRUE(pollUntil([] { return g_insideZone.load(); }, 20000)) << "the local time's lock was never held";
    // Let go after a generous wait, should the call below wait for it.
    std::atomic<bool> returned{false};
    std::thread release([&returned] {
        pollUntil([&returned] { return returned.load(); }, 20000);
        g_zoneHeld = false;
    });
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    log.Log(300, "A::window", "a click");
    const bool returnedWhileHeld = g_zoneHeld;
    returned = true;
    release.join();
    other.join();
    EXPECT_TRUE(returnedWhileHeld) << "the line waited for the local time's lock";
    ASSERT_TRUE(log.Flush());
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 1) << lines.join("|").toStdString();
    EXPECT_TRUE(lines[0].endsWith("A::window Info a click")) << lines[0].toStdString();
    // Its time is the moment it was logged, in local time, to the second.
    const QDateTime at = QDateTime::fromString(lines[0].left(23), "yyyy-MM-dd hh:mm:ss.zzz");
    ASSERT_TRUE(at.isValid()) << lines[0].toStdString();
    EXPECT_LE(std::abs(at.toMSecsSinceEpoch() - before), 1000) << lines[0].toStdString();
}

// The program's own logger, made before anything else used Qt's debug
// output, while a thread goes on logging through the process's end: every
// static is destroyed around that thread's lines.
TEST(LoggerChild, LogsThroughTheProcessEnd)
{
    const char* dirValue = std::getenv("VELTORA_LOGGER_EXIT_CHILD");
    if (!dirValue)
        GTEST_SKIP() << "runs only as the child of TheProcessEndsCleanlyWhileAThreadLogs";
    Logger* log = Logger::instance();
    std::thread([log] {
        for (int n = 0;; ++n)
            log->Log(LOG_INFO, "Late::thread", "late#%d", n);
    }).detach();
    log->Log(LOG_INFO, "Child::test", "first");
    ASSERT_TRUE(log->Flush());
    // The test's end, then the process's, with the thread still logging.
}

TEST(Logger, TheProcessEndsCleanlyWhileAThreadLogs)
{
    testsupport::TempDir dir;
    testsupport::ChildEnvironment env(
        {"VELTORA_LOGGER_EXIT_CHILD=1", "XDG_DATA_HOME=" + dir.path(), "QT_LOGGING_RULES", "QT_MESSAGE_PATTERN"});
    // A few rounds: the thread's lines fall at another point of the end each time.
    for (int round = 0; round < 5; ++round) {
        const int status = testsupport::runTestChild("LoggerChild.LogsThroughTheProcessEnd", env, false);
        ASSERT_NE(status, -1) << "the process's end was held";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": status " << status << (WIFSIGNALED(status) ? " (ended by a signal)" : "");
    }
    // Each run wrote its file, its first line and the thread's among them.
    QStringList files;
    for (QDirIterator it(QString::fromStdString(dir.path()), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        files << it.next();
    ASSERT_FALSE(files.isEmpty());
    const std::string text = testsupport::readFile(files.first().toStdString());
    EXPECT_NE(text.find("Child::test Info first"), std::string::npos);
    EXPECT_NE(text.find("late#"), std::string::npos);
}
