/*
 * Tests a watcher that reports files in a folder tree once their changes have gone quiet for
 * QUIET_MS. Each fixture test makes a fresh temporary folder with a shaders/ subfolder, starts the
 * watcher on it and deletes the tree afterwards. poll takes the current time in milliseconds from
 * the caller, so each test decides when a change counts as settled. The tests also cover files
 * still open for writing, renames, folders made later and symbolic links that loop.
 */
#include "platform/file_watcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

struct WatchedFolder : ::testing::Test {
    std::string root;
    FileWatcher watcher;
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/zorvane-watch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(mkdir((root + "/shaders").c_str(), 0755), 0);
        std::string error;
        // The watcher starts after shaders/ exists, so that folder is watched from the start.
        ASSERT_TRUE(watcher.start(root, error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // Opening with "wb" empties the file, and the writer is closed before returning, so each call
    // counts as one finished save.
    void write(const std::string& name, const std::string& text) {
        FILE* f = fopen((root + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
};

constexpr uint64_t QUIET = FileWatcher::QUIET_MS;

}  // namespace

TEST_F(WatchedFolder, ReportsASaveOnceAfterItSettles) {
    write("shaders/a.frag", "one");
    write("shaders/a.frag", "two");  // saved twice in quick succession
    // Both saves are taken in at this poll, and nothing has been quiet for QUIET_MS yet.
    EXPECT_EQ(watcher.poll(1000), Paths{});
    // Two saves give one report, QUIET_MS after the time they were taken in.
    EXPECT_EQ(watcher.poll(1000 + QUIET), Paths{root + "/shaders/a.frag"});
    // A settled file is reported once and is not reported again at later polls.
    EXPECT_EQ(watcher.poll(5000), Paths{});
    EXPECT_EQ(watcher.poll(6000), Paths{});
}

TEST_F(WatchedFolder, WaitsForTheWriterToClose) {
    FILE* f = fopen((root + "/shaders/b.vert").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("half", f);
    fflush(f);
    EXPECT_EQ(watcher.poll(1000), Paths{});
    // Eight seconds without changes are not enough while a writer still holds the file open.
    EXPECT_EQ(watcher.poll(9000), Paths{}) << "reported while still open for writing";
    fputs(" and the rest", f);
    fclose(f);
    // The close is taken in at 9001, so the quiet period is counted from there.
    EXPECT_EQ(watcher.poll(9001), Paths{});
    EXPECT_EQ(watcher.poll(9001 + QUIET), Paths{root + "/shaders/b.vert"});
}

TEST_F(WatchedFolder, SeesRenamesAndFoldersMadeLater) {
    write("c.tmp", "new text");
    ASSERT_EQ(rename((root + "/c.tmp").c_str(), (root + "/shaders/c.frag").c_str()), 0);
    // A folder made while watching, with a file written before its watch could exist.
    std::filesystem::create_directories(root + "/images/new");
    write("images/new/d.png", "x");
    // This poll takes in c.frag and d.png, so they settle at 1000 + QUIET.
    watcher.poll(1000);
    write("images/new/e.png", "y");
    // Changes are timed when they are taken in: e.png's at the second poll.
    EXPECT_EQ(watcher.poll(1000 + QUIET), (Paths{root + "/images/new/d.png", root + "/shaders/c.frag"}));
    EXPECT_EQ(watcher.poll(1000 + 2 * QUIET), Paths{root + "/images/new/e.png"});
}

TEST_F(WatchedFolder, WatchesEachFolderOnceThroughLinksAndFollowsARenamedFolder) {
    ASSERT_EQ(symlink(".", (root + "/self").c_str()), 0);
    ASSERT_EQ(symlink("..", (root + "/shaders/up").c_str()), 0);
    // A second watcher is needed because the fixture's watcher started before these links existed.
    FileWatcher linked;
    std::string error;
    ASSERT_TRUE(linked.start(root, error)) << error;
    EXPECT_EQ(linked.folder_count(), 2u) << "the root and shaders/, each once";
    // Renamed within the tree, with its link up inside: its files are known by the new name.
    ASSERT_EQ(rename((root + "/shaders").c_str(), (root + "/programs").c_str()), 0);
    EXPECT_EQ(linked.poll(1000), Paths{});
    write("programs/a.frag", "x");
    // The write after poll(1000) was taken in at this poll, so it settles one QUIET later.
    EXPECT_EQ(linked.poll(1000 + QUIET), Paths{});
    EXPECT_EQ(linked.poll(1000 + 2 * QUIET), Paths{root + "/programs/a.frag"});
    EXPECT_EQ(linked.folder_count(), 2u);
    EXPECT_TRUE(linked.take_notices().empty());
}

TEST(FileWatcher, RefusesAMissingRoot) {
    FileWatcher watcher;
    std::string error;
    EXPECT_FALSE(watcher.start("/nonexistent/zorvane-data", error));
    EXPECT_EQ(error, "/nonexistent/zorvane-data is not a folder");
    // A watcher that failed to start reports nothing.
    EXPECT_EQ(watcher.poll(1000), Paths{});
}
