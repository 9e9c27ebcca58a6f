// The playlist commands given what POSIX alone puts in a folder: FIFOs,
// sockets and links to devices, each named where a playlist is expected.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "korvalin_binary.h"
#include "support/limited_run.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::LimitedResult;
using test::TempDir;

// A socket bound at `path`; its entry stays after the socket is closed.
void MakeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(socket);
    ASSERT_EQ(bound, 0) << path << ": " << std::strerror(errno);
}

// Each is read as a playlist would be: a FIFO without a writer would keep a
// blocking reader waiting for ever, and /dev/zero would fill its memory.
TEST(PlaylistReaders, SayWhatANamedFileIsWhenItIsNoRegularFileAndGoOnWithTheOthers) {
    TempDir dir;
    const test::KorvalinBinary korvalin;
    const struct {
        std::string name;
        std::function<void(const std::string&)> make;
        std::function<std::string(const std::string&)> message;
    } cases[] = {
        {"pipe.m3u", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         [](const std::string& path) { return path + " is a FIFO (named pipe)"; }},
        {"zero.m3u", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
         [](const std::string& path) {
             return "/dev/zero is a character device (reached through the link " + path + ")";
         }},
        {"socket.m3u", MakeSocket, [](const std::string& path) { return path + " is a socket"; }},
        {"folder.m3u", [](const std::string& path) { fs::create_directory(path); },
         [](const std::string& path) { return path + " is a folder"; }},
    };
    const std::string good = dir / "good.m3u";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string named = dir / c.name;
        c.make(named);
        const fs::file_type kind = fs::symlink_status(named).type();
        const std::string refusal = "korvalin: Not a regular file: " + c.message(named) + "\n";
        test::WriteBytes(good, "gone.mp3\r\n");

        const LimitedResult check =
            test::RunProgramWithinLimits({korvalin.binary, "playlist", "check", named, good});
        EXPECT_EQ(check.Killed, "") << "killed as it " << check.Killed;
        EXPECT_EQ(check.ExitCode, 1);
        EXPECT_EQ(check.Err, refusal);
        EXPECT_EQ(check.Out, good + ": removed gone.mp3\n" + good + ": 1 of 1 entry removed\n")
            << "the playlist after it was not checked";

        const LimitedResult expand =
            test::RunProgramWithinLimits({korvalin.binary, "playlist", "expand", named});
        EXPECT_EQ(expand.Killed, "") << "killed as it " << expand.Killed;
        EXPECT_EQ(expand.ExitCode, 1);
        EXPECT_EQ(expand.Err, refusal);
        EXPECT_EQ(expand.Out, "");

        EXPECT_EQ(fs::symlink_status(named).type(), kind) << "it did not stay what it was";
    }
}

}  // namespace
}  // namespace korvalin
