// What both readers of an Office package (a .pptx's links, a .docx's text) need of
// libzip: owners that close an archive and an entry, and an error code as a sentence.
#pragma once

#include <zip.h>

#include <string>

namespace qv {

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct ZipEntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

inline std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace qv
