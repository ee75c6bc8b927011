// test-labels: integration
// The strict measures of what a recording sounds like find what a listener
// hears: a missing voice among present ones, gaps in a steady tone, and a
// voice that reaches a recording twice or late.
#include "ChildProcess.h"
#include "SoundContent.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace testsupport;

namespace {

// Sines of these pitches at amplitude, for seconds, at the listening rate.
HeardSound Tones(std::initializer_list<int> pitches, double seconds, double amplitude = 3000)
{
    HeardSound heard;
    heard.samples.resize(size_t(seconds * HeardSound::kRate));
    for (size_t i = 0; i < heard.samples.size(); ++i) {
        double v = 0;
        for (int hz : pitches)
            v += amplitude * std::sin(2 * M_PI * hz * double(i) / HeardSound::kRate);
        heard.samples[i] = int16_t(v);
    }
    return heard;
}

// Adds the probe, starting delay seconds in, scaled by gain.
void AddProbe(HeardSound& heard, const PulseProbe& probe, double delay, double gain)
{
    for (size_t i = 0; i < heard.samples.size(); ++i) {
        const double t = double(i) / HeardSound::kRate - delay;
        if (t >= 0 && probe.on(t))
            heard.samples[i] =
                int16_t(heard.samples[i] + gain * probe.amplitude * 32767 * std::sin(2 * M_PI * probe.hz * t));
    }
}

}  // namespace

// Each pitch is heard on its own: students who are missing are missed
// though their neighbours (55 Hz away) and the teacher are loud.
TEST(SoundContent, EachVoiceIsFoundOnItsOwn)
{
    const HeardSound heard = Tones({1000, 385}, 4);
    EXPECT_DOUBLE_EQ(1.0, heardShare(heard, 1000, -45));
    EXPECT_DOUBLE_EQ(1.0, heardShare(heard, 385, -45));
    for (int missing : {330, 440, 495})
        EXPECT_DOUBLE_EQ(0.0, heardShare(heard, missing, -45)) << missing << " Hz is not there";
    // A tone 20 dB quieter than its neighbour is found all the same.
    const HeardSound quiet = Tones({385}, 2, 3000);
    HeardSound both = Tones({440}, 2, 300);
    for (size_t i = 0; i < both.samples.size(); ++i)
        both.samples[i] = int16_t(both.samples[i] + quiet.samples[i]);
    EXPECT_DOUBLE_EQ(1.0, heardShare(both, 440, -45));
    // A voice heard one second in two is heard half the time.
    HeardSound halves = Tones({495}, 4);
    for (size_t i = 0; i < halves.samples.size(); ++i)
        if ((i / HeardSound::kRate) % 2)
            halves.samples[i] = 0;
    EXPECT_NEAR(0.5, heardShare(halves, 495, -45), 0.07);
}

// Gaps in a steady tone, as silencedetect finds them in a file: none, one
// of 300 ms, and the short bursts between long silences of a source whose
// blocks were cut.
TEST(SoundContent, SilencesAreCountedAndTheLongestIsTold)
{
    TempDir dir;
    struct Case {
        const char* what;
        const char* filter;  // applied to a 6 s tone
        double share;
        double longest;
    };
    const Case cases[] = {
        {"steady", "anull", 0.0, 0.0},
        {"one gap", "volume=enable='between(t,3,3.3)':volume=0", 0.3 / 5, 0.3},
        {"85 ms in every 2 s", "volume=enable='gt(mod(t,2),0.085)':volume=0", 0.957, 1.915},
    };
    for (const Case& c : cases) {
        const std::string file = dir.path() + "/tone.wav";
        commandOutput("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 6 -af \"" +
                      std::string(c.filter) + "\" " + file);
        const Silences s = silencesIn(file, 5, 1);
        EXPECT_NEAR(5.0, s.readSeconds, 0.05) << c.what;
        EXPECT_NEAR(c.share, s.share(), 0.02) << c.what;
        EXPECT_NEAR(c.longest, s.longest, 0.03) << c.what;
    }
    EXPECT_EQ(1.0, silencesIn(dir.path() + "/none.wav", 5).share()) << "nothing read is all silence";
}

