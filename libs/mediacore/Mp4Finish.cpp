#include "libs/mediacore/Mp4Finish.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mediacore {

namespace {

// An index or a fragment's header larger than this is not one a recorder
// wrote: the file is left as it is.
constexpr int64_t kMaxHeaderBytes = int64_t(64) << 20;

// More samples in one run of a fragment (a second of media) than any
// recording makes: the header is broken.
constexpr uint32_t kMaxRunSamples = 1u << 20;

// Sample flags and box flags of fragments.
constexpr uint32_t kNonSyncSample = 0x10000;
constexpr uint32_t kBaseDataOffset = 0x1, kSampleDescription = 0x2, kDefaultDuration = 0x8, kDefaultSize = 0x10,
                   kDefaultFlags = 0x20, kBaseIsMoof = 0x20000;
constexpr uint32_t kRunDataOffset = 0x1, kRunFirstFlags = 0x4, kRunDuration = 0x100, kRunSize = 0x200,
                   kRunFlags = 0x400, kRunCts = 0x800;

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t be64(const uint8_t* p)
{
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

void put32(std::string& out, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void put64(std::string& out, uint64_t v)
{
    put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v));
}

void set32(std::string& at, size_t pos, uint32_t v)
{
    std::string b;
    put32(b, v);
    at.replace(pos, 4, b);
}

void set64(std::string& at, size_t pos, uint64_t v)
{
    std::string b;
    put64(b, v);
    at.replace(pos, 8, b);
}

bool isType(const char* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Reads big-endian fields in order; once one does not fit, every read gives
// 0 and bad is set.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool bad = false;

    bool has(size_t n)
    {
        if (bad || size - at < n)
            bad = true;
        return !bad;
    }
    uint32_t u32()
    {
        if (!has(4))
            return 0;
        at += 4;
        return be32(data + at - 4);
    }
    uint64_t u64()
    {
        if (!has(8))
            return 0;
        at += 8;
        return be64(data + at - 8);
    }
};

// One box laid inside another's payload.
struct Part {
    char type[4];
    size_t start;   // of its header, in the payload
    size_t header;  // 8 or 16
    size_t size;    // with its header
    const uint8_t* payload(const uint8_t* in) const { return in + start + header; }
    size_t payloadSize() const { return size - header; }
};

// The boxes that fill data; false when they do not fit exactly.
bool partsOf(const uint8_t* data, size_t size, std::vector<Part>* parts)
{
    size_t at = 0;
    while (size - at >= 8) {
        uint64_t box = be32(data + at);
        size_t header = 8;
        if (box == 1) {
            if (size - at < 16)
                return false;
            box = be64(data + at + 8);
            header = 16;
        } else if (box == 0) {
            box = size - at;
        }
        if (box < header || box > size - at)
            return false;
        Part p;
        std::memcpy(p.type, data + at + 4, 4);
        p.start = at;
        p.header = header;
        p.size = size_t(box);
        parts->push_back(p);
        at += size_t(box);
    }
    return at == size;
}

const Part* findPart(const std::vector<Part>& parts, const char* type)
{
    for (const Part& p : parts)
        if (isType(p.type, type))
            return &p;
    return nullptr;
}

// An index box as a tree: the boxes that hold boxes are opened, every other
// is kept as its payload.
struct Box {
    std::string type;
    std::string payload;        // of a box that holds none
    std::vector<Box> children;  // of one that does
    bool holder = false;

