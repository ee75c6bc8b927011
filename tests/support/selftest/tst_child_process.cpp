// A program a test runs for its output: the output whole, and a program that
// never ends is killed at its deadline, so a wedged tool fails the test that
// asked instead of holding it until the runner's time-out.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::programOutput;

TEST(ChildProcess, AProgramsOutputComesWholeAndAProgramThatDoesNotEndIsKilledAtItsDeadline)
{
    EXPECT_EQ(std::string(200000, 'y') + "\n",
              programOutput({"sh", "-c", "head -c 200000 /dev/zero | tr '\\0' y; echo"}, 60000));
    EXPECT_EQ("", programOutput({"veltora-no-such-program"}, 60000));

    const auto start = std::chrono::steady_clock::now();
    // It keeps its output open and writes into it, and never ends by itself.
    EXPECT_EQ("", programOutput({"sh", "-c", "echo started; exec sleep 600"}, 300));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(30)) << "the program was waited for past its deadline";
}

TEST(ChildProcess, AChildsEnvironmentIsThisOnesWithItsChanges)
{
    setenv("VELTORA_CHILD_KEPT", "kept", 1);
    setenv("VELTORA_CHILD_GONE", "gone", 1);
    testsupport::ChildEnvironment env({"VELTORA_CHILD_NEW=a=b", "VELTORA_CHILD_GONE", "VELTORA_CHILD_KEPT=changed"});
    std::vector<std::string> seen;
    for (char* const* e = env.get(); *e; ++e)
        seen.push_back(*e);
    auto has = [&](const std::string& entry) { return std::find(seen.begin(), seen.end(), entry) != seen.end(); };
    EXPECT_TRUE(has("VELTORA_CHILD_NEW=a=b"));
    EXPECT_TRUE(has("VELTORA_CHILD_KEPT=changed"));
    EXPECT_FALSE(has("VELTORA_CHILD_KEPT=kept"));
    EXPECT_FALSE(has("VELTORA_CHILD_GONE=gone"));
    EXPECT_TRUE(has(std::string("PATH=") + getenv("PATH")));
    unsetenv("VELTORA_CHILD_KEPT");
    unsetenv("VELTORA_CHILD_GONE");
}
