#pragma once
// A fragmented MP4 made regular where it lies.
//
// A recording is written as fragments (each a header, "moof", then its
// media, "mdat"), so that a file cut at any point plays up to there. Editors
// that know only a regular MP4 want one index ("moov") with the whole sample
// tables. Finishing writes that index after the media and turns the
// fragments' headers and the fragmented file's own index into "free" boxes:
// the media stay where they are, so finishing an hour's file reads and
// writes a few megabytes, not gigabytes.
//
// The steps are ordered so that a file cut or killed at any point of them
// still plays, and finishing again completes it: the new index is written
// (and synced, with the file's size) before anything it replaces is set
// aside, and a header set aside keeps its bytes, so it is found again. A
// finish that returns without an error has synced the file and its folder:
// a power cut after it finds the file regular. Finishing also mends a file
// cut while it was written: a last box left incomplete is cut off (the media
// data excepted, whose part written plays) and what lies beyond the end is
// left out of the index.
#include <cstdint>
#include <string>

namespace mediacore {

struct Mp4FinishResult {
    int error = 0;          // 0, or an AVERROR
    std::string text;       // why it failed ("" when it did not)
    bool cut = false;       // the file ended in an incomplete part, now cut off or left out
    bool finished = false;  // the file is a regular MP4 now (false: it was one, or has nothing to index)
    int64_t samples = 0;    // samples the index describes
};

// Makes the fragmented MP4 at path a regular one, in place.
Mp4FinishResult finishMp4(const std::string& path);

}  // namespace mediacore
