#pragma once
// One of the program's live players in a small shown window, as the
// benchmarks drive it: the room's (QtAVRtmpPlayer, which every student tile
// has) or the own one (OwnRtmpLivePlayer). The session's one-second tick
// runs while the event loop does, as in a class.
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class LiveTile {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { Room, Own };
    static Kind kindOf(const std::string& name) { return name == "own" ? Kind::Own : Kind::Room; }
    static const char* nameOf(Kind kind) { return kind == Kind::Own ? "own player" : "room's player"; }

    // The window is placed at (x, y) with the given size.
    LiveTile(Kind kind, int x, int y, int width, int height);
    ~LiveTile();
    void start(const std::string& url);
    void stop();
    // Pictures handed to the screen since the start.
    int pictures() const;
    // When the player last told that the server ended its stream (or never).
    Clock::time_point endedAt() const { return m_endedAt; }
    // Every video key frame the room's player reads, on its demux thread
    // (set before start; the own player has no such hook).
    void setKeyFrameHook(std::function<void()> hook);
    QWidget* window() { return &m_window; }

private:
    struct Impl;
    Kind m_kind;
    QWidget m_window;
    std::unique_ptr<Impl> m_impl;
    Clock::time_point m_endedAt{};
};

// Runs the event loop until cond holds or ms pass, ticking the session's
// one-second timer; false on time-out.
bool pumpUntil(const std::function<bool()>& cond, int ms);