    Box* child(const char* name)
    {
        for (Box& c : children)
            if (c.type == name)
                return &c;
        return nullptr;
    }
    std::string bytes() const
    {
        std::string content;
        if (holder) {
            for (const Box& c : children)
                content += c.bytes();
        } else {
            content = payload;
        }
        std::string out;
        put32(out, uint32_t(content.size() + 8));
        out += type;
        return out + content;
    }
};

bool holdsBoxes(const char* type)
{
    for (const char* t : {"moov", "trak", "mdia", "minf", "stbl", "mvex"})
        if (isType(type, t))
            return true;
    return false;
}

bool parseTree(const uint8_t* data, size_t size, Box* into)
{
    std::vector<Part> parts;
    if (!partsOf(data, size, &parts))
        return false;
    for (const Part& p : parts) {
        Box b;
        b.type.assign(p.type, 4);
        b.holder = holdsBoxes(p.type);
        if (b.holder) {
            if (!parseTree(p.payload(data), p.payloadSize(), &b))
                return false;
        } else {
            b.payload.assign(reinterpret_cast<const char*>(p.payload(data)), p.payloadSize());
        }
        into->children.push_back(std::move(b));
    }
    return true;
}

Box leaf(const char* type, std::string payload)
{
    Box b;
    b.type = type;
    b.payload = std::move(payload);
    return b;
}

std::string versionAndFlags(uint8_t version, uint32_t flags)
{
    std::string out;
    put32(out, uint32_t(version) << 24 | (flags & 0xffffff));
    return out;
}

// Writes a duration into a full box's payload: version 0 at v0, 1 at v1.
void setDuration(std::string& payload, size_t v0, size_t v1, uint64_t value)
{
    if (payload.empty())
        return;
    if (payload[0] == 1) {
        if (payload.size() >= v1 + 8)
            set64(payload, v1, value);
    } else if (payload.size() >= v0 + 4) {
        set32(payload, v0, uint32_t(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max())));
    }
}

// A time scale of a mvhd or mdhd payload (0 when there is none).
uint32_t timescaleOf(const std::string& payload)
{
    const size_t at = !payload.empty() && payload[0] == 1 ? 20 : 12;
    return payload.size() >= at + 4 ? be32(reinterpret_cast<const uint8_t*>(payload.data()) + at) : 0;
}

struct Sample {
    int64_t offset;
    uint32_t size;
    uint32_t duration;
    int32_t cts;
    bool sync;
};

struct Chunk {
    int64_t offset;
    uint32_t samples;
    uint32_t description;
};

struct Track {
    uint32_t timescale = 0;
    // The fragments' defaults for this track.
    uint32_t description = 1, duration = 0, size = 0, flags = 0;
    std::vector<Sample> samples;
    std::vector<Chunk> chunks;
    int64_t firstDts = -1;  // of its first sample, in its time scale
    int64_t nextDts = 0;    // where the next sample begins
    bool ended = false;     // its media ran past the file's end: nothing after that is kept

    // A fragment says its samples begin at dts: the last sample before it
    // lasts up to there (a gap the fragments left is not lost time).
    void placeAt(int64_t dts)
    {
        if (samples.empty()) {
            firstDts = dts;
            nextDts = dts;
            return;
        }
        const int64_t lastStart = nextDts - samples.back().duration;
        if (dts > lastStart && dts - lastStart <= int64_t(std::numeric_limits<uint32_t>::max())) {
            samples.back().duration = uint32_t(dts - lastStart);
            nextDts = dts;
        }
    }
    int64_t mediaDuration() const { return samples.empty() ? 0 : nextDts - std::max<int64_t>(firstDts, 0); }
};

