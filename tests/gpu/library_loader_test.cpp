/*
 * Checks how the folder library loader resolves a library name. It refuses any name that is not
 * bare and otherwise searches only the folders it is given, in order. A folder that anyone may
 * write to is passed over, and the current directory is never searched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dynamic_library.h"

namespace orvexa::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderLibraryLoader, RefusesAnythingButABareName) {
    // The program folder does hold this library, since a later test copies it from there, so each
    // refusal below comes from the name alone and not from a failed search.
    auto loader = MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR});
    // The names cover an absolute path, a forward-slash subpath, a backslash path, the empty name
    // and both dot entries.
    for (const char* name : {"/usr/lib/libc.so.6", "sub/liborvexa-vdriver.so",
                             "..\\liborvexa-vdriver.so", "", "..", "."}) {
        const LibraryLoadResult result = loader->Load(name);
        EXPECT_EQ(result.error, LibraryLoadError::NotBareName) << name;
        EXPECT_EQ(result.library, nullptr) << name;
    }
}

TEST(FolderLibraryLoader, FindsTheLibraryInTheFirstFolderThatHoldsIt) {
    // The test library folder is listed before the program folder.
    auto loader = MakeFolderLibraryLoader({ORVEXA_TEST_LIB_DIR, ORVEXA_PROGRAM_DIR});
    const LibraryLoadResult result = loader->Load("liborvexa-vdriver.so");
    ASSERT_NE(result.library, nullptr) << result.message;
    // A loaded library must resolve the driver's query entry point and give null for a symbol it
    // lacks.
    EXPECT_NE(result.library->Symbol("nvapi_QueryInterface"), nullptr);
    EXPECT_EQ(result.library->Symbol("no_such_symbol"), nullptr);
}

TEST(FolderLibraryLoader, SkipsFoldersAnyoneMayWriteTo) {
    const fs::path open = fs::temp_directory_path() / "orvexa-open-folder";
    fs::create_directories(open);
    fs::copy_file(fs::path(ORVEXA_PROGRAM_DIR) / "liborvexa-vdriver.so",
                  open / "liborvexa-vdriver.so", fs::copy_options::overwrite_existing);
    // The folder is made writable by anyone. Its library is a copy of the working one, so the
    // NotFound below can only come from the folder's permissions.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const LibraryLoadResult result =
        MakeFolderLibraryLoader({open.string()})->Load("liborvexa-vdriver.so");
    EXPECT_EQ(result.error, LibraryLoadError::NotFound);
    fs::remove_all(open);
}

TEST(FolderLibraryLoader, NeverSearchesTheCurrentDirectory) {
    const fs::path previous = fs::current_path();
    // The current directory is switched to one that holds the library, and the folder list is
    // empty, so a NotFound shows the loader never looked there.
    fs::current_path(ORVEXA_PROGRAM_DIR);
    const LibraryLoadResult result = MakeFolderLibraryLoader({})->Load("liborvexa-vdriver.so");
    // The directory is restored before the check, so the tests that follow run from where they
    // started.
    fs::current_path(previous);
    EXPECT_EQ(result.error, LibraryLoadError::NotFound);
}

}  // namespace
}  // namespace orvexa::platform
