// libzip rewrites only the relationship parts that change; libxml2 reads each one
// without loading anything from the network or expanding a document type.
#include "documents/pptx_links.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii_text.hpp"
#include "documents/pptx_errors.hpp"
#include "documents/zip_archive.hpp"

namespace qv {
namespace {

// Real decks hold a few thousand parts and relationship parts of a few kilobytes.
constexpr zip_int64_t MAX_PARTS = 65536;
// The limit also keeps every accepted part far below what an int can hold, which the cast for
// xmlReadMemory relies on.
constexpr zip_uint64_t MAX_RELATIONSHIP_PART_BYTES = 8u << 20;
// Summed over all relationship parts of one deck: eight parts of the full 8 MiB still pass, and
// one more byte after them is refused.
constexpr zip_uint64_t MAX_RELATIONSHIP_BYTES = 64u << 20;

struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
// libxml2 hands out strings from its own allocator, so they go back through xmlFree and not
// delete.
struct XmlTextFreer {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlTextFreer>;

Error refused(std::string_view reason) { return Error::invalid(pptx_errors::could_not_open(reason)); }

// The length is tested first because size() - 5 would wrap around for a shorter name. The match
// ignores case, so ".RELS" counts too.
bool ends_with_rels(std::string_view name) {
    return name.size() >= 5 && ascii_iequal(name.substr(name.size() - 5), ".rels");
}

// Whether a target leaves the package: a URI with a scheme, or a network path.
bool names_outside(std::string_view target) {
    if (target.starts_with("//") || target.starts_with("\\\\")) return true;
    auto const colon = target.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto const is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(target[0])) return false;
    for (char c : target.substr(1, colon - 1)) {
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// A missing attribute comes back as empty text, which is neither "External" nor an outside target,
// so such a relationship is kept.
std::string attribute(xmlNode* node, char const* name) {
    XmlText value(xmlGetNoNsProp(node, reinterpret_cast<xmlChar const*>(name)));
    return value ? std::string(reinterpret_cast<char const*>(value.get())) : std::string();
}

Result<std::string> read_part(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
    std::unique_ptr<zip_file_t, ZipEntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) return refused(zip_strerror(archive));
    // One byte more than the declared size lets an overlong part show itself: for 100 declared
    // bytes the buffer holds 101, and a 101st byte makes the count differ. A part that ends early
    // differs as well.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    zip_uint64_t filled = 0;
    while (filled < bytes.size()) {
        auto const got = zip_fread(entry.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) return refused(zip_file_strerror(entry.get()));
        if (got == 0) break;
        filled += static_cast<zip_uint64_t>(got);
    }
    // A part longer than its directory entry says is not read any further.
    if (filled != size) return refused("a part of the deck is damaged");
    bytes.resize(static_cast<std::size_t>(filled));
    return bytes;
}

// The part without its outside relationships, or none when it has none.
Result<std::optional<std::string>> without_outside_links(std::string const& part, std::size_t& removed) {
    std::unique_ptr<xmlDoc, DocumentFreer> document(
        xmlReadMemory(part.data(), static_cast<int>(part.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) return refused("a relationship part of the deck is not readable XML");
    // A document type could hide a target behind an entity; real decks never carry one.
    if (document->intSubset || document->extSubset)
        return refused("a relationship part of the deck declares a document type");
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root) return std::optional<std::string>();
    // The counter runs on across all parts of the deck, so its value on entry is what tells
    // whether this part lost anything.
    std::size_t const before = removed;
    for (xmlNode* node = root->children; node;) {
        // Taken before the node may be freed, since its next pointer is gone afterwards.
        xmlNode* const next = node->next;
        if (node->type == XML_ELEMENT_NODE &&
            std::string_view(reinterpret_cast<char const*>(node->name)) == "Relationship") {
            if (ascii_iequal(attribute(node, "TargetMode"), "External") ||
                names_outside(attribute(node, "Target"))) {
                // xmlFreeNode does not detach a node from its tree; without the unlink, the
                // siblings and the root would still point at freed memory.
                xmlUnlinkNode(node);
                xmlFreeNode(node);
                ++removed;
            }
        }
        node = next;
    }
    // With nothing removed the caller leaves the entry as it is, instead of replacing it with a
    // reserialized copy.
    if (removed == before) return std::optional<std::string>();
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document.get(), &text, &size, "UTF-8");
    // The dump allocates the text and leaves the pointer null when it fails; owning it here frees
    // it on each return below.
    XmlText owned(text);
    if (!owned || size < 0)
        return Error::io(pptx_errors::could_not_prepare("the deck's copy could not be written"));
    return std::optional<std::string>(
        std::string(reinterpret_cast<char const*>(owned.get()), static_cast<std::size_t>(size)));
}

}  // namespace

Result<std::size_t> strip_external_relationships(std::filesystem::path const& deck) {
    int code = 0;
    std::unique_ptr<zip_t, ZipArchiveCloser> archive(zip_open(deck.c_str(), 0, &code));
    if (!archive) return refused("it is not a .pptx package (" + zip_error_text(code) + ")");
    auto const parts = zip_get_num_entries(archive.get(), 0);
    if (parts < 0 || parts > MAX_PARTS) return refused("the deck has too many parts");
    if (zip_name_locate(archive.get(), "[Content_Types].xml", 0) < 0)
        return refused("it is not a .pptx package (it has no content types)");

    std::size_t removed = 0;
    zip_uint64_t read_bytes = 0;
    // libzip reads the replacement parts when the archive is written, at the close.
    std::deque<std::string> replacements;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(parts); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0) return refused(zip_strerror(archive.get()));
        if (!(stat.valid & ZIP_STAT_NAME) || !ends_with_rels(stat.name)) continue;
        // The single part is tested first, so the sum adds at most 8 MiB to a total already within
        // its limit and cannot overflow. Both tests come before any byte is read.
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > MAX_RELATIONSHIP_PART_BYTES ||
            read_bytes + stat.size > MAX_RELATIONSHIP_BYTES)
            return refused("a relationship part of the deck is too large");
        read_bytes += stat.size;
        auto const part = TRY(read_part(archive.get(), index, stat.size));
        auto changed = TRY(without_outside_links(part, removed));
        if (!changed) continue;
        // A deque keeps its earlier elements in place as it grows. A vector would move them, and
        // the pointers already given to libzip could dangle.
        auto& bytes = replacements.emplace_back(std::move(*changed));
        // The final 0 means libzip neither copies nor frees the bytes, so they must stay unchanged
        // until zip_close.
        zip_source_t* source = zip_source_buffer(archive.get(), bytes.data(), bytes.size(), 0);
        if (!source || zip_file_replace(archive.get(), index, source, 0) != 0) {
            // zip_file_replace takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            if (source) zip_source_free(source);
            return Error::io(pptx_errors::could_not_prepare(zip_strerror(archive.get())));
        }
    }
    if (removed == 0) return removed;
    // A successful close frees the archive, so the pointer is released afterwards to avoid a
    // second close. A failed close leaves it open, which is why its error text can still be read.
    if (zip_close(archive.get()) != 0)
        return Error::io(pptx_errors::could_not_prepare(zip_strerror(archive.get())));
    (void)archive.release();
    return removed;
}

}  // namespace qv
