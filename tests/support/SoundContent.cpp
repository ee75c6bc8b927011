#include "SoundContent.h"

#include "ChildProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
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

// The mean square (against full scale squared) of the part of
// samples[begin, begin + n) at hz, through a Hann window.
double hannPowerAt(const std::vector<int16_t>& samples, size_t begin, size_t n, int hz)
{
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / HeardSound::kRate);
    double a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        const double next = w * samples[begin + i] + c * a - b;
        b = a;
        a = next;
    }
    // A sine of amplitude A gives |X| = A * n / 4 through the window.
    return (a * a + b * b - c * a * b) * 8.0 / (double(n) * n) / (32768.0 * 32768.0);
}

double toDb(double power) { return power > 1e-12 ? 10.0 * std::log10(power) : -120.0; }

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
    double at = 0;
    for (size_t w = 0; w + kWindow <= samples.size(); w += kWindow)
        at += pitchEnergy(samples.data() + w, kWindow, kRate, hz);
    return at / total;
}

double pitchEnergy(const int16_t* samples, size_t count, int rate, double hz)
{
    if (!samples || count == 0 || rate <= 0)
        return 0;
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double a = 0, b = 0;
    for (size_t i = 0; i < count; ++i) {
        const double next = samples[i] + c * a - b;
        b = a;
        a = next;
    }
    return (a * a + b * b - c * a * b) * 2.0 / double(count);
}

double blockShareAt(const int16_t* samples, size_t count, int rate, double hz)
{
    double total = 0;
    for (size_t i = 0; i < count; ++i)
        total += double(samples[i]) * samples[i];
    return total > 0 ? pitchEnergy(samples, count, rate, hz) / total : 0;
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
    command += "-i " + quoted(input) + " -vn ";
    // A file is read by its timeline. A live stream's sound is counted by
    // its own samples from the first heard: the timeline begins with the
    // stream's first packet of any kind, and a server that relays the
    // pictures seconds behind the sound (a busy publisher's encoder) would
    // else take the seconds before the sound's first packet as heard.
    if (stream)
        command += "-af asetpts=N/SR/TB,atrim=start=" + std::to_string(skip) + ":duration=" + std::to_string(seconds);
    else
        command += "-ss " + std::to_string(skip) + " -t " + std::to_string(seconds);
    command += " -ac 1 -ar " + std::to_string(HeardSound::kRate) + " -f s16le - 2>/dev/null";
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
                                          quoted(file) + " 2>/dev/null | sed -n '1s/^/first=/p;2s/^/second=/p;$s/^/last=/p';"
                                          " ffprobe -v error -show_entries format=duration -of default=nw=1 " +
                                          quoted(file) + " 2>/dev/null");
    SilenceReport report;
    struct Stretch {
        double start, seconds;
    };
    std::vector<Stretch> stretches;
    double openStart = -1;
    double first = -1, second = -1, last = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto valueAfter = [&line](const char* key) {
            const size_t at = line.find(key);
            return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + std::strlen(key));
        };
        const size_t comma = line.find(',');
        const double afterComma = comma == std::string::npos ? 0 : std::atof(line.c_str() + comma + 1);
        if (line.find("silence_start:") != std::string::npos) {
            openStart = valueAfter("silence_start:");
        } else if (line.find("silence_duration:") != std::string::npos) {
            const double d = valueAfter("silence_duration:");
            stretches.push_back({valueAfter("silence_end:") - d, d});
            openStart = -1;
        } else if (line.rfind("first=", 0) == 0) {
            first = std::atof(line.c_str() + 6);
        } else if (line.rfind("second=", 0) == 0) {
            second = std::atof(line.c_str() + 7);
        } else if (line.rfind("last=", 0) == 0) {
            last = std::atof(line.c_str() + 5) + afterComma;
        } else if (line.rfind("duration=", 0) == 0) {
            report.fileSeconds = std::atof(line.c_str() + 9);
        }
    }
    if (first >= 0 && last > first) {
        report.start = first;
        report.seconds = last - first;
    }
    const double end = report.start + report.seconds;
    if (openStart >= 0 && end > openStart)
        stretches.push_back({openStart, end - openStart});  // silent to the end
    const double firstLength = second > first ? second - first : 0;
    for (const Stretch& stretch : stretches) {
        // The encoder's first frame sounds what it was primed with before
        // the first sample (an AAC encoder's delay, which the muxer does not
        // note): quiet there, up to that frame's end, lies before the sound.
        if (first >= 0 && std::abs(stretch.start - first) < 0.001 &&
            stretch.start + stretch.seconds <= first + firstLength + 0.001)
            continue;
        report.silent += stretch.seconds;
        if (stretch.seconds > report.longest) {
            report.longest = stretch.seconds;
            report.longestAt = stretch.start;
        }
        ++report.stretches;
    }
    return report;
}

std::vector<double> levelsAt(const HeardSound& heard, int hz)
{
    constexpr size_t kQuarter = HeardSound::kRate / 4;
    std::vector<double> levels;
    for (size_t w = 0; w + kQuarter <= heard.samples.size(); w += kQuarter)
        levels.push_back(toDb(hannPowerAt(heard.samples, w, kQuarter, hz)));
    return levels;
}

double heardShare(const HeardSound& heard, int hz, double minDb)
{
    const std::vector<double> levels = levelsAt(heard, hz);
    if (levels.empty())
        return 0;
    return double(std::count_if(levels.begin(), levels.end(), [minDb](double l) { return l >= minDb; })) /
           double(levels.size());
}

