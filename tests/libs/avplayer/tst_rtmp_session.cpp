// The RTMP connection's FLV tags, as the FLV demuxer reads them.
#include "libs/avplayer/RtmpSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using avplayer::RtmpSession;

namespace {

using Bytes = std::vector<uint8_t>;

// One FLV tag: header, body, then the tag's size.
Bytes tag(uint8_t type, uint32_t time, const Bytes& body)
{
    const uint32_t size = uint32_t(body.size());
    Bytes out = {type,
                 uint8_t(size >> 16),
                 uint8_t(size >> 8),
                 uint8_t(size),
                 uint8_t(time >> 16),
                 uint8_t(time >> 8),
                 uint8_t(time),
                 uint8_t(time >> 24),
                 0,
                 0,
                 0};
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t total = size + 11;
    out.insert(out.end(), {uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total)});
    return out;
}

Bytes tagsOf(int type, uint32_t time, const Bytes& body)
{
    Bytes out;
    RtmpSession::appendFlvTags(type, time, body.data(), body.size(), &out);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(RtmpSession, MessagesBecomeFlvTags)
{
    const Bytes body = {0x17, 0, 0, 0, 0, 1, 2, 3};
    struct Case {
        const char* what;
        int type;
        uint32_t time;
        Bytes expected;
    };
    const Case cases[] = {
        {"video", 9, 40, tag(9, 40, body)},
        {"audio", 8, 0x1234567, tag(8, 0x1234567, body)},
        {"a time past 24 bits keeps its high byte", 9, 0x9abcdef0, tag(9, 0x9abcdef0, body)},
        {"script data", 18, 0, tag(18, 0, body)},
        {"not media", 20, 40, Bytes()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagsOf(c.type, c.time, body), c.expected) << c.what;
}

TEST(RtmpSession, AnAggregateMessagesTagsTakeItsTime)
{
    // Two tags 40 ms apart stamped from 1000 ms, one of a kind the demuxer
    // does not read, and a tag cut short at the end.
    const Bytes a = {1, 2, 3}, b = {4, 5};
    Bytes cut = tag(9, 1080, {6, 7, 8, 9});
    cut.resize(cut.size() - 6);
    const Bytes aggregate = join({tag(9, 1000, a), tag(0x20, 1020, a), tag(8, 1040, b), cut});
    EXPECT_EQ(tagsOf(0x16, 5000, aggregate), join({tag(9, 5000, a), tag(8, 5040, b)}));
}
