/*
 * Takes the zip module's table and passes the path to its open function, giving null without the
 * module.
 */
#include "Host/Archive/ZipReader.h"

#include "Host/Os/OptionalModule.h"

namespace host {
std::unique_ptr<ZipArchive> OpenZipArchive(const char* path, std::string& readerMissing)
{
    const ZipModule* module = OptionalModuleTable<ZipModule>("zorvane_zip.so", "ZorvaneZipModule", &readerMissing);
    return module != nullptr ? module->open(path) : nullptr;
}
} // namespace host
