# Installing the program the way Linux desktop programs are installed, and its Debian package.
#
#   cmake --install build [--prefix DIR]
# puts the program in <prefix>/bin, what it loads (documents, fonts, images, sounds) in
# <prefix>/share/vorlix/resources (where the program looks beside an installed copy), the
# desktop entry in <prefix>/share/applications, the icon in the hicolor theme, the
# software-centre metadata in <prefix>/share/metainfo, the manual page vorlix(1), and the
# copyright file, the changelog and the README in <prefix>/share/doc/vorlix. It refuses to
# install without the title font. `cmake --build build --target uninstall` (or
# `sudo cmake -P build/cmake_uninstall.cmake`) removes what install_manifest.txt lists.
#   cpack --config build/CPackConfig.cmake -B DIR
# makes the Debian package of the same files under /usr, with its library dependencies
# computed from the program by dpkg-shlibdeps.
include_guard(GLOBAL)

# --- Build settings of the package ---
# The id under which desktops and software centres know the program: the desktop entry's
# file name and the metadata's id. It must not change once the program is published.
set(VORLIX_APP_ID "example.vorlix.Vorlix" CACHE STRING "Reverse-DNS id of the desktop entry and the software-centre metadata")
if(NOT VORLIX_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_-]*([.][A-Za-z][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "VORLIX_APP_ID must be a reverse-DNS name such as org.example.Vorlix")
endif()
# Who answers for the package: "Name <address>", by default the one Debian's tools use
# (DEBFULLNAME, DEBEMAIL), else the checkout's git identity. Without one the program builds,
# but installing and packaging stop and say so.
if(NOT DEFINED CACHE{VORLIX_PACKAGE_MAINTAINER})
  set(_maintainer "")
  if(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    find_program(_vorlix_git git)
    if(_vorlix_git)
      execute_process(COMMAND ${_vorlix_git} config user.name WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE _name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${_vorlix_git} config user.email WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE _email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_name AND _email)
        set(_maintainer "${_name} <${_email}>")
      endif()
    endif()
  endif()
  set(VORLIX_PACKAGE_MAINTAINER "${_maintainer}" CACHE STRING "The package's maintainer, \"Name <address>\"")
endif()
if(VORLIX_PACKAGE_MAINTAINER AND NOT VORLIX_PACKAGE_MAINTAINER MATCHES "^[^<>@,]*[^<>@, ] <[^<>@ ]+@[^<>@ ]+[.][^<>@ .]+>$")
  message(FATAL_ERROR "VORLIX_PACKAGE_MAINTAINER must read \"Name <address>\", not \"${VORLIX_PACKAGE_MAINTAINER}\"")
endif()
if(NOT VORLIX_PACKAGE_MAINTAINER)
  message(STATUS "No package maintainer (DEBFULLNAME/DEBEMAIL or git user.name/user.email): installing and packaging "
    "will stop until -DVORLIX_PACKAGE_MAINTAINER=\"Name <address>\" is given")
endif()
# The product's web site: the package's Homepage, the metadata's homepage and the copyright
# file's Source. Empty (the default): none of them is written.
set(VORLIX_WEBSITE_URL "" CACHE STRING "The product's web site (https); empty for none")
if(VORLIX_WEBSITE_URL AND NOT VORLIX_WEBSITE_URL MATCHES "^https://[A-Za-z0-9-]+([.][A-Za-z0-9-]+)+(/[A-Za-z0-9._~/%+-]*)?$")
  message(FATAL_ERROR "VORLIX_WEBSITE_URL must be empty or a plain https address")
endif()
# A picture of the main window that software centres show; empty (the default): none.
set(VORLIX_SCREENSHOT_URL "" CACHE STRING "https address of a PNG or JPEG picture of the main window; empty for none")
if(VORLIX_SCREENSHOT_URL AND NOT VORLIX_SCREENSHOT_URL MATCHES "^https://[A-Za-z0-9-]+([.][A-Za-z0-9-]+)+/[A-Za-z0-9._~/%+-]*[.](png|jpg|jpeg)$")
  message(FATAL_ERROR "VORLIX_SCREENSHOT_URL must be empty or an https address of a .png or .jpg picture")
endif()

# The changelog's newest release is the version of the program: they cannot part.
file(STRINGS "${CMAKE_SOURCE_DIR}/CHANGELOG.md" _vorlix_newest REGEX "^## " LIMIT_COUNT 1)
if(NOT _vorlix_newest MATCHES "^## ([0-9.]+) \\(([0-9-]+)\\)$" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The newest release of CHANGELOG.md (\"${_vorlix_newest}\") is not the project version ${PROJECT_VERSION}")
endif()
set(VORLIX_RELEASE_DATE "${CMAKE_MATCH_2}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG.md")

# --- The icon at every size the desktop asks for, scaled from the program's own picture ---
set(VORLIX_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(_vorlix_icon_source "${CMAKE_SOURCE_DIR}/resources/images/vorlix.png")
set(_vorlix_icon_dir "${CMAKE_BINARY_DIR}/icons/hicolor")
add_executable(vorlix_icon_sizes packaging/icon_sizes.cpp)
target_link_libraries(vorlix_icon_sizes PRIVATE Qt6::Gui)
set(_vorlix_icon_files "")
foreach(_size IN LISTS VORLIX_ICON_SIZES)
  list(APPEND _vorlix_icon_files "${_vorlix_icon_dir}/${_size}x${_size}/apps/vorlix.png")
endforeach()
add_custom_command(
  OUTPUT ${_vorlix_icon_files}
  COMMAND vorlix_icon_sizes "${_vorlix_icon_source}" "${_vorlix_icon_dir}" ${VORLIX_ICON_SIZES}
  DEPENDS vorlix_icon_sizes "${_vorlix_icon_source}"
  COMMENT "Scaling the program icon for the hicolor theme"
  VERBATIM)
add_custom_target(vorlix_icons ALL DEPENDS ${_vorlix_icon_files})

# The title font is fetched by scripts/setup, not kept in the repository. A program run from
# its build titles in its fallback font without it; installing and packaging refuse to.
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/resources/fonts/Orbitron-Medium.ttf")
  message(WARNING "The title font resources/fonts/Orbitron-Medium.ttf is missing (bash scripts/setup fetches it with npm): "
    "the program titles in the fallback font \"Segoe UI\" (DejaVu Sans through fontconfig), and installing and packaging stop.")
endif()

# --- The documents: made from the program's own files ---
set(_vorlix_pkg "${CMAKE_BINARY_DIR}/packaging")
set(_vorlix_docs_script "${CMAKE_SOURCE_DIR}/packaging/package_docs.cmake")
set(_vorlix_docs "")
# The Debian changelog from CHANGELOG.md (it needs the maintainer for its trailer lines).
set(VORLIX_CHANGELOG_GZ "${_vorlix_pkg}/changelog.gz")
if(VORLIX_PACKAGE_MAINTAINER)
  add_custom_command(
    OUTPUT "${VORLIX_CHANGELOG_GZ}"
    COMMAND ${CMAKE_COMMAND} -DWHAT=changelog "-DCHANGELOG=${CMAKE_SOURCE_DIR}/CHANGELOG.md"
            "-DMAINTAINER=${VORLIX_PACKAGE_MAINTAINER}" "-DOUTPUT=${_vorlix_pkg}/changelog" -P "${_vorlix_docs_script}"
    COMMAND ${CMAKE_COMMAND} -DWHAT=gzip "-DINPUT=${_vorlix_pkg}/changelog" "-DOUTPUT=${VORLIX_CHANGELOG_GZ}"
            -P "${_vorlix_docs_script}"
    DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG.md" "${_vorlix_docs_script}"
    COMMENT "Writing the package's changelog"
    VERBATIM)
  list(APPEND _vorlix_docs "${VORLIX_CHANGELOG_GZ}")
else()
  file(REMOVE "${VORLIX_CHANGELOG_GZ}")
endif()
# The copyright file: the program's licence, the title font and what the licence list
# (dialogs/documents/third_party_licenses.cmake) names.
string(REPLACE ";" "\n" _vorlix_component_lines "${_vorlix_components}")
file(CONFIGURE OUTPUT "${_vorlix_pkg}/components.txt" CONTENT "${_vorlix_component_lines}\n")
set(_vorlix_eula "${CMAKE_SOURCE_DIR}/resources/End-User License Agreement (EULA).txt")
set(_vorlix_font_licence "${CMAKE_SOURCE_DIR}/resources/fonts/OFL.txt")
set(_vorlix_copyright_deps "${_vorlix_eula}" "${_vorlix_docs_script}" "${_vorlix_pkg}/components.txt")
if(EXISTS "${_vorlix_font_licence}")
  list(APPEND _vorlix_copyright_deps "${_vorlix_font_licence}")
endif()
add_custom_command(
  OUTPUT "${_vorlix_pkg}/copyright"
  COMMAND ${CMAKE_COMMAND} -DWHAT=copyright "-DEULA=${_vorlix_eula}" "-DFONT_LICENSE=${_vorlix_font_licence}"
          "-DCOMPONENTS=${_vorlix_pkg}/components.txt" "-DMAINTAINER=${VORLIX_PACKAGE_MAINTAINER}"
          "-DWEBSITE=${VORLIX_WEBSITE_URL}" "-DOUTPUT=${_vorlix_pkg}/copyright" -P "${_vorlix_docs_script}"
  DEPENDS ${_vorlix_copyright_deps}
  COMMENT "Writing the package's copyright file"
  VERBATIM)
list(APPEND _vorlix_docs "${_vorlix_pkg}/copyright")
# The software-centre metadata.
set(VORLIX_METAINFO "${_vorlix_pkg}/${VORLIX_APP_ID}.metainfo.xml")
set(_vorlix_metainfo_in "${CMAKE_SOURCE_DIR}/packaging/vorlix.metainfo.xml.in")
add_custom_command(
  OUTPUT "${VORLIX_METAINFO}"
  COMMAND ${CMAKE_COMMAND} -DWHAT=metainfo "-DCHANGELOG=${CMAKE_SOURCE_DIR}/CHANGELOG.md"
          "-DTEMPLATE=${_vorlix_metainfo_in}" "-DAPP_ID=${VORLIX_APP_ID}" "-DWEBSITE=${VORLIX_WEBSITE_URL}"
          "-DSCREENSHOT=${VORLIX_SCREENSHOT_URL}" "-DOUTPUT=${VORLIX_METAINFO}" -P "${_vorlix_docs_script}"
  DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG.md" "${_vorlix_metainfo_in}" "${_vorlix_docs_script}"
  COMMENT "Writing the software-centre metadata"
  VERBATIM)
list(APPEND _vorlix_docs "${VORLIX_METAINFO}")
# The manual page. Its paths are those of the package (/usr).
set(VORLIX_RESOURCES_DIR "/usr/share/vorlix/resources")
set(VORLIX_DOC_DIR "/usr/share/doc/vorlix")
configure_file("${CMAKE_SOURCE_DIR}/packaging/vorlix.1.in" "${_vorlix_pkg}/vorlix.1" @ONLY)
add_custom_command(
  OUTPUT "${_vorlix_pkg}/vorlix.1.gz"
  COMMAND ${CMAKE_COMMAND} -DWHAT=gzip "-DINPUT=${_vorlix_pkg}/vorlix.1" "-DOUTPUT=${_vorlix_pkg}/vorlix.1.gz"
          -P "${_vorlix_docs_script}"
  DEPENDS "${_vorlix_pkg}/vorlix.1" "${_vorlix_docs_script}"
  COMMENT "Compressing the manual page"
  VERBATIM)
list(APPEND _vorlix_docs "${_vorlix_pkg}/vorlix.1.gz")
add_custom_target(vorlix_package_docs ALL DEPENDS ${_vorlix_docs})
add_dependencies(vorlix_package_docs vorlix_third_party_licenses)

# --- Install rules ---
# First the checks (the title font, the maintainer), then the desktop entry.
configure_file("${CMAKE_SOURCE_DIR}/packaging/install_checks_and_entry.cmake.in"
               "${_vorlix_pkg}/install_checks_and_entry.cmake" @ONLY)
install(SCRIPT "${_vorlix_pkg}/install_checks_and_entry.cmake")
install(TARGETS vorlix RUNTIME DESTINATION bin)
# Everything under resources/ is the program's; the licence list is the one the build wrote
# from this machine's libraries, in place of the kept copy.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/" DESTINATION share/vorlix/resources
        PATTERN "THIRD-PARTY-LICENSES.txt" EXCLUDE)
install(FILES "${CMAKE_BINARY_DIR}/THIRD-PARTY-LICENSES.txt" DESTINATION share/vorlix/resources)
install(DIRECTORY "${_vorlix_icon_dir}/" DESTINATION share/icons/hicolor)
install(FILES "${VORLIX_METAINFO}" DESTINATION share/metainfo)
install(FILES "${_vorlix_pkg}/vorlix.1.gz" DESTINATION share/man/man1)
# CHANGELOG.md is also what Info → Changelog shows in a build without an update address.
install(FILES "${_vorlix_pkg}/copyright" "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/CHANGELOG.md"
        DESTINATION share/doc/vorlix)
install(FILES "${VORLIX_CHANGELOG_GZ}" DESTINATION share/doc/vorlix OPTIONAL)

# The way back for `cmake --install`.
configure_file("${CMAKE_SOURCE_DIR}/packaging/uninstall.cmake.in" "${CMAKE_BINARY_DIR}/cmake_uninstall.cmake" @ONLY)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -P "${CMAKE_BINARY_DIR}/cmake_uninstall.cmake"
  COMMENT "Removing what install_manifest.txt lists"
  VERBATIM)

# --- The Debian package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "Vorlix Software")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "replays the last seconds of system sound into voice chat")
# The long description, wrapped as the control file wants it (lines under 80 columns).
set(CPACK_PACKAGE_DESCRIPTION "Vorlix keeps the last 30 seconds of system sound in memory. A hotkey saves
the newest seconds into one of ten slots; other hotkeys play a slot, plain or
with an effect, into a virtual audio cable that a voice chat uses as its
microphone, mixed with the real microphone, and to your headphones.

The program sets up the virtual cables itself on PulseAudio or PipeWire. Each
user who set them up takes them out with the command vorlix --remove-cables
before the package is removed.")
if(VORLIX_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLIX_PACKAGE_MAINTAINER}")
endif()
if(VORLIX_WEBSITE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORLIX_WEBSITE_URL}")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links, with their versions, from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program needs at run time without linking it: the ALSA plugin that carries the
# audio library's devices to the sound server (the virtual cables among them), and the
# desktop's opener for links, documents and update packages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2-plugins, xdg-utils")
# The cable how-to and the README's undo steps use the sound server's command line tool;
# the body text's font is what fontconfig substitutes for the pop-ups' font; the colour
# emoji font draws the pictographs of the notices' texts, which that font lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio-utils, fonts-dejavu-core, fonts-noto-color-emoji")
# cpack installs the one component of the install rules by its name, so that its record of
# the files goes to install_manifest_Unspecified.txt: install_manifest.txt stays the record of
# the last `cmake --install`, which the uninstall script reads.
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
