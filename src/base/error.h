#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvalin {

// What every failure carries and what the run log writes of it.
struct ErrorRecord {
    std::int32_t Number = 0;
    std::string Source;
    std::string Description;
};

// The one exception type: every module raises its failures as a Failure.
class Failure : public std::runtime_error {
  public:
    explicit Failure(ErrorRecord record)
        : std::runtime_error(record.Description), record_(std::move(record)) {}
    Failure(std::int32_t number, std::string source, std::string description)
        : Failure(ErrorRecord{number, std::move(source), std::move(description)}) {}

    const ErrorRecord& Record() const noexcept { return record_; }
    // Whether the file or folder, or a folder on the way to it, is not there.
    bool NotThere() const noexcept;

  private:
    ErrorRecord record_;
};

// Error numbers shared by several modules.
namespace errors {
inline constexpr std::int32_t BadFileNameOrNumber = 52;
inline constexpr std::int32_t CannotPerformOperation = 17;
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t DivisionByZero = 11;
inline constexpr std::int32_t OutOfRange = 9;
inline constexpr std::int32_t InvalidArgument = 5;
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t PermissionDenied = 70;
inline constexpr std::int32_t PathNotFound = 76;
inline constexpr std::int32_t FileSystem = 75;
// A file that is not MPEG audio, or whose tag cannot be made sense of.
inline constexpr std::int32_t InvalidFileFormat = 321;
}  // namespace errors

// Runs `work`; a Failure it raises is raised again under `source`, so that a
// component names itself for what failed in the layers below it.
template <typename Work>
decltype(auto) UnderSource(const std::string& source, Work&& work) {
    try {
        return work();
    } catch (const Failure& failure) {
        ErrorRecord record = failure.Record();
        record.Source = source;
        throw Failure(std::move(record));
    }
}

// What `failure` carries when it is a Failure; for any other exception, a
// file-system error under `source` with its message.
ErrorRecord RecordOf(const std::exception& failure, const std::string& source);

// A Failure describing the C library's errno for an operation on a path.
Failure FileSystemFailure(const std::string& source, const std::string& what,
                          const std::string& path, int errorNumber);

}  // namespace korvalin
