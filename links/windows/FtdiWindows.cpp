#include "links/windows/FtdiWindows.h"

#include "links/SerialFtdiDriver.h"
#include "links/windows/D2xxDriver.h"

namespace links {

namespace {
std::unique_ptr<FtdiDriver> LibraryOrPorts(std::unique_ptr<FtdiDriver> library, SysError* whyNot) {
    if (library) {
        *whyNot = {};
        return library;
    }
    return std::make_unique<SerialFtdiDriver>();
}
}  // namespace

std::unique_ptr<FtdiDriver> ChooseFtdiDriver(SysError* whyNot) {
    // The driver puts the library in the system folder; a copy beside the program also serves.
    return LibraryOrPorts(LoadD2xxDriver(L"ftd2xx.dll", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, whyNot), whyNot);
}

std::unique_ptr<FtdiDriver> ChooseFtdiDriver(const std::wstring& libraryPath, SysError* whyNot) {
    if (libraryPath.empty()) {
        *whyNot = Failure("load ftd2xx.dll", SysFailure::NotFound, "not used");
        return std::make_unique<SerialFtdiDriver>();
    }
    return LibraryOrPorts(LoadD2xxDriver(libraryPath, LOAD_WITH_ALTERED_SEARCH_PATH, whyNot), whyNot);
}

std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources& sources) { return MakeFtdiDriver(sources, nullptr); }
std::unique_ptr<FtdiDriver> MakeFtdiDriver() { return MakeFtdiDriver(PortSources{}, nullptr); }

std::unique_ptr<FtdiDriver> MakeFtdiDriver(const PortSources&, DriverNote* note) {
    SysError why;
    std::unique_ptr<FtdiDriver> driver = ChooseFtdiDriver(&why);
    if (!note) return driver;
    *note = {};
    if (!why.failed()) return driver;
    // Without the maker's library only converters whose COM port reports their description are
    // found; most are not, and "not found" alone sends people looking at the cable.
    const bool missing =
        why.code == ERROR_MOD_NOT_FOUND || why.code == ERROR_FILE_NOT_FOUND || why.failure == SysFailure::NotFound;
    *note = {missing ? DriverNote::What::LibraryMissing : DriverNote::What::LibraryUnusable, why};
    return driver;
}

}  // namespace links
