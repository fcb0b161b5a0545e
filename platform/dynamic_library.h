// Loading a shared library at run time by a bare file name. The driver binding and the device
// library bridge go through this interface; tests give it their own search folders.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::platform {

class DynamicLibrary {
  public:
    virtual ~DynamicLibrary() = default;
    // The address of an exported symbol, or nullptr when the library does not export it.
    [[nodiscard]] virtual void* Symbol(const char* name) const = 0;
};

enum class LibraryLoadError {
    None,
    NotBareName,  // the name holds a folder separator: only bare file names are accepted
    NotFound,     // no search folder holds the file
    NotLoadable,  // the file exists but is not a loadable library
};

struct LibraryLoadResult {
    std::unique_ptr<DynamicLibrary> library;
    LibraryLoadError error = LibraryLoadError::None;
    std::string message;  // the loader's explanation when error is not None
};

class LibraryLoader {
  public:
    virtual ~LibraryLoader() = default;
    [[nodiscard]] virtual LibraryLoadResult Load(std::string_view bareName) = 0;
};

// Looks the file up in each folder in order and loads the first one found. Folders that anyone
// may write to are skipped, and the current directory is never searched.
std::unique_ptr<LibraryLoader> MakeFolderLibraryLoader(std::vector<std::string> folders);

// The folder that holds the running program.
std::string ProgramFolder();

// The program folder, then the system library folders.
std::vector<std::string> DefaultLibraryFolders();

}  // namespace orvexa::platform
