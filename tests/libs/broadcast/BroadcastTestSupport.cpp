#include "tests/libs/broadcast/BroadcastTestSupport.h"

#include "libs/broadcast/BroadcastEngine.h"
#include "libs/broadcast/ISourceProperty.h"

#include "Mp4Boxes.h"
#include "QtWait.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace broadcasttest {

Engine::Engine(Broadcast::ESourceType visual, const char* visualName, const std::vector<const char*>& audio)
{
    engine = IBroadcastEngine::create(&observer);
    engine->Initialize();
    engine->Start();
    auto scenes = engine->GetScenes();
    if (!scenes->HasScene(kScene))
        scenes->AddScene(kScene);
    scenes->SelectScene(kScene);
    engine->SetVideoOutput(1920, 1080, 2048);
    for (const char* name : audio) {
        const std::string n = name;
        const Broadcast::ESourceType type = n == kMic       ? Broadcast::kSourceAudioInput
                                            : n == kSpeaker ? Broadcast::kSourceAudioOutput
                                                            : Broadcast::kSourceMulAudioInput;
        engine->AddSource(type, name, kScene);
    }
    if (visualName) {
        engine->AddSource(visual, visualName, kScene);
        engine->SetSourceOrder(visualName, 10);
    }
}

Engine::~Engine()
{
    engine->Stop();
    IBroadcastEngine::release(engine);
}

SmallEngine::SmallEngine() : Engine(Broadcast::kSourceCamera, "摄像头", {Engine::kRemote})
{
    engine->SetVideoOutput(640, 360, 800);
}

bool Engine::waitFor(const std::string& event, int count, int maxMs)
{
    return testsupport::waitUntil([&] { return observer.log.count(event) >= count; }, maxMs);
}

std::string Engine::record(const std::string& folder, int ms, const char* format)
{
    engine->SetRecordPath(folder.c_str());
    engine->SetRecordFormat(format);
    if (!engine->StartRecording() || !waitFor("recording", ++recordings))
        return "";
    const std::string file = engine->GetRecordPath();
    QThread::msleep(static_cast<unsigned long>(ms));
    engine->StopRecording();
    return waitFor("stopRecord:0", recordings) ? file : "";
}

std::vector<double> pitchLevels(const std::vector<int16_t>& samples, int hz)
{
    constexpr int kWindow = 240, kHop = 48;
    std::vector<double> window(kWindow);
    for (int i = 0; i < kWindow; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
    const double c = 2 * std::cos(2 * M_PI * hz / kRate);
    std::vector<double> levels;
    for (size_t w = 0; w + kWindow <= samples.size(); w += kHop) {
        double a = 0, b = 0;
        for (int i = 0; i < kWindow; ++i) {
            const double next = window[size_t(i)] * samples[w + size_t(i)] / 32768.0 + c * a - b;
            b = a;
            a = next;
        }
        const double power = std::max(a * a + b * b - c * a * b, 1e-20);
        levels.push_back(10 * std::log10(power * 16 / (kWindow * kWindow)));  // a full-scale sine: about 0 dB
    }
    return levels;
}

uint32_t RgbPicture::at(int x, int y) const
{
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    if (x < 0 || y < 0 || x >= width || y >= height || i + 2 >= rgb.size())
        return 0;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
}

int RgbPicture::distance(int x, int y, uint32_t colour) const
{
    const uint32_t c = at(x, y);
    int d = 0;
    for (int shift : {16, 8, 0})
        d = std::max(d, std::abs(int((c >> shift) & 0xff) - int((colour >> shift) & 0xff)));
    return d;
}

RgbPicture pictureOf(const std::string& input, int width, int height, bool last, int tailSeconds)
{
    // The last frame is the last one decoded: a recording's pictures may end
    // well before its sound does (a busy machine's encoder lags), so no
    // stretch of time before the file's end surely holds one. Every decoded
    // frame is passed on as it is (by default a picture stamped before the
    // file's first sound would be dropped).
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    if (tailSeconds > 0) {
        args.push_back("-sseof");
        args.push_back(std::to_string(-tailSeconds));
    }
    for (const char* a : {"-i", input.c_str(), "-fps_mode", "passthrough"})
        args.push_back(a);
    if (!last) {
        args.push_back("-frames:v");
        args.push_back("1");
    }
    for (const std::string& a : std::vector<std::string>{"-s", std::to_string(width) + "x" + std::to_string(height),
                                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"})
        args.push_back(a);
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    const std::string frames = mediatest::runCapture(args);
    const size_t size = size_t(width) * size_t(height) * 3;
    if (size > 0 && frames.size() >= size)
        picture.rgb = frames.substr((frames.size() / size - 1) * size, size);
    return picture;
}

std::vector<int16_t> soundOf(const std::string& file)
{
    const std::string raw = mediatest::runCapture(
        {"ffmpeg", "-v", "error", "-i", file, "-vn", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
    std::vector<int16_t> samples(raw.size() / 2);
    std::copy(raw.data(), raw.data() + samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

bool hasPicture(IBroadcastEngine* engine, const std::string& source)
{
    std::vector<mediacore::FramePtr> pictures;
    const std::vector<broadcast::PlacedSource> placed =
        static_cast<broadcast::BroadcastEngine*>(engine)->placedSources(&pictures);
    for (size_t i = 0; i < placed.size(); ++i)
        if (placed[i].name == source)
            return pictures[i] != nullptr;
    return false;
}

bool showsColourBars(const RgbPicture& picture)
{
    if (picture.empty())
        return false;
    std::set<uint32_t> colours;
    const int y = picture.height / 4;
    for (int x = 0; x < picture.width; x += std::max(picture.width / 32, 1))
        colours.insert(picture.at(x, y) & 0xe0e0e0);  // near colours count once
    return colours.size() >= 4;
}

int64_t playsToMs(const std::string& file)
{
    const mediatest::ProbeResult r = mediatest::probe(file, 20000);
    return r.error.empty() ? r.lastMs : -1;
}

int64_t fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

bool endsWithIndex(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const int64_t size = fileSize(path);
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".mp4") == 0)
        return testsupport::endsWithMp4Index(path);
    const int64_t tail = std::min<int64_t>(size, 65536);
    std::string end(size_t(std::max<int64_t>(tail, 0)), '\0');
    if (size < 16 || !in.seekg(size - tail) || !in.read(&end[0], tail))
        return false;
    return end.find("\x1c\x53\xbb\x6b") != std::string::npos;  // a Cues element
}

std::vector<int16_t> tone(int amplitude, int64_t n, size_t count, int hz)
{
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<int16_t> block(count);
    for (int16_t& s : block)
        s = int16_t(std::lround(amplitude * std::sin(kTwoPi * hz * double(n++) / kRate)));
    return block;
}

RemoteTone::RemoteTone(int amplitude, int leadMs, int hz)
{
    m_thread = std::thread([this, amplitude, leadMs, hz] {
        auto remote = IMulAudioSourceProperty::create(Engine::kRemote);
        int64_t n = 0;
        auto next = std::chrono::steady_clock::now() - std::chrono::milliseconds(leadMs);
        while (!m_stop) {
            const std::vector<int16_t> block = tone(amplitude, n, kRate / 100, hz);
            n += int64_t(block.size());
            remote->PushAudioData(9001, block.data(), 16, kRate, 1, int(block.size()), 0, 0);
            m_pushedMs += 10;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
}

RemoteTone::~RemoteTone()
{
    m_stop = true;
    m_thread.join();
}

}  // namespace broadcasttest
