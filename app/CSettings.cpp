#include "app/CSettings.h"

#include "app/Logger.h"
#include "app/PubUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// The values of one settings file and the thread that writes them. Shared by
// every CSettings on the file; the last one to go ends the writer.
class SettingsStore {
public:
    explicit SettingsStore(const QString& path);
    ~SettingsStore();

    const QString& path() const { return m_path; }
    QVariant value(const QString& key, const QVariant& defaultValue) const;
    bool contains(const QString& key) const;
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool flush(int timeoutMs);
    void setWriteHook(std::function<void()> hook);

private:
    void load();
    void changed(const QString& key);  // with m_lock held
    void run();                        // the writer thread
    bool write(const QVariantMap& values) const;

    const QString m_path;      // set before the writer starts, then read-only
    const QString m_tempPath;  // the new file before it is renamed; writer thread only after the start

    mutable std::mutex m_lock;
    std::condition_variable m_wake;     // the writer waits for a change or the end
    std::condition_variable m_settled;  // Flush waits for a write
    QVariantMap m_values;               // guarded by m_lock
    QStringList m_newKeys;              // changed since the writer last took the values; guarded by m_lock
    quint64 m_changes = 0;              // changes made so far; guarded by m_lock
    quint64 m_tried = 0;                // changes the writer has tried to write; guarded by m_lock
    quint64 m_written = 0;              // changes on disk; guarded by m_lock
    bool m_stop = false;                // guarded by m_lock
    std::function<void()> m_writeHook;  // guarded by m_lock; called without it

    std::thread m_writer;  // started by the constructor, joined by the destructor
};

namespace {

// The stores by absolute file name, while some CSettings uses them.
std::mutex g_storesLock;
QHash<QString, std::weak_ptr<SettingsStore>>& stores()  // guarded by g_storesLock
{
    static QHash<QString, std::weak_ptr<SettingsStore>> all;
    return all;
}

// Makes what was written into the folder (a new name) survive a power loss.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

SettingsStore::SettingsStore(const QString& path) : m_path(path), m_tempPath(path + ".new")
{
    load();
    m_writer = std::thread([this] { run(); });
}

SettingsStore::~SettingsStore()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // The writer writes what is left before it ends.
    m_writer.join();
}

void SettingsStore::load()
{
    QFileInfo info(m_path);
    if (info.exists() && !info.isReadable()) {
        Logger::instance()->Log(LOG_WARN, "CSettings::CSettings", "settings file %s is not readable; values count as missing",
                                m_path.toUtf8().constData());
        return;
    }
    // Only read: with no change of its own this object never writes.
    QSettings file(m_path, QSettings::IniFormat);
    if (file.status() == QSettings::FormatError)
        Logger::instance()->Log(LOG_WARN, "CSettings::CSettings", "settings file %s is damaged; unreadable lines count as missing",
                                m_path.toUtf8().constData());
    QVariantMap values;
    for (const QString& key : file.allKeys())
        values.insert(key, file.value(key));
    std::lock_guard<std::mutex> lock(m_lock);
    m_values = values;
}

QVariant SettingsStore::value(const QString& key, const QVariant& defaultValue) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values.value(key, defaultValue);
}

bool SettingsStore::contains(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values.contains(key);
}

void SettingsStore::set(const QString& key, const QVariant& value)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_values.insert(key, value);
        changed(key);
    }
    m_wake.notify_one();
}

void SettingsStore::remove(const QString& key)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_values.remove(key) == 0)
            return;
        changed(key);
    }
    m_wake.notify_one();
}

void SettingsStore::changed(const QString& key)
{
    ++m_changes;
    if (!m_newKeys.contains(key))
        m_newKeys.append(key);
}

bool SettingsStore::flush(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const quint64 target = m_changes;
    m_settled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_tried >= target; });
    return m_written >= target;
}

void SettingsStore::setWriteHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_writeHook = std::move(hook);
}

