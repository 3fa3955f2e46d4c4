// Word documents assembled by the tests with libzip: a paragraph list written as
// document XML, an archive of named entries, and an archive whose headers
// understate what its document entry inflates to.
#pragma once

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::testing {

struct DocxEntry {
    std::string name;
    std::string bytes;
    bool stored = false;  // kept uncompressed, so the archive's size is predictable
};

inline void write_zip(std::filesystem::path const& path, std::vector<DocxEntry> const& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (auto const& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        auto const index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add failed");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

// The document XML of a body; `body` is written as it stands.
inline std::string document_xml(std::string const& body) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           body + "</w:body></w:document>";
}

// One paragraph of one run; the text must already be escaped.
inline std::string paragraph(std::string const& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

inline std::string paragraphs(std::vector<std::string> const& texts) {
    std::string body;
    for (auto const& text : texts) body += paragraph(text);
    return body;
}

inline void write_docx(std::filesystem::path const& path, std::string const& xml,
                       std::vector<DocxEntry> extra = {}) {
    std::vector<DocxEntry> entries{{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}};
    for (auto& entry : extra) entries.push_back(std::move(entry));
    write_zip(path, entries);
}

// Overwrites the uncompressed size of every header of the entry with `declared`.
inline void understate_sizes(std::filesystem::path const& path, std::string const& name,
                             std::uint32_t declared) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto put = [&](std::size_t at) { std::memcpy(bytes.data() + at, &declared, sizeof declared); };
    // Local header: signature, then the name at 30; size at 22.
    for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x03\x04", at + 4)) {
        if (bytes.compare(at + 30, name.size(), name) == 0) put(at + 22);
    }
    // Central header: the name at 46; size at 24.
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
        if (bytes.compare(at + 46, name.size(), name) == 0) put(at + 24);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::testing
