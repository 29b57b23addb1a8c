// The agreement documents as compiled into the program: the bytes of the files shipped in
// resources/, generated from them at build time.
#pragma once

#include <string_view>

namespace vorlix::document_files {

std::string_view builtin_eula_document();
std::string_view builtin_privacy_document();

}  // namespace vorlix::document_files
