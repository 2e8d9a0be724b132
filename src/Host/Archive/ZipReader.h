#pragma once
// Reading zip archives. The reader is libzip in a module, zorvane_zip.so, loaded the first time an
// archive is opened (Host/Os/OptionalModule.h), so that games that never unpack one never load libzip
// and the crypto library it stands on.

#include <cstdint>
#include <memory>
#include <string>

namespace host {
// One entry opened for reading; reading on to its end checks its data against its CRC.
class ZipEntryReader {
public:
    virtual ~ZipEntryReader() = default;
    // Up to size bytes into buffer: the count read, 0 at the end, below 0 when the data is damaged.
    virtual int64_t Read(void* buffer, uint64_t size) = 0;
};

class ZipArchive {
public:
    virtual ~ZipArchive() = default;
    virtual uint64_t EntryCount() = 0;
    // The entry's name as the archive stores it, null when it has none; valid while the archive is open.
    virtual const char* EntryName(uint64_t index) = 0;
    // Whether the entry was stored as a symbolic link by a Unix system.
    virtual bool IsLink(uint64_t index) = 0;
    // The uncompressed size of the entry of that name (found without regard to case); false when
    // there is no such entry or its size is not recorded.
    virtual bool EntrySize(const char* name, uint64_t* size) = 0;
    // The entry of that name (without regard to case), null when it cannot be read.
    virtual std::unique_ptr<ZipEntryReader> OpenEntry(const char* name) = 0;
};

// The archive at path, or null when it is missing, unreadable or not an archive; also null, with the
// reason in readerMissing, when the reader module cannot be loaded.
std::unique_ptr<ZipArchive> OpenZipArchive(const char* path, std::string& readerMissing);

// The module's table.
struct ZipModule {
    std::unique_ptr<ZipArchive> (*open)(const char* path);
};
} // namespace host

// The zip module's one export.
extern "C" const host::ZipModule* ZorvaneZipModule();