// Adds the samples a fragment's header describes (its payload: data, size;
// the header box at moofPos). Media past dataEnd are left out, and cut is
// set. false: not a fragment's header.
bool addFragment(const uint8_t* data, size_t size, int64_t moofPos, int64_t dataEnd, std::map<uint32_t, Track>& tracks,
                 bool* cut)
{
    std::vector<Part> parts;
    if (!partsOf(data, size, &parts))
        return false;
    int64_t previousEnd = moofPos;  // where the data of a track fragment without a base follow
    for (const Part& traf : parts) {
        if (!isType(traf.type, "traf"))
            continue;
        std::vector<Part> boxes;
        if (!partsOf(traf.payload(data), traf.payloadSize(), &boxes))
            return false;
        const uint8_t* in = traf.payload(data);
        const Part* tfhd = findPart(boxes, "tfhd");
        if (!tfhd)
            return false;
        Reader head{tfhd->payload(in), tfhd->payloadSize()};
        const uint32_t flags = head.u32() & 0xffffff;
        const uint32_t id = head.u32();
        const auto found = tracks.find(id);
        if (found == tracks.end() || head.bad)
            continue;  // a track the index does not know
        Track& t = found->second;
        const int64_t base = flags & kBaseDataOffset ? int64_t(head.u64()) : flags & kBaseIsMoof ? moofPos : previousEnd;
        const uint32_t description = flags & kSampleDescription ? head.u32() : t.description;
        const uint32_t defDuration = flags & kDefaultDuration ? head.u32() : t.duration;
        const uint32_t defSize = flags & kDefaultSize ? head.u32() : t.size;
        const uint32_t defFlags = flags & kDefaultFlags ? head.u32() : t.flags;
        if (head.bad)
            return false;
        if (const Part* tfdt = findPart(boxes, "tfdt")) {
            Reader r{tfdt->payload(in), tfdt->payloadSize()};
            const uint32_t version = r.u32() >> 24;
            const int64_t dts = version == 1 ? int64_t(r.u64()) : int64_t(r.u32());
            if (!r.bad && dts >= 0 && !t.ended)
                t.placeAt(dts);
        } else if (t.firstDts < 0) {
            t.firstDts = 0;
        }
        int64_t at = base;
        for (const Part& trun : boxes) {
            if (!isType(trun.type, "trun"))
                continue;
            Reader r{trun.payload(in), trun.payloadSize()};
            const uint32_t vf = r.u32();
            const uint32_t version = vf >> 24, runFlags = vf & 0xffffff;
            const uint32_t count = r.u32();
            if (runFlags & kRunDataOffset)
                at = base + int32_t(r.u32());
            const uint32_t firstFlags = runFlags & kRunFirstFlags ? r.u32() : 0;
            const size_t fields = (runFlags & kRunDuration ? 4 : 0) + (runFlags & kRunSize ? 4 : 0) +
                                  (runFlags & kRunFlags ? 4 : 0) + (runFlags & kRunCts ? 4 : 0);
            if (r.bad || !r.has(fields * count) || count > kMaxRunSamples || at < 0)
                return false;
            Chunk chunk{at, 0, description};
            for (uint32_t i = 0; i < count; ++i) {
                Sample s;
                s.offset = at;
                s.duration = runFlags & kRunDuration ? r.u32() : defDuration;
                s.size = runFlags & kRunSize ? r.u32() : defSize;
                const uint32_t sampleFlags =
                    runFlags & kRunFlags ? r.u32() : (i == 0 && (runFlags & kRunFirstFlags)) ? firstFlags : defFlags;
                s.cts = runFlags & kRunCts ? int32_t(r.u32()) : 0;
                if (version == 0 && s.cts < 0)
                    s.cts = std::numeric_limits<int32_t>::max();
                s.sync = !(sampleFlags & kNonSyncSample);
                at += s.size;
                if (t.ended || at > dataEnd) {
                    t.ended = true;
                    *cut = true;
                    continue;
                }
                if (t.firstDts < 0)
                    t.firstDts = 0;
                t.samples.push_back(s);
                t.nextDts += s.duration;
                ++chunk.samples;
            }
            if (chunk.samples)
                t.chunks.push_back(chunk);
        }
        previousEnd = at;
    }
    return true;
}

