#pragma once
// The program's one log writer. Any thread logs through Logger::Log with a
// level, its own "Class::method" name and a printf-style format; each run
// writes one file in the log folder. A line is formatted on the caller's
// thread, then handed to the logger's own writer thread, which alone echoes
// it to Qt's debug output and writes the file: a caller never waits for the
// disk, nor for the debug output (a pipe that another thread's line fills,
// whose reader is slow, would hold every thread that logs, the window's too).
// The writer writes and flushes what is queued as soon as it is there. While
// the disk takes nothing, at most kQueueCapBytes wait; lines past that are
// dropped, counted, and one line saying how many follows once the disk takes
// again. Flush() waits until the lines logged before it are in the file.
#include <QFile>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__GNUC__)
#define VELTORA_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define VELTORA_PRINTF(fmtIndex, argIndex)
#endif

enum LogLevel { LOG_ERROR = 100, LOG_WARN = 200, LOG_INFO = 300, LOG_DEBUG = 400 };

class Logger {
public:
    static constexpr int kBufferSize = 10240;
    // What may wait for the writer while the disk takes nothing.
    static constexpr size_t kQueueCapBytes = 4 * 1024 * 1024;
    // How long Flush() waits for the disk by default.
    static constexpr int kFlushWaitMs = 5000;

    // The process-wide logger; its file is named after the moment of the
    // first call: <log folder>/yyyy-MM-dd-hh-mm-ss.log
    static Logger* instance();

    explicit Logger(const QString& path);
    // Writes what is queued (waiting at most kFlushWaitMs for the disk) and
    // ends the writer thread; a write the disk never returns from holds it.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void Log(int level, const char* func, const char* fmt, ...) VELTORA_PRINTF(4, 5);
    void WriteLine(const std::string& line);
    // Waits until every line logged (by any thread) before the call is in the
    // file, at most timeoutMs; false when the disk did not take them in time.
    // Called before the program reads or sends its own log, and at its end.
    bool Flush(int timeoutMs = kFlushWaitMs);

    QString fileName() const { return m_fileName; }
    // The tag a level puts between the function name and the text.
    static const char* LevelTag(int level);

private:
    // A line for the writer: echoed, and with toFile written to the file;
    // with a moment (ms since the epoch, else -1) its local time goes first.
    struct Queued {
        std::string line;
        bool toFile = true;
        qint64 atMs = -1;
    };
    void Enqueue(std::string line, bool toFile = true, qint64 atMs = -1);
    void WriterLoop();
    // From the program's end on, each line waits for the writer (nothing
    // logged during the process's teardown is lost), until one is not taken
    // within kFlushWaitMs; and lines are echoed to stderr, not through Qt.
    void WriteThroughFromNowOn();

    QString m_fileName;  // set by the constructor only
    int m_threshold;     // 400; set by the constructor only
    QFile m_file;        // the constructor's, then the writer thread's only

    std::mutex m_queueLock;               // never held while writing the file
    std::condition_variable m_wakeWriter;  // with m_queueLock: lines queued, or stop
    std::condition_variable m_written;     // with m_queueLock: m_writtenSeq moved on
    std::vector<Queued> m_queue;           // guarded by m_queueLock
    size_t m_queuedBytes = 0;              // guarded by m_queueLock
    uint64_t m_queuedSeq = 0;              // lines ever queued; guarded by m_queueLock
    uint64_t m_writtenSeq = 0;             // of those, in the file; guarded by m_queueLock
    uint64_t m_dropped = 0;                // dropped, not reported yet; guarded by m_queueLock
    bool m_stop = false;                   // guarded by m_queueLock
    bool m_writeThrough = false;           // guarded by m_queueLock
    // From the program's end on, lines are echoed straight to stderr: the
    // objects behind Qt's debug output may be destroyed by then.
    bool m_echoToStderr = false;           // guarded by m_queueLock
    std::thread m_writer;                  // "veltora-log"; started by the constructor, joined by the destructor
};

// Logs the start of a step when made and its duration when destroyed.
class PrintTime {
public:
    explicit PrintTime(const QString& name);
    ~PrintTime();

private:
    QString m_name;
    qint64 m_start;  // ms since the epoch
};

// Shorthands that pass the calling function's name.
#define LOG_INFO_F(func, ...) Logger::instance()->Log(LOG_INFO, func, __VA_ARGS__)
#define LOG_WARN_F(func, ...) Logger::instance()->Log(LOG_WARN, func, __VA_ARGS__)