// A recording's sound in AAC begins with the encoder's first frame, which
// sounds what the encoder was primed with before the first sample: quiet up
// to that frame's end is not a hole, quiet beyond it is, as is a hole later.
TEST(SoundContent, AnEncodersFirstFrameIsNotTakenForAHole)
{
    TempDir dir;
    struct Case {
        const char* what;
        const char* filter;  // applied to a 3 s tone
        int stretches;
        double longest;
    };
    const Case cases[] = {
        {"steady", "anull", 0, 0.0},
        {"quiet for 40 ms first", "volume=enable='lt(t,0.04)':volume=0", 1, 0.04},
        {"a 30 ms hole", "volume=enable='between(t,1.5,1.53)':volume=0", 1, 0.03},
    };
    for (const Case& c : cases) {
        const std::string file = dir.path() + "/tone.mkv";
        commandOutput("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 3 -af \"" +
                      std::string(c.filter) + "\" -c:a aac " + file);
        const SilenceReport s = silenceIn(file);
        EXPECT_GT(s.seconds, 2.9) << c.what;
        EXPECT_EQ(c.stretches, s.stretches) << c.what << ": the longest " << s.longest << " s at " << s.longestAt;
        EXPECT_NEAR(c.longest, s.longest, 0.025) << c.what;
    }
}

// A voice heard once shows one copy of the probe; heard twice (a second
// capture 300 ms late and 3 dB quieter), two, 300 ms apart; heard late, its
// copy moved by the delay.
TEST(SoundContent, AProbeFindsEachCopyAndItsDelay)
{
    const PulseProbe probe;
    HeardSound once = Tones({1000, 440}, 8);
    AddProbe(once, probe, 0.37, 1.0);
    const std::vector<ProbeCopy> one = probeCopies(once, probe);
    ASSERT_EQ(1u, one.size());
    EXPECT_NEAR(0.37, one[0].phase, 0.015);
    EXPECT_NEAR(20 * std::log10(probe.amplitude) - 3.0, one[0].levelDb, 1.5);

    HeardSound twice = once;
    AddProbe(twice, probe, 0.67, std::pow(10.0, -3.0 / 20));
    const std::vector<ProbeCopy> two = probeCopies(twice, probe);
    ASSERT_EQ(2u, two.size());
    EXPECT_NEAR(0.30, phaseShift(probe, two[0].phase, two[1].phase), 0.015);
    EXPECT_GT(two[1].strength, 0.5);

    HeardSound late = Tones({1000, 440}, 8);
    AddProbe(late, probe, 0.37 + 0.08, 1.0);
    const std::vector<ProbeCopy> moved = probeCopies(late, probe);
    ASSERT_EQ(1u, moved.size());
    EXPECT_NEAR(0.08, phaseShift(probe, one[0].phase, moved[0].phase), 0.015) << "the delay";

    EXPECT_TRUE(probeCopies(Tones({1000, 440}, 8), probe).empty()) << "no probe, no copy";
}

// The probe as a sound source plays it (the expression ffmpeg evaluates):
// one copy, where it starts.
TEST(SoundContent, TheProbesExpressionSoundsThePattern)
{
    const PulseProbe probe;
    const std::string source = "aevalsrc=" + probe.expression() + ":s=48000:d=6";
    TempDir dir;
    const std::string file = dir.path() + "/probe.wav";
    commandOutput("ffmpeg -nostdin -v error -y -f lavfi -i '" + source + "' " + file);
    const std::vector<ProbeCopy> copies = probeCopies(listenTo(file, 6), probe);
    ASSERT_EQ(1u, copies.size());
    EXPECT_NEAR(0.0, phaseShift(probe, 0.0, copies[0].phase), 0.015);
}
