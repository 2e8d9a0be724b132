// The zip module's export: archives read through libzip.
#include "Host/Archive/ZipReader.h"

#include <zip.h>

#include <sys/stat.h>

namespace host {
namespace {
// Owns the handle from zip_fopen; copying is deleted because a second owner would close it twice.
class LibzipEntry final : public ZipEntryReader {
public:
    explicit LibzipEntry(zip_file_t* file) : m_file(file) {}
    ~LibzipEntry() override { zip_fclose(m_file); }
    LibzipEntry(const LibzipEntry&) = delete;
    LibzipEntry& operator=(const LibzipEntry&) = delete;

    int64_t Read(void* buffer, uint64_t size) override { return zip_fread(m_file, buffer, size); }

private:
    zip_file_t* m_file;
};

class LibzipArchive final : public ZipArchive {
public:
    explicit LibzipArchive(zip_t* archive) : m_archive(archive) {}
    // Discarding frees the archive without writing anything back, which suits one opened
    // read-only.
    ~LibzipArchive() override { zip_discard(m_archive); }
    LibzipArchive(const LibzipArchive&) = delete;
    LibzipArchive& operator=(const LibzipArchive&) = delete;

    uint64_t EntryCount() override
    {
        // The count is signed and -1 on failure, which a bare cast would turn into a huge unsigned
        // number.
        const zip_int64_t count = zip_get_num_entries(m_archive, 0);
        return count > 0 ? static_cast<uint64_t>(count) : 0;
    }

    const char* EntryName(uint64_t index) override { return zip_get_name(m_archive, index, ZIP_FL_UNCHANGED); }

    bool IsLink(uint64_t index) override
    {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_archive, index, 0, &system, &attributes) != 0)
            return false;
        // The high 16 bits hold the Unix mode, but only when a Unix system wrote the entry:
        // 0xA1FF0000 shifts to 0xA1FF, and masking leaves 0xA000, a symbolic link.
        return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
    }

    bool EntrySize(const char* name, uint64_t* size) override
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip flags which fields it filled in, so success alone does not prove the size; on
        // false, *size stays untouched.
        if (zip_stat(m_archive, name, ZIP_FL_NOCASE, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
            return false;
        *size = stat.size;
        return true;
    }

    std::unique_ptr<ZipEntryReader> OpenEntry(const char* name) override
    {
        zip_file_t* file = zip_fopen(m_archive, name, ZIP_FL_NOCASE);
        return file != nullptr ? std::make_unique<LibzipEntry>(file) : nullptr;
    }

private:
    zip_t* m_archive;
};

std::unique_ptr<ZipArchive> Open(const char* path)
{
    // The null third argument drops libzip's error code, so every failure reaches the caller as a
    // plain null.
    zip_t* archive = zip_open(path, ZIP_RDONLY, nullptr);
    return archive != nullptr ? std::make_unique<LibzipArchive>(archive) : nullptr;
}

constexpr ZipModule kModule = {Open};
} // namespace
} // namespace host

// C linkage keeps the name unmangled, so the loader can find it by its string.
extern "C" __attribute__((visibility("default"))) const host::ZipModule* ZorvaneZipModule()
{
    return &host::kModule;
}
