#pragma once
// The settings file "config.ini" in the data folder, in INI format. Values may
// be stored compressed.
//
// A change is in memory at once (every reader on any thread sees it) and on
// its way to the disk at once: a writer thread of the settings' own writes a
// whole new file beside config.ini, syncs it and renames it over config.ini,
// so the caller never waits for the disk and a crash leaves the old file or
// the new one, never a torn one. Quick changes in a row make one write.
// Every settings object on the same file in this process shares one store
// and one writer.
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class SettingsStore;

class CSettings {
public:
    // How long Flush waits by default for the disk.
    static constexpr int kFlushMs = 5000;

    // The process-wide settings object, made on first use. Its changes are
    // flushed when the application object goes.
    static CSettings* instance();

    // A settings object on any file; the program uses instance().
    explicit CSettings(const QString& fileName);
    // Waits (as Flush does) for this file's changes when it is the last
    // object on the file.
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    QString fileName() const;

    void SetValue(const QString& key, const QVariant& value, bool compress = false);
    QVariant GetValue(const QString& key, const QVariant& defaultValue = QVariant(), bool compressed = false) const;
    bool Contains(const QString& key) const;
    void Remove(const QString& key);

    // Waits, at most timeoutMs, until every change made before the call is on
    // disk. False when the time ran out or the last write failed (it was
    // logged). Called before anything reads the file from disk: another
    // process, or the program's own next start.
    bool Flush(int timeoutMs = kFlushMs);

    // For tests: called on the writer thread before each write (a hook that
    // blocks holds the disk write back). An empty function removes it.
    void SetWriteHook(std::function<void()> hook);

private:
    // Set by the constructor; let go by the destructor with the stores' lock held.
    std::shared_ptr<SettingsStore> m_store;
};
