# The full licence list "THIRD-PARTY-LICENSES.txt": written at build time beside the program
# from the copyright files that Debian installs with each library the program links (and the
# title font's licence when the setup script fetched it), so that the list names what this
# build really uses. Where a copyright file is missing the copy kept in resources/ is used.
#
# Included from the top-level CMakeLists.txt it adds the target that writes the list; run
# with -P it writes the list to OUTPUT (from FONT_LICENSE when that file exists, and FALLBACK
# when a copyright file is missing). Refresh the kept copy with
#   cmake -DOUTPUT=resources/THIRD-PARTY-LICENSES.txt -DFONT_LICENSE=resources/fonts/OFL.txt \
#         -P dialogs/documents/third_party_licenses.cmake

# Name | Debian package whose copyright file covers it | source address
set(_vorlix_components
  "Qt 6 (Qt Core, Qt Gui, Qt Widgets, Qt Network)|libqt6core6|https://code.qt.io/cgit/qt/qtbase.git/"
  "libsoxr|libsoxr0|https://sourceforge.net/projects/soxr/"
  "libsndfile|libsndfile1|https://github.com/libsndfile/libsndfile"
  "XInput2 (libXi)|libxi6|https://gitlab.freedesktop.org/xorg/lib/libxi"
  "PortAudio|libportaudio2|https://github.com/PortAudio/portaudio"
  "OpenSSL|libssl3|https://github.com/openssl/openssl"
  "libpulse|libpulse0|https://gitlab.freedesktop.org/pulseaudio/pulseaudio"
  "FFmpeg (libavformat, libavcodec, libswresample, libavutil)|libavformat59|https://git.ffmpeg.org/ffmpeg.git"
  "libzip|libzip4|https://github.com/nih-at/libzip"
  "nlohmann-json|nlohmann-json3-dev|https://github.com/nlohmann/json")
set(_vorlix_font "Orbitron font|https://github.com/theleagueof/orbitron")

if(CMAKE_SCRIPT_MODE_FILE)
  set(_rule "================================================================================")
  set(_text "THIRD-PARTY LICENSES\n\nVorlix uses the open-source components below. Each section gives the component, where its source code is published and the licence terms under which it is distributed, as recorded by the Debian package it comes from. The licences these terms refer to follow at the end.\n")
  set(_common "")
  foreach(_entry IN LISTS _vorlix_components)
    string(REPLACE "|" ";" _f "${_entry}")
    list(GET _f 0 _name)
    list(GET _f 1 _pkg)
    list(GET _f 2 _src)
    set(_copyright "/usr/share/doc/${_pkg}/copyright")
    if(NOT EXISTS "${_copyright}")
      if(FALLBACK AND EXISTS "${FALLBACK}")
        message(STATUS "${_copyright} is missing: the kept licence list is used")
        file(COPY_FILE "${FALLBACK}" "${OUTPUT}" ONLY_IF_DIFFERENT)
        return()
      endif()
      message(FATAL_ERROR "${_copyright} is missing")
    endif()
    file(READ "${_copyright}" _body)
    string(APPEND _text "\n${_rule}\n${_name}\nSource code: ${_src}\nDebian package: ${_pkg}\n${_rule}\n\n${_body}")
    string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]+" _refs "${_body}")
    foreach(_ref IN LISTS _refs)
      string(REGEX REPLACE "\\.$" "" _ref "${_ref}")
      if(EXISTS "${_ref}" AND NOT IS_DIRECTORY "${_ref}")
        list(APPEND _common "${_ref}")
      endif()
    endforeach()
  endforeach()

  string(REPLACE "|" ";" _f "${_vorlix_font}")
  list(GET _f 0 _name)
  list(GET _f 1 _src)
  string(APPEND _text "\n${_rule}\n${_name}\nSource code: ${_src}\n${_rule}\n\n")
  if(FONT_LICENSE AND EXISTS "${FONT_LICENSE}")
    file(READ "${FONT_LICENSE}" _body)
    string(APPEND _text "${_body}")
  else()
    string(APPEND _text "Licensed under the SIL Open Font License, Version 1.1: https://openfontlicense.org\n")
  endif()

  list(REMOVE_DUPLICATES _common)
  list(SORT _common)
  foreach(_ref IN LISTS _common)
    get_filename_component(_lic "${_ref}" NAME)
    file(READ "${_ref}" _body)
    string(APPEND _text "\n${_rule}\nLicence text: ${_lic} (${_ref})\n${_rule}\n\n${_body}")
  endforeach()

  file(WRITE "${OUTPUT}.tmp" "${_text}")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(_vorlix_licenses_out "${CMAKE_BINARY_DIR}/THIRD-PARTY-LICENSES.txt")
set(_vorlix_licenses_kept "${CMAKE_SOURCE_DIR}/resources/THIRD-PARTY-LICENSES.txt")
set(_vorlix_licenses_font "${CMAKE_SOURCE_DIR}/resources/fonts/OFL.txt")
set(_vorlix_licenses_deps "${CMAKE_CURRENT_LIST_FILE}" "${_vorlix_licenses_kept}")
foreach(_entry IN LISTS _vorlix_components)
  string(REPLACE "|" ";" _f "${_entry}")
  list(GET _f 1 _pkg)
  if(EXISTS "/usr/share/doc/${_pkg}/copyright")
    list(APPEND _vorlix_licenses_deps "/usr/share/doc/${_pkg}/copyright")
  endif()
endforeach()
if(EXISTS "${_vorlix_licenses_font}")
  list(APPEND _vorlix_licenses_deps "${_vorlix_licenses_font}")
endif()
add_custom_command(
  OUTPUT "${_vorlix_licenses_out}"
  COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${_vorlix_licenses_out}" "-DFONT_LICENSE=${_vorlix_licenses_font}"
          "-DFALLBACK=${_vorlix_licenses_kept}" -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS ${_vorlix_licenses_deps}
  COMMENT "Writing the licence list beside the program"
  VERBATIM)
add_custom_target(vorlix_third_party_licenses ALL DEPENDS "${_vorlix_licenses_out}")
if(TARGET vorlix)
  add_dependencies(vorlix vorlix_third_party_licenses)
endif()