// The sample tables of a track, in the order readers expect them.
std::vector<Box> sampleTables(const Track& t, bool wideOffsets)
{
    std::vector<Box> out;
    const std::vector<Sample>& s = t.samples;
    {
        std::string body = versionAndFlags(0, 0), runs;
        uint32_t entries = 0;
        for (size_t i = 0; i < s.size();) {
            size_t j = i;
            while (j < s.size() && s[j].duration == s[i].duration)
                ++j;
            put32(runs, uint32_t(j - i));
            put32(runs, s[i].duration);
            ++entries;
            i = j;
        }
        put32(body, entries);
        out.push_back(leaf("stts", body + runs));
    }
    const bool anyCts = std::any_of(s.begin(), s.end(), [](const Sample& x) { return x.cts != 0; });
    if (anyCts) {
        const bool negative = std::any_of(s.begin(), s.end(), [](const Sample& x) { return x.cts < 0; });
        std::string body = versionAndFlags(negative ? 1 : 0, 0), runs;
        uint32_t entries = 0;
        for (size_t i = 0; i < s.size();) {
            size_t j = i;
            while (j < s.size() && s[j].cts == s[i].cts)
                ++j;
            put32(runs, uint32_t(j - i));
            put32(runs, uint32_t(s[i].cts));
            ++entries;
            i = j;
        }
        put32(body, entries);
        out.push_back(leaf("ctts", body + runs));
    }
    if (!std::all_of(s.begin(), s.end(), [](const Sample& x) { return x.sync; })) {
        std::string body = versionAndFlags(0, 0), list;
        uint32_t entries = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i].sync) {
                put32(list, uint32_t(i + 1));
                ++entries;
            }
        put32(body, entries);
        out.push_back(leaf("stss", body + list));
    }
    {
        std::string body = versionAndFlags(0, 0), runs;
        uint32_t entries = 0;
        for (size_t i = 0; i < t.chunks.size();) {
            size_t j = i;
            while (j < t.chunks.size() && t.chunks[j].samples == t.chunks[i].samples &&
                   t.chunks[j].description == t.chunks[i].description)
                ++j;
            put32(runs, uint32_t(i + 1));
            put32(runs, t.chunks[i].samples);
            put32(runs, t.chunks[i].description);
            ++entries;
            i = j;
        }
        put32(body, entries);
        out.push_back(leaf("stsc", body + runs));
    }
    {
        std::string body = versionAndFlags(0, 0);
        const bool same = !s.empty() && std::all_of(s.begin(), s.end(), [&](const Sample& x) { return x.size == s[0].size; });
        put32(body, same ? s[0].size : 0);
        put32(body, uint32_t(s.size()));
        if (!same)
            for (const Sample& x : s)
                put32(body, x.size);
        out.push_back(leaf("stsz", body));
    }
    {
        std::string body = versionAndFlags(0, 0);
        put32(body, uint32_t(t.chunks.size()));
        for (const Chunk& c : t.chunks) {
            if (wideOffsets)
                put64(body, uint64_t(c.offset));
            else
                put32(body, uint32_t(c.offset));
        }
        out.push_back(leaf(wideOffsets ? "co64" : "stco", body));
    }
    return out;
}

// An edit list that starts a track's media at start (the movie's time
// scale), lasting length.
Box editsFrom(uint64_t start, uint64_t length)
{
    const bool wide = start > std::numeric_limits<uint32_t>::max() || length > std::numeric_limits<uint32_t>::max();
    std::string body = versionAndFlags(wide ? 1 : 0, 0);
    put32(body, 2);
    const auto entry = [&](uint64_t duration, int64_t mediaTime) {
        if (wide) {
            put64(body, duration);
            put64(body, uint64_t(mediaTime));
        } else {
            put32(body, uint32_t(duration));
            put32(body, uint32_t(int32_t(mediaTime)));
        }
        put32(body, 0x10000);  // at the normal rate
    };
    entry(start, -1);  // nothing before the track's first sample
    entry(length, 0);
    Box edts;
    edts.type = "edts";
    edts.holder = true;
    edts.children.push_back(leaf("elst", body));
    return edts;
}

uint64_t rescale(uint64_t value, uint32_t from, uint32_t to)
{
    if (!from)
        return 0;
    return uint64_t((unsigned __int128)value * to / from);
}

// The file, read and written at positions, whole or not at all.
class File {
public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return m_fd; }
    bool read(int64_t pos, void* to, size_t n) const
    {
        auto* p = static_cast<uint8_t*>(to);
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, p, n, off_t(pos));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            p += got;
            pos += got;
            n -= size_t(got);
        }
        return true;
    }
    bool write(int64_t pos, const void* from, size_t n) const
    {
        const auto* p = static_cast<const uint8_t*>(from);
        while (n > 0) {
            const ssize_t put = ::pwrite(m_fd, p, n, off_t(pos));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            p += put;
            pos += put;
            n -= size_t(put);
        }
        return true;
    }

private:
    int m_fd;
};

// A box of the file's top level.
struct TopBox {
    int64_t pos;
    int64_t size;  // declared (an incomplete media box's may reach past the file's end)
    int header;
    char type[4];
    int64_t end() const { return pos + size; }
};

Mp4FinishResult failed(int error, const std::string& text)
{
    Mp4FinishResult r;
    r.error = error;
    r.text = text;
    return r;
}

int lastError()
{
    return AVERROR(errno ? errno : EIO);
}

// Syncs the folder that holds path (its entries: the file's name).
bool syncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return synced;
}

