#include "app/Logger.h"

#include "app/PubUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr qint64 kTrimAbove = 10485760;  // 10 MiB
constexpr qint64 kKeepBytes = 5242880;   // 5 MiB

// Length of text without a UTF-8 sequence cut off at its end, so a message
// cut at the buffer's size never ends in half a character.
size_t withoutBrokenTail(const char* text, size_t len)
{
    size_t i = len;
    size_t back = 0;
    while (i > 0 && back < 4) {
        unsigned char c = static_cast<unsigned char>(text[i - 1]);
        if ((c & 0xC0) != 0x80) {
            size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            return (back + 1 < need) ? i - 1 : len;
        }
        --i;
        ++back;
    }
    return len;
}

// A moment's local time as a line starts with it, "yyyy-MM-dd hh:mm:ss.zzz"
// (the writer's thread). Made by the C library: it works during the
// process's teardown too, when Qt's locale may be gone.
std::string localTime(qint64 atMs)
{
    const time_t seconds = static_cast<time_t>(atMs / 1000);
    struct tm parts;
    if (!localtime_r(&seconds, &parts))
        return std::string();
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(atMs % 1000));
    return text;
}

}  // namespace

Logger* Logger::instance()
{
    // Never destroyed: threads that still log while the process exits find
    // it intact. At the program's normal end what is queued is written, and
    // each line after that waits for the file.
    static Logger* logger = [] {
        auto* made = new Logger(PubUtils::GetLogDir() + "/"
                                + QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-ss") + ".log");
        // Qt's debug output is made of objects that are destroyed at exit in
        // the reverse order of their making. Made before the hook below is
        // registered, they are destroyed after it; the hook turns the echo to
        // stderr and waits for the writer's round under way, so from then on
        // the writer no longer uses them.
        (void)QLoggingCategory::defaultCategory();
        (void)qFormatLogMessage(QtDebugMsg, QMessageLogContext(), QString());
        {
            QString text;
            QDebug(&text) << "";
        }
        std::atexit([] {
            Logger* self = Logger::instance();
            self->WriteThroughFromNowOn();
            self->Flush();
        });
        return made;
    }();
    return logger;
}

Logger::Logger(const QString& path) : m_fileName(path), m_threshold(LOG_DEBUG)
{
    m_file.setFileName(m_fileName);
    if (m_file.exists() && m_file.size() > kTrimAbove) {
        if (m_file.open(QIODevice::ReadWrite)) {
            QByteArray all = m_file.readAll();
            m_file.resize(0);
            m_file.seek(0);
            m_file.write(all.right(kKeepBytes));
            m_file.flush();
            m_file.close();
        }
    }
    // A failed open is silent: lines then reach the debug output only.
    m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text);
    m_writer = std::thread([this] { WriterLoop(); });
    pthread_setname_np(m_writer.native_handle(), "veltora-log");  // as sampled stacks show it
}

Logger::~Logger()
{
    Flush();
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_stop = true;
    }
    m_wakeWriter.notify_one();
    m_writer.join();
    if (m_file.isOpen())
        m_file.close();
}

const char* Logger::LevelTag(int level)
{
    switch (level) {
    case LOG_DEBUG: return " Debug ";
    case LOG_INFO: return " Info ";
    case LOG_WARN: return " Warn>> ";
    case LOG_ERROR: return " Error>>> ";
    default: return "";
    }
}

void Logger::Log(int level, const char* func, const char* fmt, ...)
{
    // Each thread formats into its own buffer: nothing here is shared.
    thread_local char text[kBufferSize];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(text, kBufferSize, fmt, args);
    va_end(args);
    if (n <= 0)
        return;
    size_t len = static_cast<size_t>(n) < size_t(kBufferSize) ? size_t(n) : size_t(kBufferSize - 1);
    if (static_cast<size_t>(n) >= size_t(kBufferSize))
        len = withoutBrokenTail(text, len);
    // The moment only: its local time is the writer's to work out.
    const qint64 atMs = QDateTime::currentMSecsSinceEpoch();
    std::string line;
    line.reserve(len + 64);
    line += " [";
    line += std::to_string(static_cast<long>(syscall(SYS_gettid)));
    line += "] ";
    line += func ? func : "";
    line += LevelTag(level);
    line.append(text, len);
    Enqueue(std::move(line), level <= m_threshold, atMs);
}

