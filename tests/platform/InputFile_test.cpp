/*
 * Checks how files are opened for reading and told apart when their names may lead to something
 * else. The first test puts one entry of each kind into a temporary home and expects OpenRegular
 * to accept just the regular file and to report the kind of what it refused. The second compares
 * the status of an open file with the status of its name, through an append and then a rename. The
 * last checks that a directory search describes links themselves, not their targets.
 */
#include "platform/InputFile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "support/TempHome.h"

using namespace platform;

namespace {

#ifndef _WIN32
// A socket bound at `path` (closed when the test ends; the name stays).
class BoundSocket {
  public:
    // A constructor can't use the ASSERT macros, so the outcome is left in bound_ for the test to
    // check. Binding is what creates the socket's name in the directory; nothing needs to listen
    // on it.
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The structure was zeroed and the copy stops one byte short of the array, so the path
        // always ends in a NUL.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound_ = false;

  private:
    int fd_;
};

#endif

}  // namespace

TEST(OpenRegular, OpensOnlyARegularFileAndNeverFollowsOrWaitsOnAnythingElse) {
    testing_support::TempHome home;
    home.Write("secret.ini", "IcCodePwd=246810\n");
    home.Write("plain.mft", "line\n");
    CreateDirectory(home.File("dir.mft"));
#ifndef _WIN32  // links, FIFOs and sockets in a directory are POSIX's
    // The target is a readable regular file, so a refusal here can only come from the link itself.
    ASSERT_EQ(::symlink(home.File("secret.ini").c_str(), home.File("link.mft").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", home.File("zero.mft").c_str()), 0);
    // The target doesn't exist, yet the table expects kNotRegularFile and not ENOENT: the entry is
    // there, and it is a link.
    ASSERT_EQ(::symlink("nowhere", home.File("dangling.mft").c_str()), 0);
    // a FIFO nobody writes: opening it for reading the usual way would wait for ever
    ASSERT_EQ(::mkfifo(home.File("fifo.mft").c_str(), 0644), 0);
    BoundSocket socket(home.File("sock.mft"));
    ASSERT_TRUE(socket.bound_);
#endif

    struct Case {
        const char* name;
        int result;
        FileKind kind;
    } cases[] = {
        {"plain.mft", 0, FileKind::Regular},
        {"dir.mft", kNotRegularFile, FileKind::Directory},
        {"missing.mft", ENOENT, FileKind::Other},
#ifndef _WIN32
        {"link.mft", kNotRegularFile, FileKind::Link},
        {"zero.mft", kNotRegularFile, FileKind::Link},
        {"dangling.mft", kNotRegularFile, FileKind::Link},
        {"fifo.mft", kNotRegularFile, FileKind::Fifo},
        {"sock.mft", kNotRegularFile, FileKind::Socket},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputFile f;
        FileKind kind = FileKind::Other;
        EXPECT_EQ(f.OpenRegular(home.File(c.name), kind), c.result);
        EXPECT_EQ(kind, c.kind);
        std::string got;
        // The 64 bytes asked for exceed the 5 of "line\n", so a single read returns the whole
        // file. After a refusal Read must give EBADF and leave the text empty.
        EXPECT_EQ(f.Read(64, got), c.result == 0 ? 0 : EBADF) << "nothing is open after a refusal";
        EXPECT_EQ(got, c.result == 0 ? "line\n" : "");
    }
}

TEST(FileStatus, TellsAnAppendFromAFileRenamedOverTheName) {
    testing_support::TempHome home;
    home.Write("a.mft", "one\n");
    InputFile f;
    FileKind kind;
    ASSERT_EQ(f.OpenRegular(home.File("a.mft"), kind), 0);
    FileStatus opened, named;
    ASSERT_EQ(f.Status(opened), 0);
    // One status comes from the open file and the other from the name; while both mean the same
    // file, SameContentAs must hold.
    ASSERT_EQ(StatNoFollow(home.File("a.mft"), named), 0);
    EXPECT_EQ(opened.kind, FileKind::Regular);
    EXPECT_TRUE(opened.SameContentAs(named));
    EXPECT_EQ(opened.size, 4u);

    ASSERT_EQ(AppendToFile(home.File("a.mft"), "two\n"), 0);
    FileStatus appended;
    ASSERT_EQ(f.Status(appended), 0);
    EXPECT_EQ(appended.id, opened.id) << "the same file";
    // The identity stays but the size went from 4 to 8 bytes, so a reader can tell that the same
    // file has grown.
    EXPECT_FALSE(appended.SameContentAs(opened));
    EXPECT_EQ(appended.size, 8u);

#ifndef _WIN32  // under Wine a rename over a file held open is refused (EACCES), however it is shared
    // The new file has the same 8 bytes that a.mft holds by now, so neither text nor size gives
    // the exchange away; the id has to.
    home.Write("b.tmp", "one\ntwo\n");
    ASSERT_EQ(MoveFile(home.File("b.tmp"), home.File("a.mft"), true), 0);
    FileStatus replaced, stillOpen;
    ASSERT_EQ(StatNoFollow(home.File("a.mft"), replaced), 0);
    ASSERT_EQ(f.Status(stillOpen), 0);
    EXPECT_FALSE(replaced.id == opened.id) << "another file under the name";
    EXPECT_EQ(stillOpen.id, opened.id) << "the descriptor still describes the file it opened";
#endif
}

#ifndef _WIN32  // symbolic links
TEST(FindFiles, DescribesALinkItselfWithItsOwnTimes) {
    testing_support::TempHome home;
    ASSERT_EQ(::symlink("nowhere", home.File("gone.mft").c_str()), 0);
    CreateDirectory(home.File("dir"));
    ASSERT_EQ(::symlink(home.File("dir").c_str(), home.File("dir.mft").c_str()), 0);
    std::vector<FileInfo> found;
    ASSERT_EQ(FindFiles(home.Path(), "*.mft", found), 0);
    // The directory "dir" itself doesn't match *.mft, which leaves the two links. Their order
    // isn't relied on, as both must pass the same checks.
    ASSERT_EQ(found.size(), 2u);
    for (const FileInfo& f : found) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.kind, FileKind::Link);
        EXPECT_FALSE(f.isDirectory) << "a link to a directory is a link";
        // The dangling link has no target to take a time from, so the time must be the link's own.
        EXPECT_GT(f.creationTime, 0) << "not 1970";
    }
}
#endif
