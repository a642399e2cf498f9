/*
 * Checks WriteLog through the file it leaves, kordo_log.txt in the working directory. The fixture
 * moves to an empty temporary directory before each test, clears g_logTruncate and undoes both
 * afterwards, so that neither lines nor the one-shot truncate flag pass from one test to the next.
 */
#include "engine/engine_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh directory, since the log goes to the working
// directory.
class EngineLog : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The process id keeps runs that overlap from sharing a directory.
        directory_ = fs::temp_directory_path() / ("engine_log_test_" + std::to_string(getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        fs::current_path(directory_);
        g_logTruncate = 0;
    }
    void TearDown() override {
        // Leave the directory before deleting it; some platforms refuse to remove the current one.
        fs::current_path(previous_);
        fs::remove_all(directory_);
        g_logTruncate = 0;
    }

    static std::string LogText() {
        std::ifstream file("kordo_log.txt");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path previous_;
    fs::path directory_;
};

TEST_F(EngineLog, IsOffUntilSomeoneTurnsItOn) {
    EXPECT_EQ(g_logEnabled, 0);
}

TEST_F(EngineLog, AppendsOneLinePerMessage) {
    WriteLog("first");
    WriteLog("100% %s %n");  // written as text, never as a format
    EXPECT_EQ(LogText(), "first\n100% %s %n\n");
}

TEST_F(EngineLog, TruncatesOnceThenAppends) {
    std::ofstream("kordo_log.txt") << "old line\n";
    // WriteLog clears the flag itself, so the second message is appended.
    g_logTruncate = 1;
    WriteLog("fresh");
    EXPECT_EQ(g_logTruncate, 0);
    WriteLog("appended");
    EXPECT_EQ(LogText(), "fresh\nappended\n");
}

TEST_F(EngineLog, DropsTheLineWhenTheFileCannotBeOpened) {
    fs::create_directory("kordo_log.txt");  // a directory cannot be opened for writing
    WriteLog("lost");
    EXPECT_TRUE(fs::is_directory("kordo_log.txt"));
}

}  // namespace
