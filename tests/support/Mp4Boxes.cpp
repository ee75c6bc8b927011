#include "Mp4Boxes.h"

#include <cstdint>
#include <fstream>
#include <sys/stat.h>

namespace testsupport {

std::vector<std::string> mp4Boxes(const std::string& path)
{
    std::vector<std::string> types;
    struct stat st;
    std::ifstream in(path, std::ios::binary);
    const int64_t size = stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
    for (int64_t pos = 0; size - pos >= 8;) {
        unsigned char head[16];
        if (!in.seekg(pos) || !in.read(reinterpret_cast<char*>(head), 8))
            break;
        int64_t box = int64_t(head[0]) << 24 | int64_t(head[1]) << 16 | int64_t(head[2]) << 8 | head[3];
        if (box == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8))
                break;
            box = 0;
            for (int i = 8; i < 16; ++i)
                box = box << 8 | head[i];
        } else if (box == 0) {
            box = size - pos;
        }
        if (box < 8 || box > size - pos) {
            types.push_back("(incomplete)");
            break;
        }
        types.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
        pos += box;
    }
    if (types.empty())
        types.push_back("(none)");
    return types;
}

bool endsWithMp4Index(const std::string& path)
{
    return mp4Boxes(path).back() == "moov";
}

}  // namespace testsupport
