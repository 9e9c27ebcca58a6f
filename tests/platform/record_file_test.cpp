/*
 * Checks how records are created, written, read, locked, renamed over and removed, each test in a
 * TempDir of its own. CreateNewRecord and OpenOwnRecord turn a name into an OsHandle that tests
 * false on failure. WriteWhole, ReadWhole and LockRecord work on what Get returns, so the OsHandle
 * has to outlive those calls. RenameRecord and RemoveRecord take names instead, and the tests keep
 * handles open across them to show what becomes of a file that is in use.
 */
#include "platform/record_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>

#include "platform/handle_io.h"
#include "support/temp_dir.h"

// The calls on the program's own record files, which each system implements
// in its own way and the journal and the undo record use alike.
namespace korvalin {
namespace {

using test::TempDir;

TEST(RecordFile, IsWrittenWholeAndReadBackWhole) {
    TempDir dir;
    const std::string path = dir / "a.record";
    const OsHandle record = CreateNewRecord(path);
    ASSERT_TRUE(record);
    const std::string large = test::RandomBytes(200 * 1024, 7);  // several reads
    // The order matters: the contents shrink from 204800 bytes to 5 to 0, so bytes left over from
    // the one before would show up in the read.
    for (const std::string& content : {large, std::string("short"), std::string()}) {
        ASSERT_TRUE(WriteWhole(record.Get(), content));
        EXPECT_EQ(ReadWhole(record.Get()), content) << "a shorter content leaves nothing after it";
        const OsHandle other = OpenOwnRecord(path, RecordAccess::Read);
        ASSERT_TRUE(other);
        EXPECT_EQ(ReadWhole(other.Get()), content);
    }
    // What follows goes after the whole content, as the undo record appends.
    ASSERT_TRUE(WriteWhole(record.Get(), "head"));
    // Offset 4 is the length of "head", so the tail starts right where the whole content ends and
    // the read gives 9 bytes.
    ASSERT_TRUE(WriteAllAt(record.Get(), 4, "+tail"));
    EXPECT_EQ(ReadWhole(record.Get()), "head+tail");
}

TEST(RecordFile, ANewRecordTakesNoNameThatIsThere) {
    TempDir dir;
    ASSERT_TRUE(CreateNewRecord(dir / "a.record"));
    // The first handle was a temporary that died with its statement, so it is the name on disk
    // that is refused here.
    EXPECT_FALSE(CreateNewRecord(dir / "a.record"));
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(CreateNewRecord(dir / "folder"));
    EXPECT_FALSE(CreateNewRecord(dir / "missing/a.record"));
}

TEST(RecordFile, OnlyARegularFileIsOpenedAsARecord) {
    TempDir dir;
    ASSERT_TRUE(CreateNewRecord(dir / "a.record"));
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(OpenOwnRecord(dir / "a.record", RecordAccess::ReadWrite));
    // POSIX lets a plain open for reading succeed on a folder, so Read is the access that puts the
    // check of the file type to the test.
    EXPECT_FALSE(OpenOwnRecord(dir / "folder", RecordAccess::Read));
    EXPECT_FALSE(OpenOwnRecord(dir / "missing", RecordAccess::Read));
}

TEST(RecordFile, ALockKeepsOtherLockersOutButNotReaders) {
    TempDir dir;
    const std::string path = dir / "a.record";
    OsHandle holder = CreateNewRecord(path);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(WriteWhole(holder.Get(), "content"));
    ASSERT_TRUE(LockRecord(holder.Get(), false));
    {
        const OsHandle other = OpenOwnRecord(path, RecordAccess::ReadWrite);
        ASSERT_TRUE(other);
        // Both handles belong to one process, so the lock has to be tied to the handle. A lock
        // owned by the process, as with POSIX fcntl, would be granted here.
        EXPECT_FALSE(LockRecord(other.Get(), false)) << "a second lock was granted";
        EXPECT_EQ(ReadWhole(other.Get()), "content") << "the lock kept a reader out";
    }
    // Nothing unlocks the record explicitly; giving up the handle has to be enough.
    holder = OsHandle();
    const OsHandle next = OpenOwnRecord(path, RecordAccess::ReadWrite);
    ASSERT_TRUE(next);
    EXPECT_TRUE(LockRecord(next.Get(), false)) << "the lock outlived its handle";
}

// Whether the program runs under Wine, which does not report a file whose
// removal waits for its last handle as removed, and lets it be opened again.
bool UnderWine() {
#ifdef _WIN32
    // Every Windows process has ntdll loaded, and this call adds no reference, so there is nothing
    // to free. Wine's ntdll exports the extra function looked up next.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

TEST(RecordFile, IsRenamedOverAndRemovedWhileOthersHoldItOpen) {
    TempDir dir;
    const std::string kept = dir / "kept.record";
    const std::string made = dir / ".made.new";
    {
        OsHandle old = CreateNewRecord(kept);
        ASSERT_TRUE(old);
        ASSERT_TRUE(WriteWhole(old.Get(), "old"));
        const OsHandle replacement = CreateNewRecord(made);
        ASSERT_TRUE(replacement);
        ASSERT_TRUE(WriteWhole(replacement.Get(), "new"));
#ifdef _WIN32
        // Windows replaces no file that is open; the rename fails and leaves both.
        EXPECT_FALSE(RenameRecord(made, kept));
        old = OsHandle();
#endif
        // The handle replacement is still open, so a record must be movable to its final name
        // while its writer holds it.
        EXPECT_TRUE(RenameRecord(made, kept));
#ifndef _WIN32
        EXPECT_EQ(ReadWhole(old.Get()), "old") << "the handle on the old record keeps it";
#endif
    }
    const OsHandle now = OpenOwnRecord(kept, RecordAccess::ReadWrite);
    ASSERT_TRUE(now);
    EXPECT_EQ(ReadWhole(now.Get()), "new");
    // The same handle is asked again after the removal, when the answer has to change.
    EXPECT_FALSE(IsRemovedRecord(now.Get()));
    EXPECT_FALSE(OpenOwnRecord(made, RecordAccess::Read)) << "the new record's name stayed";

    EXPECT_TRUE(RemoveRecord(kept)) << "removing a record held open failed";
    if (!UnderWine()) {
        EXPECT_TRUE(IsRemovedRecord(now.Get()));
        EXPECT_FALSE(OpenOwnRecord(kept, RecordAccess::Read)) << "a removed record was opened";
    }
    EXPECT_TRUE(RemoveRecord(dir / "missing.record")) << "a record that is not there is removed";
}

TEST(RecordFile, IsGoneOnceItsLastHandleIsClosed) {
    TempDir dir;
    const std::string path = dir / "a.record";
    {
        const OsHandle record = CreateNewRecord(path);
        ASSERT_TRUE(record);
        ASSERT_TRUE(RemoveRecord(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // CreateNewRecord refuses a name that is taken, so its success shows more than exists does.
    EXPECT_TRUE(CreateNewRecord(path)) << "the name is free again";
}

}  // namespace
}  // namespace korvalin
