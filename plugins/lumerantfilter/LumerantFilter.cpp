// The import filter shipped with the program: serves the records of a file of 488-byte
// records. Plain C++ without Qt, so that it can stand in for any customer's library.
#include "LumerantFilter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr long kRecordSize = 488;
constexpr char kVersion[] = "LumerantFilter 1.0 (Importsaetze aus Datei)";

// Holds the one file being imported; its read position is the import's cursor. GetCount opens the
// file and leaves it at the first record, and each GetData moves on by one. The mutex has to be
// held while file is touched.
struct FilterState
{
    std::mutex mutex;
    std::FILE *file = nullptr;
};

FilterState &filterState()
{
    static FilterState state;
    return state;
}

// The caller holds the mutex; it is not recursive, so locking again here would hang. Clearing the
// pointer makes a second call do nothing.
void closeFile(FilterState &s)
{
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
}

std::string shortString(const unsigned char *text)
{
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

} // namespace

extern "C" {

void InitDLL(const unsigned char *, std::uintptr_t)
{
    FilterState &s = filterState();
    const std::lock_guard lock(s.mutex);
    closeFile(s);
}

std::int32_t GetCount(const unsigned char *fileName)
{
    FilterState &s = filterState();
    const std::lock_guard lock(s.mutex);
    // Closed before the name is looked at, so a failed lookup leaves no old file for GetData to
    // read.
    closeFile(s);
    const std::string name = shortString(fileName);
    if (name.empty() || name.find('/') != std::string::npos)
        return 0;
    const char *dir = std::getenv("LUMERANT_FILTER_DIR");
    const std::string path = (dir && *dir) ? std::string(dir) + "/" + name : name;
    s.file = std::fopen(path.c_str(), "rb");
    if (!s.file)
        return 0;
    if (std::fseek(s.file, 0, SEEK_END) != 0) {
        closeFile(s);
        return 0;
    }
    const long size = std::ftell(s.file);
    std::rewind(s.file);
    // Looked up before the size check, so a forced count is answered even for an empty file.
    // GetData still stops where the file really ends.
    if (const char *forced = std::getenv("LUMERANT_FILTER_COUNT"); forced && *forced)
        return static_cast<std::int32_t>(std::strtol(forced, nullptr, 10));
    // The count below rounds up: 1000 bytes give (1000 + 487) / 488 = 3, with only two records
    // complete.
    if (size <= 0)
        return 0;
    // the records begun, a cut-off last one included
    return static_cast<std::int32_t>((size + kRecordSize - 1) / kRecordSize);
}

std::int32_t GetData(unsigned char *record)
{
    FilterState &s = filterState();
    const std::lock_guard lock(s.mutex);
    if (!s.file || !record)
        return 0;
    unsigned char buffer[kRecordSize];
    // Reading into a local buffer keeps the caller's record untouched when the file ends early.
    // Closing then makes further calls answer 0 until the next GetCount.
    if (std::fread(buffer, 1, kRecordSize, s.file) != static_cast<size_t>(kRecordSize)) {
        closeFile(s);
        return 0;
    }
    std::memcpy(record, buffer, kRecordSize);
    return 1;
}

void GetVersionInfo(unsigned char *buffer)
{
    if (!buffer)
        return;
    const size_t n = std::strlen(kVersion);
    // The text has to stay within 255 characters to fit the length byte; no closing zero is
    // written.
    buffer[0] = static_cast<unsigned char>(n);
    std::memcpy(buffer + 1, kVersion, n);
}

void ExitDLL()
{
    FilterState &s = filterState();
    const std::lock_guard lock(s.mutex);
    closeFile(s);
}
}