void SettingsStore::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_tried < m_changes; });
        if (m_tried >= m_changes)
            return;  // asked to end, nothing left to write
        if (m_writeHook) {
            const std::function<void()> hook = m_writeHook;
            lock.unlock();
            hook();
            lock.lock();
        }
        // The latest values: every change made until now is in this write.
        const quint64 upTo = m_changes;
        const QVariantMap values = m_values;
        QStringList keys;
        keys.swap(m_newKeys);
        lock.unlock();

        const bool ok = write(values);
        if (!ok)
            Logger::instance()->Log(LOG_WARN, "CSettings::SetValue", "cannot write %s to %s",
                                    keys.join(", ").toUtf8().constData(), m_path.toUtf8().constData());

        lock.lock();
        m_tried = upTo;
        if (ok)
            m_written = upTo;
        m_settled.notify_all();
    }
}

bool SettingsStore::write(const QVariantMap& values) const
{
    // A file left by a write that was cut short (the program killed) would
    // be read in first; it is replaced whole. So is the lock the settings
    // file takes while it is written: one left empty by a kill (made, its
    // owner not yet written in) is not known for stale, and the write would
    // wait half a minute for it. This writer is the file's only one.
    if (QFile::exists(m_tempPath) && !QFile::remove(m_tempPath))
        return false;
    const QString lock = m_tempPath + QStringLiteral(".lock");
    if (QFile::exists(lock) && !QFile::remove(lock))
        return false;
    {
        // A settings object of the writer's own on the new file: it shares
        // nothing with any object that reads config.ini. Its sync writes the
        // file through a save file that is synced to disk before it is
        // renamed to m_tempPath.
        QSettings file(m_tempPath, QSettings::IniFormat);
        file.clear();
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(it.key(), it.value());
        file.sync();
        if (file.status() != QSettings::NoError) {
            QFile::remove(m_tempPath);
            return false;
        }
    }
    if (::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(m_tempPath);
        return false;
    }
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

CSettings* CSettings::instance()
{
    static CSettings* settings = [] {
        QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!appData.isEmpty())
            QDir().mkdir(appData);
        auto* made = new CSettings(QString::fromStdString(PubUtils::GetAppData()) + "/config.ini");
        // The program's normal end (and a test's): what was changed last is
        // on disk before the process goes.
        qAddPostRoutine([] { CSettings::instance()->Flush(); });
        return made;
    }();
    return settings;
}

CSettings::CSettings(const QString& fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    std::lock_guard<std::mutex> lock(g_storesLock);
    std::weak_ptr<SettingsStore>& slot = stores()[path];
    m_store = slot.lock();
    if (!m_store) {
        m_store = std::make_shared<SettingsStore>(path);
        slot = m_store;
    }
}

CSettings::~CSettings()
{
    // The last object on a file writes what is left and ends the writer with
    // the stores' lock held: an object made on the same file meanwhile reads
    // the file only once it is complete.
    std::lock_guard<std::mutex> lock(g_storesLock);
    if (m_store.use_count() > 1) {
        // Let go under the lock: the other owners count right.
        m_store.reset();
        return;
    }
    stores().remove(m_store->path());
    m_store->flush(kFlushMs);
    m_store.reset();
}

QString CSettings::fileName() const { return m_store->path(); }

void CSettings::SetValue(const QString& key, const QVariant& value, bool compress)
{
    m_store->set(key, compress ? QVariant(qCompress(value.toByteArray(), 9)) : value);
}

QVariant CSettings::GetValue(const QString& key, const QVariant& defaultValue, bool compressed) const
{
    if (!compressed)
        return m_store->value(key, defaultValue);
    const QVariant stored = m_store->value(key, QVariant());
    if (!stored.isValid())
        return defaultValue;
    const QByteArray bytes = stored.toByteArray();
    // qUncompress needs at least the 4-byte length header; anything shorter
    // or not a valid stream gives an empty array: the value counts as missing.
    QByteArray plain = bytes.size() > 4 ? qUncompress(bytes) : QByteArray();
    if (plain.isEmpty() && !bytes.isEmpty()) {
        Logger::instance()->Log(LOG_WARN, "CSettings::GetValue", "compressed value of %s is invalid",
                                key.toUtf8().constData());
        return defaultValue;
    }
    return plain;
}

bool CSettings::Contains(const QString& key) const { return m_store->contains(key); }

void CSettings::Remove(const QString& key) { m_store->remove(key); }

bool CSettings::Flush(int timeoutMs) { return m_store->flush(timeoutMs); }

void CSettings::SetWriteHook(std::function<void()> hook) { m_store->setWriteHook(std::move(hook)); }