// Reads a box's payload (a header's: at most kMaxHeaderBytes).
bool payloadOf(const File& file, const TopBox& b, std::vector<uint8_t>* into)
{
    const int64_t n = b.size - b.header;
    if (n > kMaxHeaderBytes)
        return false;
    into->resize(size_t(n));
    return file.read(b.pos + b.header, into->data(), size_t(n));
}

// The file's top level, up to the last whole box (or the media data being
// written when the file was cut); *end: where the boxes read end. false:
// the file cannot be read.
bool readTopLevel(const File& file, int64_t fileSize, std::vector<TopBox>* top, int64_t* end)
{
    int64_t pos = 0;
    for (; fileSize - pos >= 8;) {
        uint8_t head[16];
        if (!file.read(pos, head, 8))
            return false;
        TopBox b{pos, be32(head), 8, {}};
        std::memcpy(b.type, head + 4, 4);
        if (b.size == 1) {
            if (fileSize - pos < 16 || !file.read(pos + 8, head + 8, 8))
                break;
            b.size = int64_t(be64(head + 8));
            b.header = 16;
        } else if (b.size == 0) {
            b.size = fileSize - pos;
        }
        if (b.size < b.header)
            break;  // not a box: nothing from here on is kept
        if (b.size > fileSize - pos) {
            if (isType(b.type, "mdat")) {
                top->push_back(b);
                pos = fileSize;
            }
            break;
        }
        top->push_back(b);
        pos += b.size;
    }
    *end = pos;
    return true;
}

// The fragmented file's own index (kept as the source of the tracks'
// descriptions), its fragments, and where the file's kept part ends.
struct Layout {
    Box source;
    int64_t sourcePos = -1;     // -1: there is none
    bool regularIndex = false;  // a regular index is there
    std::vector<size_t> fragments;  // of the top level
    int64_t keptEnd = 0;
};

Layout layoutOf(const File& file, int64_t fileSize, const std::vector<TopBox>& top)
{
    Layout l;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < top.size(); ++i) {
        const TopBox& b = top[i];
        if (isType(b.type, "ftyp")) {
            l.keptEnd = std::max(l.keptEnd, b.end());
        } else if (isType(b.type, "mdat")) {
            l.keptEnd = std::max(l.keptEnd, std::min(b.end(), fileSize));
        } else if (isType(b.type, "moof")) {
            l.fragments.push_back(i);
            l.keptEnd = std::max(l.keptEnd, b.end());
        } else if (isType(b.type, "moov") || isType(b.type, "free")) {
            // A header set aside by a finish that did not end is a "free"
            // box that begins as the header did.
            uint8_t first[8];
            if (b.size - b.header < 8 || !file.read(b.pos + b.header, first, 8))
                continue;
            if (isType(b.type, "free") && isType(reinterpret_cast<const char*>(first + 4), "mfhd")) {
                l.fragments.push_back(i);
                l.keptEnd = std::max(l.keptEnd, b.end());
                continue;
            }
            if (!isType(reinterpret_cast<const char*>(first + 4), "mvhd"))
                continue;
            Box index;
            if (!payloadOf(file, b, &bytes) || !parseTree(bytes.data(), bytes.size(), &index))
                continue;
            if (!index.child("mvex")) {
                l.regularIndex = l.regularIndex || isType(b.type, "moov");
            } else if (l.sourcePos < 0) {
                l.source = std::move(index);
                l.source.type = "moov";
                l.source.holder = true;
                l.sourcePos = b.pos;
                l.keptEnd = std::max(l.keptEnd, b.end());
            }
        }
    }
    return l;
}

// The id a track's header gives (its payload at least idAt + 4 long).
uint32_t trackIdOf(const Box& tkhd)
{
    const auto* p = reinterpret_cast<const uint8_t*>(tkhd.payload.data());
    return be32(p + (tkhd.payload[0] == 1 ? 20 : 12));
}

