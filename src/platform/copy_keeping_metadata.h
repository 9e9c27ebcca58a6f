#pragma once

#include <cstdint>

#include "platform/os_handle.h"

// The pieces of replacing a file through a copy: on file systems that cannot
// insert space at the front of a file (tmpfs, btrfs, NFS, FAT), a longer tag
// means writing a new file that holds the new head and the old file's tail,
// and that must come out like the old one: sharing its blocks where the file
// system can, with its holes still holes, with every extended attribute and
// ACL. Both functions work on open descriptors the caller owns and keeps
// open, and write at explicit offsets: `to`'s file offset stays where it
// was, `from`'s is moved (holes are found by seeking).
//
// On Windows (NTFS has neither block insert nor shared extents) the tail is
// copied byte for byte, the failures are told by GetLastError instead of
// errno, and what a Windows file keeps besides its bytes is its attributes,
// its creation time and its access control list (DACL): CopyExtendedAttributes
// carries those over. Its owner stays the user who writes (giving a file away
// takes a privilege), and its alternate data streams are not copied.
namespace korvalin {

// The granularity of holes and of shared extents on the file system that
// holds `fd`: only whole blocks can stay unallocated or be shared between
// files. Never zero.
std::uint64_t FileSystemBlockSize(OsHandle::Native fd);

// Copies `from`'s bytes from `fromOffset` to its end into `to` at `toOffset`,
// behind the head of `toOffset` bytes the caller wrote there; whatever `to`
// held beyond `toOffset` is dropped, so `to` ends exactly
// toOffset + (size of `from` - fromOffset) bytes long. `from` must be open for
// reading and `to` for writing (without O_APPEND), and they must be two files.
//
// Where the two offsets lie equally far into a block of the file system (both
// multiples of the block size, or shifted by whole blocks), the tail's whole
// blocks are shared with `from` instead of copied, where the file system can
// (xfs, btrfs); so a caller that pads its head to keep that distance spares
// both the time and the space of a copy. Everything else is copied, data
// segments only, so a hole in `from` stays a hole in `to` as far as the
// blocks allow.
//
// False with errno set when the tail cannot be written (ENOSPC, EIO, EDQUOT,
// EINVAL when `fromOffset` lies beyond the end of `from`); `to` then holds an
// unspecified part of the tail and is to be thrown away.
bool CopyFileTail(OsHandle::Native from, std::uint64_t fromOffset, OsHandle::Native to,
                  std::uint64_t toOffset);

// Gives `to` every extended attribute `from` has, with the same value: user
// attributes, security labels and file capabilities, and the POSIX ACLs,
// which are the attributes system.posix_acl_access and
// system.posix_acl_default.
//
// Call it after giving `to` its owner and mode: changing the owner removes
// file capabilities (security.capability), and an access ACL holds the
// group bits of the mode (its mask entry), which a later fchmod would rewrite.
// In this order the ACL sets the same group bits the mode already has.
//
// Success when `from` has no attributes, also where its file system has none
// at all. False with errno set when an attribute cannot be read or set (a
// file system without ACLs, one whose attributes are smaller, one that is
// full), so that the caller keeps the old file instead of one that lost
// metadata; unless `to` already holds that attribute with the same value,
// as a file system may label a file when it is created. Attributes `to` has
// that `from` lacks are left alone.
bool CopyExtendedAttributes(OsHandle::Native from, OsHandle::Native to);

}  // namespace korvalin
