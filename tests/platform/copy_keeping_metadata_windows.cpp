/*
 * Checks on Windows the two functions that build a copy of a file through open handles:
 * CopyFileTail for the bytes and CopyExtendedAttributes for the attributes and the access list.
 * Each test makes its files in a temporary folder, opens source and destination with the access
 * rights that step needs, and calls the function with both handles. The results are then read back
 * through the path or the handle and compared with the source. The expected start of a copy is
 * written by the test itself, since CopyFileTail is told where in the destination to begin.
 */
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/copy_keeping_metadata.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::RandomBytes;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// OPEN_ALWAYS creates the file when it is missing. Other handles may read and write meanwhile but
// not delete. A failed open gives an empty handle, which the callers check before use.
UniqueHandle Open(const std::string& path, DWORD access) {
    return UniqueHandle(::CreateFileW(ApiPath(path).c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Writes at the start of the file wherever the file pointer stands, because the zeroed OVERLAPPED
// carries offset 0. A failed ASSERT leaves just this helper; the calling test goes on.
void WriteAt(HANDLE file, std::string_view bytes) {
    DWORD done = 0;
    OVERLAPPED at{};
    ASSERT_NE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, &at), 0);
    ASSERT_EQ(done, bytes.size());
}

// The access list of `path` in the security descriptor language; empty when
// it cannot be read.
std::string DaclOf(HANDLE file) {
    // The system allocates the descriptor, so it goes back through LocalFree. The handle must have
    // been opened with READ_CONTROL.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t* text = nullptr;
    std::string result;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
        result = Utf8(text);
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return result;
}

TEST(CopyFileTail, TheTailLandsBehindTheHeadAndNothingElseStays) {
    TempDir dir;
    // 614417 bytes, 17 past a multiple of 1024, so a copy in round blocks ends with a partial one.
    const std::string source = RandomBytes(600 * 1024 + 17, 1);
    WriteBytes(dir / "source.mp3", source);
    struct Case {
        std::uint64_t From;
        std::string Head;
        std::string Before;  // what the destination held before
    };
    // In order: the whole file; a tail that moves towards the start; head and offset of equal
    // length; an empty tail; a destination that was longer. In the last, 4 + (614417 - 307201) =
    // 307220 bytes must remain of 716800, so the old end has to be cut off.
    const std::vector<Case> cases = {
        {0, "", ""},
        {10, "ID3", ""},
        {4096, std::string(4096, 'h'), ""},
        {source.size(), "only the head", ""},
        {300 * 1024 + 1, "HEAD", std::string(700 * 1024, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.From) + ", head of " +
                     std::to_string(c.Head.size()));
        const std::string destination = dir / "copy.mp3";
        WriteBytes(destination, c.Before);
        {
            const UniqueHandle from = Open(dir / "source.mp3", GENERIC_READ);
            const UniqueHandle to = Open(destination, GENERIC_READ | GENERIC_WRITE);
            ASSERT_TRUE(from && to);
            WriteAt(to.Get(), c.Head);
            ASSERT_TRUE(CopyFileTail(from.Get(), c.From, to.Get(), c.Head.size()))
                << ::GetLastError();
        }
        // The handles are closed by now. EXPECT_TRUE on the comparison keeps hundreds of kilobytes
        // of binary data out of a failure message.
        EXPECT_TRUE(ReadBytes(destination) == c.Head + source.substr(c.From)) << "the copy differs";
    }

    const UniqueHandle from = Open(dir / "source.mp3", GENERIC_READ);
    const UniqueHandle to = Open(dir / "copy.mp3", GENERIC_READ | GENERIC_WRITE);
    // An offset equal to the size was accepted above as an empty tail; one byte further is an
    // error.
    EXPECT_FALSE(CopyFileTail(from.Get(), source.size() + 1, to.Get(), 0));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CopyExtendedAttributes, AttributesArriveButReadOnly) {
    TempDir dir;
    WriteBytes(dir / "source.mp3", "s");
    WriteBytes(dir / "copy.mp3", "c");
    ASSERT_NE(::SetFileAttributesW(
                  ApiPath(dir / "source.mp3").c_str(),
                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
              0);
    {
        // The source is read-only by now, so asking for write access here would make the open
        // fail.
        const UniqueHandle from = Open(dir / "source.mp3", GENERIC_READ | READ_CONTROL);
        const UniqueHandle to = Open(dir / "copy.mp3", GENERIC_READ | GENERIC_WRITE | WRITE_DAC);
        ASSERT_TRUE(from && to);
        ASSERT_TRUE(CopyExtendedAttributes(from.Get(), to.Get())) << ::GetLastError();
    }
    // If this call failed, all bits would be set: the first check below would pass, but the one
    // for read-only would not.
    const DWORD attributes = ::GetFileAttributesW(ApiPath(dir / "copy.mp3").c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // Read-only is for the caller to put back once the copy is in place.
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(CopyExtendedAttributes, AnAccessListOfItsOwnArrives) {
    TempDir dir;
    WriteBytes(dir / "source.mp3", "s");
    WriteBytes(dir / "copy.mp3", "c");
    // Both handles need READ_CONTROL for DaclOf and WRITE_DAC for setting the list. Rights are
    // checked at the open, so the stricter list set below does not take them from these handles.
    const UniqueHandle from =
        Open(dir / "source.mp3", GENERIC_READ | GENERIC_WRITE | READ_CONTROL | WRITE_DAC);
    const UniqueHandle to =
        Open(dir / "copy.mp3", GENERIC_READ | GENERIC_WRITE | WRITE_DAC | READ_CONTROL);
    ASSERT_TRUE(from && to);
    // Inheritance off; everyone may read, the owner (the creator) do all.
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_NE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                  L"D:P(A;;FR;;;WD)(A;;FA;;;OW)", SDDL_REVISION_1, &wanted, nullptr),
              0);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
    // The list alone does not say that inheritance is off, so the PROTECTED flag has to be passed
    // too. `dacl` points into `wanted`, which may be freed only after this call.
    const DWORD set = ::SetSecurityInfo(
        from.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, dacl, nullptr);
    ::LocalFree(wanted);
    const std::string sourceDacl = DaclOf(from.Get());
    // A file system may also report success and drop the list, so the list read back must itself
    // begin with the protected mark.
    if (set != ERROR_SUCCESS || sourceDacl.find("D:P") != 0) {
        GTEST_SKIP() << "this file system keeps no access list of a file's own (" << sourceDacl
                     << ")";
    }
    // Without this difference beforehand, the comparison after the copy would prove nothing.
    ASSERT_NE(DaclOf(to.Get()), sourceDacl);
    ASSERT_TRUE(CopyExtendedAttributes(from.Get(), to.Get())) << ::GetLastError();
    EXPECT_EQ(DaclOf(to.Get()), sourceDacl);
}

}  // namespace
}  // namespace korvalin
