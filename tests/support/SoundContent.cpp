#include "SoundContent.h"

#include "ChildProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace testsupport {

namespace {

std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

double energyOf(const std::vector<int16_t>& s)
{
    double e = 0;
    for (int16_t v : s)
        e += double(v) * v;
    return e;
}

}  // namespace

double HeardSound::levelDb() const
{
    const double e = energyOf(samples);
    if (samples.empty() || e <= 0)
        return -120.0;
    return 10.0 * std::log10(e / double(samples.size()) / (32768.0 * 32768.0));
}

double HeardSound::shareAt(int hz) const
{
    // Goertzel over 50 ms windows: bins 20 Hz wide.
    constexpr size_t kWindow = kRate / 20;
    const double total = energyOf(samples);
    if (total <= 0)
        return 0;
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double at = 0;
    for (size_t w = 0; w + kWindow <= samples.size(); w += kWindow) {
        double a = 0, b = 0;
        for (size_t i = w; i < w + kWindow; ++i) {
            const double next = samples[i] + c * a - b;
            b = a;
            a = next;
        }
        at += (a * a + b * b - c * a * b) * 2.0 / kWindow;
    }
    return at / total;
}

double HeardSound::levelAtDb(int hz) const
{
    const double share = shareAt(hz);
    return share > 0 ? levelDb() + 10.0 * std::log10(share) : -120.0;
}

HeardSound listenTo(const std::string& input, double seconds, double skip)
{
    const bool stream = input.find("://") != std::string::npos;
    std::string command = "ffmpeg -nostdin -v error ";
    if (stream)
        command += "-rw_timeout 8000000 ";
    command += "-i " + quoted(input) + " -vn -ss " + std::to_string(skip) + " -t " + std::to_string(seconds) +
               " -ac 1 -ar " + std::to_string(HeardSound::kRate) + " -f s16le - 2>/dev/null";
    const std::string raw = commandOutput(command);
    HeardSound heard;
    heard.samples.resize(raw.size() / 2);
    std::memcpy(heard.samples.data(), raw.data(), heard.samples.size() * 2);
    return heard;
}

SilenceReport silenceIn(const std::string& file, double thresholdDb, double minSeconds)
{
    const std::string out = commandOutput("ffmpeg -nostdin -hide_banner -nostats -i " + quoted(file) +
                                          " -vn -af silencedetect=n=" + std::to_string(thresholdDb) +
                                          "dB:d=" + std::to_string(minSeconds) +
                                          " -f null - 2>&1; ffprobe -v error -select_streams a:0"
                                          " -show_entries packet=pts_time,duration_time -of csv=p=0 " +
                                          quoted(file) + " 2>/dev/null | sed -n '1s/^/first=/p;$s/^/last=/p';"
                                          " ffprobe -v error -show_entries format=duration -of default=nw=1 " +
                                          quoted(file) + " 2>/dev/null");
    SilenceReport report;
    double openStart = -1;
    double first = -1, last = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto valueAfter = [&line](const char* key) {
            const size_t at = line.find(key);
            return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + std::strlen(key));
        };
        if (line.find("silence_start:") != std::string::npos) {
            openStart = valueAfter("silence_start:");
        } else if (line.find("silence_duration:") != std::string::npos) {
            const double d = valueAfter("silence_duration:");
            report.silent += d;
            if (d > report.longest)
                report.longestAt = valueAfter("silence_end:") - d;
            report.longest = std::max(report.longest, d);
            ++report.stretches;
            openStart = -1;
        } else if (line.rfind("first=", 0) == 0) {
            first = std::atof(line.c_str() + 6);
        } else if (line.rfind("last=", 0) == 0) {
            const size_t comma = line.find(',');
            last = std::atof(line.c_str() + 5) + (comma == std::string::npos ? 0 : std::atof(line.c_str() + comma + 1));
        } else if (line.rfind("duration=", 0) == 0) {
            report.fileSeconds = std::atof(line.c_str() + 9);
        }
    }
    if (first >= 0 && last > first) {
        report.start = first;
        report.seconds = last - first;
    }
    const double end = report.start + report.seconds;
    if (openStart >= 0 && end > openStart) {
        // Silent to the end.
        report.silent += end - openStart;
        if (end - openStart > report.longest)
            report.longestAt = openStart;
        report.longest = std::max(report.longest, end - openStart);
        ++report.stretches;
    }
    return report;
}

}  // namespace testsupport
