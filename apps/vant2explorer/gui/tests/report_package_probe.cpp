// Makes the explorer's report package of a folder, as "Collect data" does
// of the device API's configuration folder, and prints the names it holds,
// one a line. Used by run_explorer_package_test.sh while the explorer runs.
//   explorer_report_package FOLDER PACKAGE.zip

#include "MainWindow.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: explorer_report_package FOLDER PACKAGE.zip\n");
        return 2;
    }
    int result = 0;
    std::string temp;
    bool walkError = false;
    MainWindow::buildReportPackage(argv[1], nullptr, &result, &temp, &walkError);
    if (result != 0) {
        std::fprintf(stderr, "no package: result %d%s\n", result, walkError ? ", the folder was not walked" : "");
        MainWindow::removeReportPackage(temp);
        return 1;
    }
    std::error_code ec;
    std::filesystem::copy_file(temp, argv[2], std::filesystem::copy_options::overwrite_existing, ec);
    MainWindow::removeReportPackage(temp);
    int error = 0;
    zip_t* archive = zip_open(argv[2], ZIP_RDONLY, &error);
    if (!archive) {
        std::fprintf(stderr, "the package does not open: %d\n", error);
        return 1;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0))
            std::printf("%s\n", name);
    zip_discard(archive);
    return 0;
}
