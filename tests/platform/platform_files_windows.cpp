#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "child_process_windows.h"
#include "platform/app_files.h"
#include "platform/c_file.h"
#include "platform/executable_path.h"
#include "platform/fault_point.h"
#include "platform/read_text_line.h"
#include "platform/trash.h"
#include "platform/unique_handle.h"
#include "platform/whole_file_io.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

// The Windows side of the small file functions: streams, whole files and the
// log, the program's own files beside it, the recycle bin, the crash trials.
namespace korvalin {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(ApiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A name outside ASCII and a path beyond MAX_PATH, which the API reaches only
// in the long form.
std::string LongFolder(const TempDir& dir) {
    std::string folder = dir / "\xC3\x84rger \xE2\x99\xAB";
    ::CreateDirectoryW(ApiPath(folder).c_str(), nullptr);
    while (folder.size() < 300) {
        folder += "\\" + std::string(60, 'x');
        ::CreateDirectoryW(ApiPath(folder).c_str(), nullptr);
    }
    return folder;
}

// "<number> <source>: <message>" of what `body` raises; empty when nothing.
template <typename Body>
std::string FailureOf(Body body) {
    try {
        body();
        return {};
    } catch (const Failure& failure) {
        const ErrorRecord& record = failure.Record();
        return std::to_string(record.Number) + " " + record.Source + ": " + record.Description;
    }
}

TEST(OpenCFileForUpdate, CreatesOrKeepsTheFileAndRefusesWhatCannotBeWritten) {
    TempDir dir;
    const std::string folder = LongFolder(dir);
    const std::string kept = folder + "\\kept \xC3\xA9.ini";
    WriteBytes(dir / "short.ini", "old content");
    ASSERT_TRUE(::CopyFileW(ApiPath(dir / "short.ini").c_str(), ApiPath(kept).c_str(), TRUE));
    for (const std::string& path : {kept, folder + "\\new.ini"}) {
        const bool existed = Exists(path);
        {
            const CFile file = OpenCFileForUpdate(path, "Settings");
            ASSERT_TRUE(file) << path;
            // Nothing is emptied: "r+b" reads what is there and writes over it.
            char start[3] = {};
            EXPECT_EQ(std::fread(start, 1, 3, file.get()), existed ? 3u : 0u);
            ASSERT_EQ(std::fseek(file.get(), 0, SEEK_SET), 0);
            EXPECT_EQ(std::fwrite("NEW", 1, 3, file.get()), 3u);
        }
        const CFile read = OpenCFile(path, "rb");
        ASSERT_TRUE(read) << "OpenCFile did not find " << path;
        std::string content(64, '\0');
        content.resize(std::fread(content.data(), 1, content.size(), read.get()));
        EXPECT_EQ(content, existed ? "NEW content" : "NEW");
    }

    WriteBytes(dir / "read-only.ini", "x");
    const std::wstring readOnly = ApiPath(dir / "read-only.ini");
    ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    std::vector<std::string> refused = {dir.Path(), dir / "missing\\a.ini"};
    // Wine run by root lets root write a read-only file, as Linux does.
    if (UniqueHandle(::CreateFileW(readOnly.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr))) {
        std::cout << "A read-only file is writable here (Wine run by root): not tried.\n";
    } else {
        refused.push_back(dir / "read-only.ini");
    }
    for (const std::string& path : refused) {
        const std::string failure = FailureOf([&] { OpenCFileForUpdate(path, "Settings"); });
        EXPECT_TRUE(failure.find(" Settings: Cannot open " + path + ": ") != std::string::npos)
            << path << ": " << failure;
    }
    EXPECT_EQ(ReadBytes(dir / "read-only.ini"), "x");
    ::SetFileAttributesW(ApiPath(dir / "read-only.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WholeFileIo, TheLogIsAppendedToAndReadBackInTheLongForm) {
    TempDir dir;
    const std::string log = LongFolder(dir) + "\\run \xC3\xA9.log";
    AppendBytes(log, "first\r\n", "RunLog");
    AppendBytes(log, "second\r\n", "RunLog");
    EXPECT_EQ(ReadAllBytes(log, "RunLog"), "first\r\nsecond\r\n");
    EXPECT_EQ(ReadTailBeyond(log, 8, "RunLog"), "second\r\n");
    EXPECT_EQ(ReadTailBeyond(log, 15, "RunLog"), "") << "not longer than that: nothing";
    ReplaceBytes(log, "new", "RunLog");
    EXPECT_EQ(ReadAllBytes(log, "RunLog"), "new");
    // Appending writes at the end whatever another handle did meanwhile.
    {
        const OsHandle opened = OpenLogForAppending(log, "RunLog");
        AppendBytes(log, "+", "RunLog");
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(opened.Get(), "!", 1, &written, nullptr));
    }
    EXPECT_EQ(ReadAllBytes(log, "RunLog"), "new+!");
}

TEST(WholeFileIo, ALogThatIsNoFileOnADiskIsRefused) {
    TempDir dir;
    ::CreateDirectoryW(ApiPath(dir / "folder.log").c_str(), nullptr);
    const struct {
        std::string path;
        std::string failure;
    } cases[] = {
        {"NUL", "70 RunLog: The log NUL is not a regular file."},
        {dir / "folder.log", "70 RunLog: Cannot open " + (dir / "folder.log") + ": "},
        {dir / "missing\\a.log", "76 RunLog: Cannot open " + (dir / "missing\\a.log") + ": "},
    };
    for (const auto& c : cases) {
        const std::string failure = FailureOf([&] { AppendBytes(c.path, "entry", "RunLog"); });
        EXPECT_TRUE(failure.starts_with(c.failure)) << c.path << ": " << failure;
    }
    EXPECT_TRUE(FailureOf([&] {
                    ReadAllBytes(dir / "missing.log", "RunLog");
                }).starts_with("53 RunLog: Cannot open "));
}

TEST(ReadTextLine, ReadErrorReachesTheCaller) {
    // A stream over a handle that the system lets write only: every read of
    // it fails in ReadFile, a real read error.
    TempDir dir;
    WriteBytes(dir / "lines.txt", "A\nB\n");
    UniqueHandle handle(::CreateFileW(ApiPath(dir / "lines.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(handle);
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle.Get()), _O_RDONLY);
    ASSERT_GE(fd, 0);
    handle.Release();
    const CFile stream(::_fdopen(fd, "rb"));
    ASSERT_TRUE(stream);
    EXPECT_THROW(AtEndOfFile(stream.get()), Failure);
    std::clearerr(stream.get());
    EXPECT_THROW(ReadTextLine(stream.get()), Failure);
}

TEST(AppFiles, TheLogAndTheSettingsLieBesideTheExecutable) {
    std::wstring module(32768, L'\0');
    module.resize(::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
    const std::string executable = Utf8(module);
    ASSERT_TRUE(executable.ends_with("\\platform_tests.exe")) << executable;
    const std::string folder = executable.substr(0, executable.rfind('\\'));

    EXPECT_EQ(ExecutablePath(), executable);
    EXPECT_EQ(ExecutableFolder(), folder);
    EXPECT_EQ(ExecutableBaseName(), "platform_tests");
    EXPECT_FALSE(IsInstalled()) << "every copy on Windows is portable";
    EXPECT_EQ(LogFilePath(), folder + "\\platform_tests.log");
    EXPECT_EQ(SettingsFolderPath(), folder);
    EXPECT_EQ(JournalFolderPath(), folder + "\\platform_tests.journal");
    EXPECT_EQ(UndoFolderPath(), folder + "\\platform_tests.undo");
    EXPECT_EQ(BesideExecutable(".ini"), folder + "\\platform_tests.ini");
}

TEST(MakePrivateFolder, MakesEveryMissingLevel) {
    TempDir dir;
    const std::string deep = dir / "A\\B \xC3\xA9/C";
    MakePrivateFolder(deep);
    const DWORD attributes = ::GetFileAttributesW(ApiPath(deep).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    MakePrivateFolder(deep);  // all there already: nothing happens
    EXPECT_TRUE(Exists(deep));
}

TEST(MoveToTrash, TakesTheFileAwayOrSaysWhyNot) {
    TempDir dir;
    const std::string song = dir / "Song \xC3\xA9.mp3";
    // Made through the program's own stream: the fixtures' streams take
    // names in the ANSI code page.
    ASSERT_TRUE(OpenCFile(song, "wb"));
    ASSERT_TRUE(Exists(song));
    EXPECT_EQ(MoveToTrash(song), "") << song;
    EXPECT_FALSE(Exists(song));
    EXPECT_NE(MoveToTrash(dir / "missing.mp3"), "");
}

// A process that passes the step "trial" twice, making a file after each
// passage, and is told to end after the second.
void PassTrialTwice(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) std::_Exit(2);
    // Through the C library, whose copy of the environment getenv reads.
    ::_putenv("KORVALIN_CRASH_AFTER=trial#2");
    FaultPoint("other step");
    FaultPoint("trial");
    test::WriteBytes(arguments[0] + "\\first", "");
    FaultPoint("trial");
    test::WriteBytes(arguments[0] + "\\second", "");
}
[[maybe_unused]] const bool passesTrial = test::ActAsChildFor("pass-trial", PassTrialTwice);

TEST(FaultPoint, EndsTheProcessAtOnceOnTheChosenPassage) {
    TempDir dir;
    test::ChildProcess trial("pass-trial", {dir.Path()});
    ASSERT_TRUE(trial.Started());
    EXPECT_EQ(trial.Wait(60000), 9);
    EXPECT_TRUE(Exists(dir / "first"));
    EXPECT_FALSE(Exists(dir / "second"));
}

}  // namespace
}  // namespace korvalin