Silences silencesIn(const std::string& input, double seconds, double skip, double thresholdDb, double minSeconds)
{
    // The samples counted on standard output, silencedetect's findings on
    // standard error: both on the one stream, the count last.
    std::ostringstream command;
    command << "( ffmpeg -nostdin -hide_banner -nostats -v info ";
    if (input.find("://") != std::string::npos)
        command << "-rw_timeout 8000000 ";
    command << "-t " << skip + seconds << " -i " << quoted(input)
            << " -vn -af 'asetpts=PTS-STARTPTS,atrim=start=" << skip
            << ",asetpts=PTS-STARTPTS,silencedetect=n=" << thresholdDb << "dB:d=" << minSeconds
            << "' -ac 1 -ar " << HeardSound::kRate << " -f s16le - | wc -c ) 2>&1";
    std::istringstream lines(commandOutput(command.str()));
    Silences found;
    std::string line;
    double start = -1;
    auto close = [&found](double from, double to) {
        const double length = std::max(0.0, to - std::max(0.0, from));
        found.silentSeconds += length;
        if (length > found.longest) {
            found.longest = length;
            found.longestAt = std::max(0.0, from);
        }
        ++found.count;
    };
    double last = 0;
    while (std::getline(lines, line)) {
        size_t at;
        if ((at = line.find("silence_start: ")) != std::string::npos) {
            start = std::atof(line.c_str() + at + 15);
        } else if ((at = line.find("silence_end: ")) != std::string::npos) {
            close(start, std::atof(line.c_str() + at + 13));
            start = -1;
        } else if (!line.empty() && line.find_first_not_of("0123456789 ") == std::string::npos) {
            last = std::atof(line.c_str());
        }
    }
    found.readSeconds = last / 2.0 / HeardSound::kRate;
    if (start >= 0 && found.readSeconds > start)
        close(start, found.readSeconds);
    return found;
}

bool PulseProbe::on(double t) const
{
    const double inPeriod = t - period * std::floor(t / period);
    for (double s : starts)
        if (inPeriod >= s && inPeriod < s + burst)
            return true;
    return false;
}

std::string PulseProbe::expression() const
{
    std::ostringstream e;
    e << amplitude << "*sin(2*PI*" << hz << "*t)*(0";
    for (double s : starts)
        e << "+between(mod(t\\," << period << ")\\," << s << "\\," << s + burst << ")";
    e << ")";
    return e.str();
}

std::vector<ProbeCopy> probeCopies(const HeardSound& heard, const PulseProbe& probe, double minStrength)
{
    // The probe's pitch 10 ms by 10 ms, through 20 ms windows.
    constexpr size_t kHop = HeardSound::kRate / 100;
    constexpr double kHopSeconds = 0.01;
    const size_t window = 2 * kHop;
    std::vector<double> power;
    for (size_t w = 0; w + window <= heard.samples.size(); w += kHop)
        power.push_back(hannPowerAt(heard.samples, w, window, probe.hz));
    const size_t hops = power.size();
    const size_t perPeriod = size_t(std::lround(probe.period / kHopSeconds));
    if (hops < perPeriod || perPeriod == 0)
        return {};
    std::vector<double> envelope(hops);
    double mean = 0;
    for (size_t i = 0; i < hops; ++i)
        mean += envelope[i] = std::sqrt(power[i]);
    mean /= double(hops);
    std::vector<char> pattern(perPeriod);
    for (size_t k = 0; k < perPeriod; ++k)
        pattern[k] = probe.on((double(k) + 1.0) * kHopSeconds);  // the window's middle
    std::vector<double> corr(perPeriod, 0.0);
    for (size_t lag = 0; lag < perPeriod; ++lag)
        for (size_t i = 0; i < hops; ++i)
            if (pattern[(i + perPeriod - lag % perPeriod) % perPeriod])
                corr[lag] += envelope[i] - mean;
    std::vector<ProbeCopy> copies;
    std::vector<char> taken(perPeriod, 0);
    const double strongest = *std::max_element(corr.begin(), corr.end());
    if (strongest <= 0)
        return {};
    const int apart = int(std::lround(1.5 * probe.burst / kHopSeconds));  // one copy's own peak
    for (;;) {
        size_t best = perPeriod;
        for (size_t lag = 0; lag < perPeriod; ++lag)
            if (!taken[lag] && (best == perPeriod || corr[lag] > corr[best]))
                best = lag;
        if (best == perPeriod || corr[best] < minStrength * strongest)
            break;
        for (int d = -apart; d <= apart; ++d)
            taken[(best + perPeriod + d) % perPeriod] = 1;
        ProbeCopy copy;
        copy.phase = double(best) * kHopSeconds;
        copy.strength = corr[best] / strongest;
        double on = 0;
        int count = 0;
        for (size_t i = 0; i < hops; ++i)
            if (pattern[(i + perPeriod - best) % perPeriod]) {
                on += power[i];
                ++count;
            }
        copy.levelDb = toDb(count ? on / count : 0);
        copies.push_back(copy);
    }
    // A pitch that is not there correlates with its own noise.
    if (!copies.empty() && copies.front().levelDb < -70)
        return {};
    return copies;
}

double phaseShift(const PulseProbe& probe, double a, double b)
{
    double d = std::fmod(b - a, probe.period);
    if (d <= -probe.period / 2)
        d += probe.period;
    if (d > probe.period / 2)
        d -= probe.period;
    return d;
}

}  // namespace testsupport