void Logger::WriteLine(const std::string& line) { Enqueue(line); }

void Logger::Enqueue(std::string line, bool toFile, qint64 atMs)
{
    std::unique_lock<std::mutex> g(m_queueLock);
    // Once a line is dropped, the rest are too until the writer takes the
    // queue: the report of the drop then stands exactly where they were.
    const size_t cost = line.size() + sizeof(Queued);
    if (m_dropped > 0 || m_queuedBytes + cost > kQueueCapBytes) {
        ++m_dropped;
        return;
    }
    m_queuedBytes += cost;
    m_queue.push_back(Queued{std::move(line), toFile, atMs});
    const uint64_t seq = ++m_queuedSeq;
    const bool waitForIt = m_writeThrough;
    g.unlock();
    m_wakeWriter.notify_one();
    if (waitForIt) {
        g.lock();
        // A disk that does not take the line in time ends the waiting: the
        // process's end is not held line by line.
        if (!m_written.wait_for(g, std::chrono::milliseconds(kFlushWaitMs), [&] { return m_writtenSeq >= seq; }))
            m_writeThrough = false;
    }
}

bool Logger::Flush(int timeoutMs)
{
    // A drop report is written in the round that takes the lines queued
    // before the drop, so waiting for those covers it too.
    std::unique_lock<std::mutex> g(m_queueLock);
    const uint64_t target = m_queuedSeq;
    return m_written.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_writtenSeq >= target; });
}

void Logger::WriteThroughFromNowOn()
{
    std::lock_guard<std::mutex> g(m_queueLock);
    m_writeThrough = true;
    m_echoToStderr = true;
}

void Logger::WriterLoop()
{
    std::vector<Queued> batch;
    std::unique_lock<std::mutex> g(m_queueLock);
    for (;;) {
        m_wakeWriter.wait(g, [this] { return m_stop || !m_queue.empty() || m_dropped > 0; });
        if (m_queue.empty() && m_dropped == 0)
            return;  // stopping, and nothing is left
        batch.swap(m_queue);
        const uint64_t dropped = m_dropped;
        const bool echoToStderr = m_echoToStderr;
        m_dropped = 0;
        m_queuedBytes = 0;
        g.unlock();

        for (Queued& q : batch)
            if (q.atMs >= 0)
                q.line.insert(0, localTime(q.atMs));
        for (const Queued& q : batch) {
            if (echoToStderr) {
                std::fwrite(q.line.data(), 1, q.line.size(), stderr);
                std::fputc('\n', stderr);
            } else {
                qDebug().noquote() << QString::fromStdString(q.line);
            }
        }
        if (m_file.isOpen()) {
            for (const Queued& q : batch) {
                if (!q.toFile)
                    continue;
                m_file.write(q.line.data(), static_cast<qint64>(q.line.size()));
                m_file.write("\n", 1);
            }
            if (dropped > 0) {
                const std::string note = localTime(QDateTime::currentMSecsSinceEpoch()) + " ["
                    + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] Logger::WriterLoop" + LevelTag(LOG_WARN) + "the disk took nothing for a while: " + std::to_string(dropped)
                    + " lines dropped";
                m_file.write(note.data(), static_cast<qint64>(note.size()));
                m_file.write("\n", 1);
            }
            m_file.flush();
        }

        const size_t count = batch.size();
        batch.clear();
        g.lock();
        m_writtenSeq += count;
        m_written.notify_all();
    }
}

PrintTime::PrintTime(const QString& name) : m_name(name), m_start(QDateTime::currentMSecsSinceEpoch())
{
    Logger::instance()->Log(LOG_INFO, "PrintTime::PrintTime", "<< %s", m_name.toUtf8().constData());
}

PrintTime::~PrintTime()
{
    unsigned long elapsed = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch() - m_start);
    Logger::instance()->Log(LOG_INFO, "PrintTime::~PrintTime", "%s >> %lu ms", m_name.toUtf8().constData(), elapsed);
}
