# Installing the program the way Linux desktop programs are installed, and its Debian package.
#
#   cmake --install build [--prefix DIR]
# puts the program in <prefix>/bin, what it loads (documents, fonts, images, sounds) in
# <prefix>/share/vorlix/resources (where app/resources.cpp looks beside an installed program),
# the desktop entry in <prefix>/share/applications and the icon in the hicolor theme.
#   cpack --config build/CPackConfig.cmake -B DIR
# makes the Debian package of the same files under /usr, with its library dependencies
# computed from the program by dpkg-shlibdeps.
include_guard(GLOBAL)

set(VORLIX_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(_vorlix_icon_source "${CMAKE_SOURCE_DIR}/resources/images/vorlix.png")
set(_vorlix_icon_dir "${CMAKE_BINARY_DIR}/icons/hicolor")

# The icon at every size the desktop asks for, scaled from the program's own picture.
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

# The title font is fetched by scripts/setup, not kept in the repository. Without it the
# program titles in its fallback font; an installed copy or a package should not go out so
# unnoticed, so the configure step says it loudly, and VORLIX_REQUIRE_TITLE_FONT makes it fatal.
option(VORLIX_REQUIRE_TITLE_FONT "Stop the configure step when the title font is missing" OFF)
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/resources/fonts/Orbitron-Medium.ttf")
  set(_vorlix_font_msg "The title font resources/fonts/Orbitron-Medium.ttf is missing (bash scripts/setup fetches it with npm): the program and its package will title in the fallback font \"Segoe UI\" (DejaVu Sans through fontconfig).")
  if(VORLIX_REQUIRE_TITLE_FONT)
    message(FATAL_ERROR "${_vorlix_font_msg}")
  else()
    message(WARNING "${_vorlix_font_msg}")
  endif()
endif()

install(TARGETS vorlix RUNTIME DESTINATION bin)
# Everything under resources/ is the program's; the licence list is the one the build wrote
# from this machine's libraries, in place of the kept copy.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/" DESTINATION share/vorlix/resources
        PATTERN "THIRD-PARTY-LICENSES.txt" EXCLUDE)
install(FILES "${CMAKE_BINARY_DIR}/THIRD-PARTY-LICENSES.txt" DESTINATION share/vorlix/resources)
install(DIRECTORY "${_vorlix_icon_dir}/" DESTINATION share/icons/hicolor)

# The desktop entry names the installed program by its full path, so that it starts from
# any prefix, also one outside PATH. It is written when installing, because the prefix is
# only known then (--prefix, the package's /usr).
install(CODE "
  set(_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(_program \"\${_prefix}/bin/vorlix\")
  if(_program MATCHES \"^[A-Za-z0-9/._+-]+\$\")
    set(VORLIX_DESKTOP_EXEC \"\${_program}\")
  else()
    # A path that an Exec line would have to quote: the desktop finds the program in PATH.
    set(VORLIX_DESKTOP_EXEC vorlix)
  endif()
  set(VORLIX_DESKTOP_TRYEXEC \"\${VORLIX_DESKTOP_EXEC}\")
  # A name of its own for each run, so that two installs at once never share the file.
  string(RANDOM LENGTH 12 _tag)
  set(_entry \"${CMAKE_BINARY_DIR}/packaging/vorlix-\${_tag}.desktop\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/vorlix.desktop.in\" \"\${_entry}\" @ONLY)
  file(INSTALL DESTINATION \"\${_prefix}/share/applications\" TYPE FILE RENAME vorlix.desktop FILES \"\${_entry}\")
  file(REMOVE \"\${_entry}\")
")

# --- The Debian package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR "Vorlix")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps the last 30 seconds of sound and plays clips into voice chat")
set(CPACK_PACKAGE_DESCRIPTION "Vorlix keeps the last 30 seconds of system sound in memory. A hotkey saves the newest seconds into one of ten slots; other hotkeys play a slot, plain or with an effect, into a virtual audio cable that a voice chat uses as its microphone, mixed with the real microphone, and to your headphones.")
set(CPACK_PACKAGE_CONTACT "Vorlix <support@vorlix.example>")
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
# the body text's font is what fontconfig substitutes for the pop-ups' font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio-utils, fonts-dejavu-core")
include(CPack)
