#pragma once
// The demuxed packets waiting for the decode thread, with the time of the
// newest one of each stream, so that the consumer knows how far behind the
// live edge it is. Time stamps that jump (a publisher restarting its clock,
// a splice) are taken out of that distance: a step of more than kJump
// seconds within one stream is counted as one frame's time, so a jump never
// looks like a backlog. A step that lands where the input's other media
// are (the companion queue's newest time) is no jump but a gap in this
// stream alone: a camera turned off and on while the sound went on. One
// producer (the demux thread) and one consumer (the decode thread); every
// member is guarded by m_lock.
#include "libs/avplayer/AvHolders.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace avplayer {

class PacketQueue {
public:
    // What a queue entry may be besides a packet: a mark in the stream that
    // the consumer passes on in order (the server ended the stream: what
    // came before it is played out, and what comes after is a new publish).
    enum class Marker { None = 0, End };

    // The packet's decoding time (its presentation time when it has none) in
    // seconds of its time base; -1 when unknown.
    static double seconds(const AVPacket* packet);

    // Takes the packet and wakes the consumer.
    void push(PacketPtr packet);

    // The oldest packet, waiting up to waitMs for one (null when none came or
    // when wake() was called). backlog (may be null): seconds between it and
    // the newest packet of its stream, jumps left out; 0 when a time is
    // unknown.
    // marker (may be null): set when the oldest entry is a marker, which is
    // then taken instead of a packet (the result is null).
    PacketPtr pop(int waitMs, double* backlog = nullptr, Marker* marker = nullptr);
    // Queues a marker behind the packets; the next packet of each stream
    // starts a new time line (taken out of the distance like a jump).
    void pushMarker(Marker marker);
    // Seconds of stream time between the oldest waiting packet and the
    // newest one (jumps left out); 0 when empty or unknown.
    double span() const;

    // The queue of the input's other kind of media, fed by the same
    // producer: its newest time tells a gap in this queue's stream from a
    // jump of the publisher's clock. Set before packets come; it outlives
    // this queue's pushes (null: none).
    void setCompanion(const PacketQueue* companion);
    // The time of the packet pushed last, jumps left out; -1 when unknown.
    double newestTime() const;

    // Drops the oldest packets until those left span at most keep seconds
    // (never past a marker, nor a packet of unknown time); returns the
    // seconds of stream time dropped.
    double skip(double keep);

    // Frees every waiting packet and forgets the newest time.
    void clear();
    // Releases a consumer waiting in pop().
    void wake();
    size_t size() const;

    // A step in one stream's time stamps larger than this is a jump.
    static constexpr double kJump = 5.0;

private:
    struct Entry {
        PacketPtr packet;      // null for a marker
        double steady = -1.0;  // its time with earlier jumps taken out; -1 unknown
        Marker marker = Marker::None;
    };
    struct StreamTimes {
        double last = -1.0;    // raw time of the stream's packet pushed last
        double shift = 0.0;    // added to raw times: the jumps so far, taken out
        double step = 0.0;     // the usual step between two packets
        double newest = -1.0;  // steady time of the packet pushed last
        bool restart = false;  // a marker came: the next packet starts a new time line
    };

    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<Entry> m_packets;               // guarded by m_lock
    std::map<int, StreamTimes> m_streams;      // guarded by m_lock: by stream index
    double m_newest = -1.0;                    // guarded by m_lock: steady time of the packet pushed last
    const PacketQueue* m_companion = nullptr;  // guarded by m_lock; read without this lock held
    bool m_woken = false;                      // guarded by m_lock
};

}  // namespace avplayer
