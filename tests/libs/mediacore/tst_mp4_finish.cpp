// A fragmented MP4, as a recording writes it, is finished as a regular one
// where it lies: no fragment is left, one index with the whole sample tables
// closes the file, and every packet reads as before (its bytes, its time);
// finishing again, after a kill in the middle of it or a cut in the media,
// completes it; offsets past 4 GiB take 64-bit tables.
#include "libs/mediacore/Mp4Finish.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using mediacore::finishMp4;
using mediacore::Mp4FinishResult;
using testsupport::commandOutput;

namespace {

struct Box {
    std::string type;
    int64_t pos = 0;
    int64_t size = 0;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint64_t be(const std::string& bytes, size_t at, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// The file's top-level boxes, read by their headers.
std::vector<Box> topBoxes(const std::string& path)
{
    std::vector<Box> boxes;
    std::ifstream in(path, std::ios::binary);
    for (int64_t pos = 0;;) {
        std::string head(16, '\0');
        in.clear();
        in.seekg(pos);
        if (!in.read(&head[0], 16) && in.gcount() < 8)
            break;
        int64_t size = int64_t(be(head, 0, 4));
        if (size == 1)
            size = int64_t(be(head, 8, 8));
        if (size < 8)
            break;
        boxes.push_back({head.substr(4, 4), pos, size});
        pos += size;
    }
    return boxes;
}

std::string typesOf(const std::vector<Box>& boxes)
{
    std::string out;
    for (const Box& b : boxes)
        out += b.type + " ";
    return out;
}

int64_t sizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

ino_t inodeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every packet of every stream as a reader sees it, one a line: its
// stream, decoding and presentation time, size and a hash of its bytes. (Its
// duration is left out: a reader takes a fragment's first one from the
// codec, a regular file's from the index, where a track's start is padded.)
std::vector<std::string> packetsOf(const std::string& path)
{
    const std::string text = commandOutput("ffmpeg -v error -i '" + path + "' -map 0 -c copy -f framemd5 - 2>&1");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash
        size_t field = 0;
        for (int i = 0; i < 3 && field != std::string::npos; ++i)
            field = line.find(',', field + 1);
        const size_t next = field == std::string::npos ? field : line.find(',', field + 1);
        if (next != std::string::npos)
            line.erase(field, next - field);
        lines.push_back(line);
    }
    return lines;
}

// Decoding the whole file meets no error; the count of pictures decoded.
int picturesDecoded(const std::string& path, std::string* errors)
{
    *errors = commandOutput("ffmpeg -v error -xerror -i '" + path + "' -map 0 -f null - 2>&1");
    const std::string count = commandOutput(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + path +
        "'");
    return std::atoi(count.c_str());
}

// Each stream's codec, start and duration as a reader gives them.
std::string timesOf(const std::string& path)
{
    return commandOutput("ffprobe -v error -show_entries stream=codec_name,start_time,duration -of csv=p=0 '" + path +
                         "'");
}

void copyFile(const std::string& from, const std::string& to, int64_t length = -1)
{
    std::string bytes = readAll(from);
    if (length >= 0)
        bytes.resize(size_t(length));
    std::ofstream(to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void setType(const std::string& path, int64_t pos, const char* type)
{
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(4, pwrite(fd, type, 4, off_t(pos + 4)));
    close(fd);
}

struct Source {
    const char* name;
    std::string options;  // of the ffmpeg command that writes the fragments
};

// Writes a fragmented file as a recording does (fragments at key frames and
// at most a second long, the first index empty).
std::string fragmented(const testsupport::TempDir& dir, const Source& s)
{
    const std::string path = dir.file(std::string(s.name) + ".mp4");
    commandOutput("ffmpeg -v error -y " + s.options +
                  " -movflags frag_keyframe+empty_moov+default_base_moof -frag_duration 1000000 '" + path + "' 2>&1");
    return path;
}

const Source kPictureAndSound{
    "pictureAndSound",
    "-f lavfi -i testsrc=size=320x180:rate=15 -f lavfi -itsoffset 0.3 -i sine=f=440:sample_rate=48000 -t 4.5 "
    "-c:v libx264 -tune zerolatency -g 23 -c:a aac -ac 1"};

}  // namespace

TEST(Mp4Finish, AFragmentedFileBecomesRegularWhereItLiesAndReadsAsBefore)
{
    testsupport::TempDir dir;
    for (const Source& s :
         {kPictureAndSound,
          Source{"pictureAlone", "-f lavfi -i testsrc=size=320x180:rate=25 -t 3.3 -c:v libx264 -g 30"},  // B-frames
          Source{"soundAlone", "-f lavfi -i sine=f=440:sample_rate=48000 -t 2.5 -c:a aac"}}) {
        SCOPED_TRACE(s.name);
        const std::string file = fragmented(dir, s);
        ASSERT_NE(std::string::npos, typesOf(topBoxes(file)).find("moof")) << "not written in fragments";
        const std::vector<std::string> packets = packetsOf(file);
        const std::string times = timesOf(file);
        ASSERT_GT(packets.size(), 30u);
        const ino_t inode = inodeOf(file);
        std::string fragmentedErrors;
        const int pictures = picturesDecoded(file, &fragmentedErrors);

        const Mp4FinishResult r = finishMp4(file);
        ASSERT_EQ(0, r.error) << r.text;
        EXPECT_TRUE(r.finished);
        EXPECT_FALSE(r.cut);
        EXPECT_EQ(int64_t(packets.size()), r.samples);

        // One index, at the end, with the whole sample tables; no fragment.
        const std::vector<Box> boxes = topBoxes(file);
        const std::string types = typesOf(boxes);
        EXPECT_EQ(std::string::npos, types.find("moof")) << types;
        EXPECT_EQ(std::string::npos, types.find("mfra")) << types;
        EXPECT_EQ(types.find("moov"), types.rfind("moov")) << types;
        ASSERT_EQ("moov", boxes.back().type) << types;
        EXPECT_EQ(sizeOf(file), boxes.back().pos + boxes.back().size);
        const std::string bytes = readAll(file), index = bytes.substr(size_t(boxes.back().pos));
        for (const char* table : {"stts", "stsc", "stsz", "stco"})
            EXPECT_NE(std::string::npos, index.find(table)) << table;
        EXPECT_EQ(std::string::npos, index.find("mvex"));
        EXPECT_EQ(s.name != std::string("soundAlone"), index.find("stss") != std::string::npos);
        EXPECT_EQ(inode, inodeOf(file)) << "written anew";

        // Every packet as before, with its time; every picture decodes.
        EXPECT_EQ(packets, packetsOf(file));
        EXPECT_EQ(times, timesOf(file));
        std::string errors;
        EXPECT_EQ(pictures, picturesDecoded(file, &errors));
        EXPECT_EQ("", errors);
    }
}

TEST(Mp4Finish, FinishingAgainCompletesAFinishKilledAtAnyStep)
{
    testsupport::TempDir dir;
    const std::string file = fragmented(dir, kPictureAndSound);
    const std::string original = dir.file("original.mp4");
    copyFile(file, original);
    ASSERT_EQ(0, finishMp4(file).error);
    const std::string finished = readAll(file);
    const std::vector<Box> boxes = topBoxes(file);

    struct Kill {
        const char* when;
        std::function<void(const std::string&)> make;  // the file as the kill left it
    };
    const std::vector<Kill> kills = {
        {"after it was finished, before its marker went", [&](const std::string& f) { copyFile(file, f); }},
        {"while the index was written",
         [&](const std::string& f) {
             copyFile(original, f);
             std::ofstream(f, std::ios::binary | std::ios::app).write(finished.data() + boxes.back().pos, 300);
         }},
        {"while the fragments' headers were set aside",
         [&](const std::string& f) {
             copyFile(original, f);
             std::ofstream(f, std::ios::binary | std::ios::app)
                 .write(finished.data() + boxes.back().pos, std::streamsize(boxes.back().size));
             int n = 0;
             for (const Box& b : topBoxes(original))
                 if (b.type == "moof" && ++n % 2)
                     setType(f, b.pos, "free");
         }},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.when);
        const std::string copy = dir.file("killed.mp4");
        k.make(copy);
        const Mp4FinishResult r = finishMp4(copy);
        ASSERT_EQ(0, r.error) << r.text;
        EXPECT_TRUE(readAll(copy) == finished) << "not finished as a clean stop finishes it";
    }
}

TEST(Mp4Finish, AFileCutInItsMediaKeepsWhatWasWritten)
{
    testsupport::TempDir dir;
    const std::string file = fragmented(dir, kPictureAndSound);
    const std::vector<std::string> packets = packetsOf(file);
    std::vector<Box> boxes = topBoxes(file);
    int64_t lastMedia = -1, lastHeader = -1;
    for (const Box& b : boxes) {
        if (b.type == "mdat")
            lastMedia = b.pos + b.size;
        if (b.type == "moof")
            lastHeader = b.pos;
    }
    ASSERT_GT(lastHeader, 0);
    // Cut in the last fragment's media, and in its header.
    for (int64_t cut : {lastMedia - 3000, lastHeader + 50}) {
        SCOPED_TRACE(cut);
        const std::string part = dir.file("part.mp4");
        copyFile(file, part, cut);
        const Mp4FinishResult r = finishMp4(part);
        ASSERT_EQ(0, r.error) << r.text;
        EXPECT_TRUE(r.cut);
        const std::string types = typesOf(topBoxes(part));
        EXPECT_EQ(std::string::npos, types.find("moof")) << types;
        const std::vector<std::string> kept = packetsOf(part);
        ASSERT_GT(kept.size(), packets.size() / 2);
        EXPECT_LT(kept.size(), packets.size());
        // Each stream's packets are the first ones of the whole file's.
        for (const std::string& line : kept)
            EXPECT_NE(packets.end(), std::find(packets.begin(), packets.end(), line)) << line;
        std::string errors;
        EXPECT_GT(picturesDecoded(part, &errors), 30);
        EXPECT_EQ("", errors);
    }
}

TEST(Mp4Finish, MediaPastFourGigabytesAreIndexedWithWideOffsets)
{
    testsupport::TempDir dir;
    const std::string file = fragmented(dir, kPictureAndSound);
    const std::vector<std::string> packets = packetsOf(file);
    const std::string bytes = readAll(file);
    std::vector<Box> boxes = topBoxes(file);
    ASSERT_GE(boxes.size(), 3u);
    ASSERT_EQ("moov", boxes[1].type);
    // The fragments (whose offsets count from their own header) after a
    // hole of 4.5 GiB, which takes no room on the disk.
    const int64_t indexEnd = boxes[1].pos + boxes[1].size, hole = int64_t(9) << 29;
    const std::string big = dir.file("big.mp4");
    {
        std::string head = bytes.substr(0, size_t(indexEnd));
        for (int shift : {24, 16, 8, 0})
            head += char(shift == 0 ? 1 : 0);
        head += "free";
        for (int shift = 56; shift >= 0; shift -= 8)
            head += char(uint64_t(hole) >> shift);
        std::ofstream out(big, std::ios::binary);
        out.write(head.data(), std::streamsize(head.size()));
    }
    const int fd = open(big.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string fragments = bytes.substr(size_t(indexEnd));
    ASSERT_EQ(ssize_t(fragments.size()), pwrite(fd, fragments.data(), fragments.size(), off_t(indexEnd + hole)));
    close(fd);

    const Mp4FinishResult r = finishMp4(big);
    ASSERT_EQ(0, r.error) << r.text;
    const std::vector<Box> finished = topBoxes(big);
    ASSERT_EQ("moov", finished.back().type);
    std::ifstream in(big, std::ios::binary);
    std::string index(size_t(finished.back().size), '\0');
    in.seekg(finished.back().pos);
    ASSERT_TRUE(in.read(&index[0], std::streamsize(index.size())));
    EXPECT_NE(std::string::npos, index.find("co64"));
    EXPECT_EQ(std::string::npos, index.find("stco"));
    EXPECT_EQ(packets, packetsOf(big));
}

TEST(Mp4Finish, ABrokenFileIsLeftAsItIsWithAReason)
{
    testsupport::TempDir dir;
    const std::string good = fragmented(dir, kPictureAndSound);
    const std::string bytes = readAll(good);
    struct Case {
        const char* what;
        std::string content;  // of the file ("" for none at all)
    };
    std::string absurdRun = bytes;
    const size_t run = absurdRun.find("trun", absurdRun.size() / 2);
    ASSERT_NE(std::string::npos, run);
    absurdRun.replace(run + 8, 4, "\xff\xff\xff\xff");  // its sample count
    std::string noIndex = bytes;
    noIndex.replace(noIndex.find("moov"), 4, "skip");
    const std::vector<Case> cases = {
        {"no file", ""},
        {"not an MP4", std::string(100000, 'x')},
        {"a fragment that claims four billion samples", absurdRun},
        {"fragments without their index", noIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("broken.mp4");
        std::remove(path.c_str());
        if (!c.content.empty())
            std::ofstream(path, std::ios::binary).write(c.content.data(), std::streamsize(c.content.size()));
        const Mp4FinishResult r = finishMp4(path);
        EXPECT_LT(r.error, 0);
        EXPECT_FALSE(r.text.empty());
        EXPECT_FALSE(r.finished);
        if (!c.content.empty()) {
            EXPECT_TRUE(readAll(path) == c.content) << "changed";
        }
    }
}
