# The built-in copies of the agreement documents: generated at build time from the files in
# resources/, so that the copy compiled into the program never differs from the shipped one.
#
# Included from the top-level CMakeLists.txt it adds the generated source to vorlix_dialogs;
# run with -P it writes that source (variables EULA, PRIVACY and OUTPUT).

if(CMAKE_SCRIPT_MODE_FILE)
  function(embed_bytes file var out)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hex_len)
    math(EXPR size "${hex_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # One document line a source line keeps the generated file readable.
    string(REPLACE "0x0a," "0x0a,\n    " bytes "${bytes}")
    set(${out} "const unsigned char ${var}[] = {\n    ${bytes}0};\nconstexpr std::size_t ${var}_size = ${size};\n" PARENT_SCOPE)
  endfunction()
  embed_bytes("${EULA}" eula_bytes eula_src)
  embed_bytes("${PRIVACY}" privacy_bytes privacy_src)
  file(WRITE "${OUTPUT}.tmp" "// Generated from resources/ at build time; do not edit.
#include \"dialogs/documents/builtin_documents.h\"

#include <cstddef>

namespace vorlix::document_files {

namespace {

${eula_src}
${privacy_src}
}  // namespace

std::string_view builtin_eula_document() {
  return {reinterpret_cast<const char*>(eula_bytes), eula_bytes_size};
}
std::string_view builtin_privacy_document() {
  return {reinterpret_cast<const char*>(privacy_bytes), privacy_bytes_size};
}

}  // namespace vorlix::document_files
")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(_eula "${CMAKE_SOURCE_DIR}/resources/End-User License Agreement (EULA).txt")
set(_privacy "${CMAKE_SOURCE_DIR}/resources/Privacy Policy.txt")
set(_out "${CMAKE_BINARY_DIR}/generated/dialogs/builtin_documents.cpp")
add_custom_command(
  OUTPUT "${_out}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated/dialogs"
  COMMAND ${CMAKE_COMMAND} "-DEULA=${_eula}" "-DPRIVACY=${_privacy}" "-DOUTPUT=${_out}"
          -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS "${_eula}" "${_privacy}" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Compiling the agreement documents into the program"
  VERBATIM)
target_sources(vorlix_dialogs PRIVATE "${_out}")