// The tracks the index describes, with the fragments' defaults. "" or why
// they cannot be.
std::string tracksOf(Box& source, std::map<uint32_t, Track>* tracks)
{
    for (Box& trak : source.children) {
        if (trak.type != "trak")
            continue;
        Box* tkhd = trak.child("tkhd");
        Box* mdia = trak.child("mdia");
        Box* mdhd = mdia ? mdia->child("mdhd") : nullptr;
        if (!tkhd || !mdhd)
            return "a track without its header";
        const size_t idAt = tkhd->payload[0] == 1 ? 20 : 12;
        if (tkhd->payload.size() < idAt + 4)
            return "a broken track header";
        (*tracks)[trackIdOf(*tkhd)].timescale = timescaleOf(mdhd->payload);
    }
    if (Box* mvex = source.child("mvex"))
        for (const Box& trex : mvex->children) {
            if (trex.type != "trex" || trex.payload.size() < 24)
                continue;
            const auto* p = reinterpret_cast<const uint8_t*>(trex.payload.data());
            const auto found = tracks->find(be32(p + 4));
            if (found == tracks->end())
                continue;
            found->second.description = be32(p + 8);
            found->second.duration = be32(p + 12);
            found->second.size = be32(p + 16);
            found->second.flags = be32(p + 20);
        }
    return "";
}

// A sample table (stbl) with the track's own tables in place of the
// fragmented file's (its descriptions kept first).
void replaceSampleTables(Box& stbl, const Track& t, bool wide)
{
    std::vector<Box> tables;
    for (Box& s : stbl.children)
        if (s.type == "stsd")
            tables.push_back(s);
    for (Box& s : sampleTables(t, wide))
        tables.push_back(std::move(s));
    for (Box& s : stbl.children) {
        static const char* const kReplaced[] = {"stsd", "stts", "ctts", "stss", "stsc", "stsz", "stz2", "stco", "co64"};
        if (std::none_of(std::begin(kReplaced), std::end(kReplaced), [&](const char* r) { return s.type == r; }))
            tables.push_back(s);
    }
    stbl.children = std::move(tables);
}

// The regular index: the source's, with the sample tables of every track
// and the durations they give, without the fragments' defaults. "" or why
// it cannot be made; *samples: the samples it describes.
std::string regularIndexOf(Box& source, std::map<uint32_t, Track>& tracks, std::string* index, int64_t* samples)
{
    Box* mvhd = source.child("mvhd");
    const uint32_t movieScale = mvhd ? timescaleOf(mvhd->payload) : 0;
    bool wide = false;
    for (const auto& [id, t] : tracks)
        for (const Chunk& c : t.chunks)
            wide = wide || c.offset > int64_t(std::numeric_limits<uint32_t>::max());
    uint64_t movieDuration = 0;
    std::vector<Box> children;
    for (Box& b : source.children) {
        if (b.type == "mvex")
            continue;
        if (b.type != "trak") {
            children.push_back(b);
            continue;
        }
        const Track& t = tracks[trackIdOf(*b.child("tkhd"))];
        *samples += int64_t(t.samples.size());
        const uint64_t media = uint64_t(t.mediaDuration());
        const uint64_t start = t.samples.empty() ? 0 : uint64_t(std::max<int64_t>(t.firstDts, 0));
        const uint64_t length = rescale(media, t.timescale, movieScale);
        const uint64_t delay = rescale(start, t.timescale, movieScale);
        movieDuration = std::max(movieDuration, delay + length);
        Box trak;
        trak.type = "trak";
        trak.holder = true;
        for (Box& c : b.children) {
            if (c.type == "tkhd") {
                setDuration(c.payload, 20, 28, delay + length);
                trak.children.push_back(c);
                if (!b.child("edts") && delay > 0)
                    trak.children.push_back(editsFrom(delay, length));
                continue;
            }
            if (c.type == "mdia") {
                if (Box* mdhd = c.child("mdhd"))
                    setDuration(mdhd->payload, 16, 24, media);
                Box* minf = c.child("minf");
                Box* stbl = minf ? minf->child("stbl") : nullptr;
                if (!stbl)
                    return "a track without its sample table";
                replaceSampleTables(*stbl, t, wide);
            }
            trak.children.push_back(c);
        }
        children.push_back(std::move(trak));
    }
    for (Box& b : children)
        if (b.type == "mvhd")
            setDuration(b.payload, 16, 24, movieDuration);
    Box moov;
    moov.type = "moov";
    moov.holder = true;
    moov.children = std::move(children);
    *index = moov.bytes();
    if (index->size() > size_t(std::numeric_limits<uint32_t>::max()))
        return "an index too large";
    return "";
}

