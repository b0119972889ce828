/*
 * Tests the log set-up on real files in a temporary folder: copying both standard streams from
 * several threads, expanding log paths, and rotating by size. The first case goes through
 * _maybe_enable_logging, while the last drives LogFile directly with small limits so the file
 * sizes can be worked out exactly.
 */
#include <gtest/gtest.h>

#include "lumora/logging.hpp"
#include "vx_testing.hpp"

#include <iostream>
#include <set>
#include <sstream>
#include <thread>

using namespace vx;
using namespace vx::lumora;
using namespace vx::testing;

// Runs in its own test process (CTest starts one per case), so replacing the
// standard streams here touches nothing else.
TEST(Logging, TeeCopiesOutputAndErrorsFromManyThreads) {
    TempDir dir;
    // The two subfolders are not created here, so enabling the log has to make them.
    const fs::path log = dir / "sub" / "dir" / "lumora.log";
    ASSERT_TRUE(_maybe_enable_logging(false, "\"" + log.string() + "\""));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                say("[Lumora] out " + std::to_string(t) + "-" + std::to_string(i));
                // The line and its newline are joined into one string first, so they reach the
                // stream in a single insertion and threads cannot mix inside it.
                std::cerr << ("[Driver] err " + std::to_string(t) + "-" + std::to_string(i) + "\n") << std::flush;
            }
        });
    for (auto& t : threads) t.join();

    std::istringstream in(read_text(log));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "[Lumora] Logging to: " + log.string());
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);) seen.insert(line);
    // Four threads times 200 rounds times two streams gives 1600 distinct lines; a lost line would
    // lower the count. The opening line was read off before.
    EXPECT_EQ(seen.size(), 1600u);
    EXPECT_EQ(seen.count("[Lumora] out 3-199"), 1u);
    EXPECT_EQ(seen.count("[Driver] err 0-0"), 1u);
}

TEST(Logging, PathsExpandAndFold) {
    ::setenv("HOME", "/home/op", 1);
    ::setenv("VX_LOG_TEST_DIR", "/var/x", 1);
    ::unsetenv("VX_LOG_TEST_UNSET");
    // Quotes and blanks are stripped, doubled slashes and dot parts are folded, and ~ and
    // variables are expanded. An unset variable and another user's ~other stay as written.
    const std::pair<const char*, const char*> cases[] = {
        {"  \"~/logs//a.log\" ", "/home/op/logs/a.log"},
        {"${VX_LOG_TEST_DIR}/./b/../c.log", "/var/x/c.log"},
        {"$VX_LOG_TEST_DIR/d.log", "/var/x/d.log"},
        {"$VX_LOG_TEST_UNSET/e.log", "$VX_LOG_TEST_UNSET/e.log"},
        {"~other/f.log", "~other/f.log"},
        {"\"\"", ""},
        {"   ", ""},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(expand_log_path(raw), expected) << raw;
}

TEST(Logging, OwnLogRotatesAtItsSizeAndANamedOneKeepsGrowing) {
    TempDir dir;
    const std::string line(99, 'x');  // 100 bytes with the newline
    std::string failure;
    {
        auto own = LogFile::open(dir / "own.log", 1000, failure);
        ASSERT_TRUE(own) << failure;
        // Ten 100-byte lines fill the 1000-byte limit, so 35 lines rotate three times. The last
        // five stay in own.log, the ten before them are in own.log.1, and older ones are gone.
        for (int i = 0; i < 35; ++i) {
            // A line written in two pieces is never split between the files.
            own->write(line.data(), 40);
            own->write((line.substr(40) + "\n").data(), 60);
        }
        own->flush();
    }
    EXPECT_EQ(fs::file_size(dir / "own.log"), 500u);
    EXPECT_EQ(fs::file_size(dir / "own.log.1"), 1000u);
    std::istringstream older(read_text(dir / "own.log.1"));
    for (std::string l; std::getline(older, l);) EXPECT_EQ(l, line);
    EXPECT_FALSE(fs::exists(dir / "own.log.2"));

    // Reopened above its size, the file is rotated before the first new line.
    write_text(dir / "big.log", std::string(2000, 'y') + "\n");
    {
        // The inner scope destroys the log before its files are read back. The old 2001 bytes,
        // newline included, move to big.log.1 whole.
        auto big = LogFile::open(dir / "big.log", 1000, failure);
        ASSERT_TRUE(big);
        big->write("new\n", 4);
    }
    EXPECT_EQ(read_text(dir / "big.log"), "new\n");
    EXPECT_EQ(fs::file_size(dir / "big.log.1"), 2001u);

    {
        // Passing nullopt as the limit turns rotation off, so 50 lines of 100 bytes stay in one
        // file.
        auto named = LogFile::open(dir / "named.log", std::nullopt, failure);
        ASSERT_TRUE(named);
        for (int i = 0; i < 50; ++i) named->write((line + "\n").data(), 100);
    }
    EXPECT_EQ(fs::file_size(dir / "named.log"), 5000u);
    EXPECT_FALSE(fs::exists(dir / "named.log.1"));
}
