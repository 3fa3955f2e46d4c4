// Text files the operator picks, brought into UTF-8 whatever program wrote them: the
// front end and the JSON text carry only valid UTF-8. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qv::utf8 {

// The text of a file the operator picked, as UTF-8: a UTF-8 byte-order mark is dropped,
// UTF-16 with its byte-order mark is converted, valid UTF-8 stays as it is, and anything
// else is read as Windows-1252, the encoding older Windows programs wrote lyric and text
// files in. Never fails: every byte of Windows-1252 stands for a character.
std::string from_text_file(std::string_view bytes);

}  // namespace qv::utf8
