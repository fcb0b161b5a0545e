/*
 * Loads shared libraries by bare file name from an ordered list of folders and hands out their
 * symbols. FolderLibraryLoader walks the folders in order and skips any that is not an absolute
 * directory closed to writing by others. In the first remaining folder that holds a regular file
 * of that name, it opens the file with dlopen. A DlLibrary owns the resulting handle and closes it
 * when destroyed. DefaultLibraryFolders puts the program's own folder ahead of the system library
 * folders.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "platform/dynamic_library.h"

namespace orvexa::platform {
namespace {

class DlLibrary final : public DynamicLibrary {
  public:
    explicit DlLibrary(void* handle) : handle_(handle) {}
    // Load builds a DlLibrary only after dlopen has succeeded, so the handle is never null here.
    // Copying is deleted, so the handle is closed only once.
    ~DlLibrary() override { dlclose(handle_); }
    DlLibrary(const DlLibrary&) = delete;
    DlLibrary& operator=(const DlLibrary&) = delete;

    [[nodiscard]] void* Symbol(const char* name) const override { return dlsym(handle_, name); }

  private:
    void* handle_;
};

// Rejects anything that could reach outside the listed folders: a separator of either kind, "." or
// "..", and the empty name.
bool IsBareName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name != "." && name != "..";
}

// A folder anyone may write to (without the sticky bit's protection) could hold a planted library.
bool IsTrustedFolder(const std::string& folder) {
    struct stat info {};
    // Only paths starting with '/' pass, so the result never depends on the current directory.
    // stat follows links, so the mode checked is the target's.
    if (folder.empty() || folder.front() != '/' || stat(folder.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class FolderLibraryLoader final : public LibraryLoader {
  public:
    explicit FolderLibraryLoader(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    [[nodiscard]] LibraryLoadResult Load(std::string_view bareName) override {
        LibraryLoadResult result;
        if (!IsBareName(bareName)) {
            result.error = LibraryLoadError::NotBareName;
            result.message = "refused library name '" + std::string(bareName) +
                             "': only a bare file name is accepted";
            return result;
        }
        // The search stops at the first folder that passes and holds a regular file of that name.
        // A dlopen failure there ends it, and later folders are not tried.
        for (const std::string& folder : folders_) {
            if (!IsTrustedFolder(folder)) {
                continue;
            }
            const std::string path = folder + "/" + std::string(bareName);
            if (!IsRegularFile(path)) {
                continue;
            }
            // RTLD_NOW resolves every symbol during the load, so unresolved dependencies fail here
            // rather than at a later call. RTLD_LOCAL keeps the library's symbols out of the
            // global lookup.
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                result.error = LibraryLoadError::NotLoadable;
                const char* why = dlerror();
                result.message = why != nullptr ? why : path + ": not loadable";
                return result;
            }
            result.library = std::make_unique<DlLibrary>(handle);
            return result;
        }
        result.error = LibraryLoadError::NotFound;
        result.message = std::string(bareName) + ": not found in the program or system folders";
        return result;
    }

  private:
    std::vector<std::string> folders_;
};

}  // namespace

std::unique_ptr<LibraryLoader> MakeFolderLibraryLoader(std::vector<std::string> folders) {
    return std::make_unique<FolderLibraryLoader>(std::move(folders));
}

std::string ProgramFolder() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // On failure the result is empty. It still comes first in DefaultLibraryFolders, where
    // IsTrustedFolder then skips it.
    if (length <= 0) {
        return {};
    }
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::vector<std::string> DefaultLibraryFolders() {
    std::vector<std::string> folders{ProgramFolder()};
#ifdef ORVEXA_MULTIARCH_LIBDIR
    folders.emplace_back("/usr/lib/" ORVEXA_MULTIARCH_LIBDIR);
    folders.emplace_back("/lib/" ORVEXA_MULTIARCH_LIBDIR);
#endif
    folders.emplace_back("/usr/lib64");
    folders.emplace_back("/usr/lib");
    folders.emplace_back("/lib");
    return folders;
}

}  // namespace orvexa::platform
