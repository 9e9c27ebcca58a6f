#include "tagging/run_guard.h"

#include <exception>
#include <new>

namespace korvalin {

namespace {
constexpr std::int32_t InternalError = 51;
constexpr std::int32_t OutOfMemory = 7;
}  // namespace

void RunGuard::Report(const ErrorRecord& error, const std::string& text) {
    ++errorCount_;
    // The sink writes the entry; losing an entry must not end the run.
    try {
        sink_(error, text);
    } catch (...) {
    }
}

ErrorRecord RunGuard::CurrentError() {
    try {
        throw;
    } catch (const Failure& failure) {
        return failure.Record();
    } catch (const std::bad_alloc&) {
        return {OutOfMemory, "korvalin", "Out of memory."};
    } catch (const std::exception& error) {
        return {InternalError, "korvalin", error.what()};
    } catch (...) {
        return {InternalError, "korvalin", "Unknown failure."};
    }
}

}  // namespace korvalin
