// Reading the command line: the first argument that ends the program wins.
#include "app/program_arguments.hpp"

#include "store/backup_manifest.hpp"

namespace qv {

namespace {

// The exit status of a command line that cannot be used, as command-line tools give.
constexpr int USAGE_STATUS = 2;

std::string usage() {
    return "Usage: quorvane [--automation]\n"
           "  --automation  run for WebKitWebDriver (the windows open when the driver asks)\n"
           "  --version     print the version and end\n"
           "  --help        print this and end\n";
}

}  // namespace

ProgramArguments read_program_arguments(std::vector<std::string_view> const& arguments) {
    ProgramArguments read;
    for (auto argument : arguments) {
        if (argument == "--automation") {
            read.automation = true;
        } else if (argument == "--version") {
            read.answer = "Quorvane " + std::string(BACKUP_APP_VERSION) + "\n";
            return read;
        } else if (argument == "--help" || argument == "-h") {
            read.answer = usage();
            return read;
        } else {
            read.answer = "quorvane: unknown argument \"" + std::string(argument) + "\".\n" + usage();
            read.exit_status = USAGE_STATUS;
            return read;
        }
    }
    return read;
}

}  // namespace qv