// Writes the regular index after the kept part of the file and sets aside
// what it replaces; then the file and its folder are synced.
Mp4FinishResult writeFinish(const File& file, const std::string& path, int64_t fileSize,
                            const std::vector<TopBox>& top, const Layout& layout, const std::string& index,
                            Mp4FinishResult result)
{
    const int64_t keptEnd = layout.keptEnd;
    // Media data cut short declare the size they have.
    if (!top.empty() && isType(top.back().type, "mdat") && top.back().end() > fileSize) {
        const TopBox& m = top.back();
        std::string size;
        if (m.header == 16)
            put64(size, uint64_t(fileSize - m.pos));
        else
            put32(size, uint32_t(fileSize - m.pos));
        if (!file.write(m.header == 16 ? m.pos + 8 : m.pos, size.data(), size.size()))
            return failed(lastError(), "cannot write " + path);
    }
    // The new index after the media; once it is on the disk with the
    // file's new size, the headers it replaces are set aside.
    if (ftruncate(file.fd(), off_t(keptEnd)) != 0 || !file.write(keptEnd, index.data(), index.size()) ||
        fdatasync(file.fd()) != 0) {
        const int err = lastError();
        const std::string why = std::strerror(errno);
        if (ftruncate(file.fd(), off_t(keptEnd)) != 0) {
            // what was written of the index is cut off by the next finish
        }
        return failed(err, "cannot write the index of " + path + ": " + why);
    }
    std::vector<int64_t> setAside;
    for (size_t i : layout.fragments)
        if (isType(top[i].type, "moof"))
            setAside.push_back(top[i].pos);
    setAside.push_back(layout.sourcePos);  // last: until then the fragments play
    for (int64_t header : setAside)
        if (!file.write(header + 4, "free", 4))
            return failed(lastError(), "cannot write " + path);
    // The regular file is on the disk, and so is its name in its folder:
    // whatever says it is unfinished may go after this, a power cut too
    // finds it regular.
    if (fsync(file.fd()) != 0)
        return failed(lastError(), "cannot sync " + path + ": " + std::strerror(errno));
    if (!syncFolderOf(path))
        return failed(lastError(), "cannot sync the folder of " + path + ": " + std::strerror(errno));
    result.finished = true;
    return result;
}

}  // namespace

Mp4FinishResult finishMp4(const std::string& path)
{
    Mp4FinishResult result;
    const File file(path);
    struct stat st;
    if (file.fd() < 0 || fstat(file.fd(), &st) != 0)
        return failed(lastError(), "cannot open " + path + ": " + std::strerror(errno));
    const int64_t fileSize = int64_t(st.st_size);

    std::vector<TopBox> top;
    int64_t end = 0;
    if (!readTopLevel(file, fileSize, &top, &end))
        return failed(lastError(), "cannot read " + path);
    // A last box left incomplete is cut off; the media data's part written
    // is kept.
    result.cut = end < fileSize || (!top.empty() && top.back().end() > fileSize);

    Layout layout = layoutOf(file, fileSize, top);
    if (layout.sourcePos < 0) {
        if (layout.regularIndex)
            return result;  // a regular file already
        return failed(AVERROR_INVALIDDATA, path + " holds no index of fragments");
    }
    std::map<uint32_t, Track> tracks;
    std::string why = tracksOf(layout.source, &tracks);
    if (!why.empty())
        return failed(AVERROR_INVALIDDATA, path + ": " + why);

    // Every fragment's samples, where they lie.
    std::vector<uint8_t> bytes;
    for (size_t i : layout.fragments) {
        const TopBox& b = top[i];
        if (!payloadOf(file, b, &bytes))
            return failed(AVERROR_INVALIDDATA, path + ": a fragment's header too large");
        if (!addFragment(bytes.data(), bytes.size(), b.pos, layout.keptEnd, tracks, &result.cut))
            return failed(AVERROR_INVALIDDATA, path + ": a broken fragment header at " + std::to_string(b.pos));
    }

    std::string index;
    why = regularIndexOf(layout.source, tracks, &index, &result.samples);
    if (!why.empty())
        return failed(AVERROR_INVALIDDATA, path + ": " + why);
    return writeFinish(file, path, fileSize, top, layout, index, result);
}

}  // namespace mediacore
