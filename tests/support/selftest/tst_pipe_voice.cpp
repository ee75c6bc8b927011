// A microphone on a pipe whose reader goes away first (a capture stopped
// before the device is) stops writing; the test program it runs in goes on.
#include "PipeVoice.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

TEST(PipeVoice, AReaderThatClosesThePipeEndsTheWriterAndNotTheProgram)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.path() + "/mic.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    testsupport::PipeVoice voice(fifo, 440, 4096, testsupport::VoicePace::fixedBlocks(5));
    ASSERT_TRUE(voice.ok());
    // The reader takes some sound, then goes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    while (read(reader, buffer, sizeof buffer) <= 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing was written";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(reader);
    while (!voice.readerGone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer did not see its reader go";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
