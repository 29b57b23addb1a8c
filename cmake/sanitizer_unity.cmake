# The sanitizer trees (VORLIX_TSAN, VORLIX_ASAN) build the program's libraries as unity builds:
# each compiler run takes a batch of a library's sources as one file, so that the headers they
# share (Qt, the standard library, the engine's state) are read, instantiated and compiled into
# code once a batch rather than once a file. With the sanitizers' instrumentation that shared
# code is most of a file's compiling. The test programs get precompiled headers instead (see
# vorlix_sanitizer_test_headers). The main tree, which a developer rebuilds file by file, is
# left as it is.
#
# A source that cannot share a batch (a helper of the same name in another file's anonymous
# namespace, a header whose macros break the next file's) is named in
# sanitizer_unity_excluded.txt and compiled alone. -DVORLIX_SANITIZER_UNITY_BUILD=OFF builds
# a sanitizer tree file by file, as the main tree.
option(VORLIX_SANITIZER_UNITY_BUILD "Build the sanitizer trees as unity builds" ON)
set(VORLIX_SANITIZER_UNITY_BATCH 8 CACHE STRING "Sources per compiler run in the sanitizer trees' unity builds")

if((VORLIX_TSAN OR VORLIX_ASAN) AND VORLIX_SANITIZER_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VORLIX_SANITIZER_UNITY_BATCH})
endif()

# Marks the sources of the exclusion list that belong to the targets of DIR (a folder whose
# CMakeLists.txt has been read: a source's properties are kept per folder).
function(vorlix_unity_exclusions dir)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/sanitizer_unity_excluded.txt _excluded REGEX "^[^#]")
  set(_files "")
  foreach(_f ${_excluded})
    list(APPEND _files ${CMAKE_SOURCE_DIR}/${_f})
  endforeach()
  if(_files)
    set_source_files_properties(${_files} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Qt's keywords are macros ("slots", "signals", "emit"): in a batch, a file that reads a Qt
# header makes them so for the files after it, and the engine's state has a member named
# slots. The targets whose code uses none of them go without them.
function(vorlix_unity_without_qt_keywords)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  foreach(_t ${ARGN})
    if(TARGET ${_t})
      target_compile_definitions(${_t} PRIVATE QT_NO_KEYWORDS)
    endif()
  endforeach()
endfunction()

# The test programs' files hold many helpers of the same names (a fixture's make_clip, a
# test's kRate) in their anonymous namespaces, so a batch of them does not compile; they are
# compiled one by one, but with the headers that every one of them reads (the standard
# library, gtest and, for the programs of the windows, Qt's widgets) precompiled once a
# program. The programs of the engine's layers read no Qt header of their own (Qt's keywords
# would clash with their names).
function(vorlix_sanitizer_test_headers dir)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(_std <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
    <optional> <set> <string> <thread> <vector> <gtest/gtest.h>)
  set(_qt <QApplication> <QCoreApplication> <QLabel> <QPushButton> <QString> <QTest> <QTimer> <QWidget>)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(NOT _type STREQUAL "EXECUTABLE")
      continue()
    endif()
    set_target_properties(${_t} PROPERTIES UNITY_BUILD OFF)
    if(_t MATCHES "^tests_(common|platform|engine)_i?test$")
      target_precompile_headers(${_t} PRIVATE ${_std})
    elseif(_t MATCHES "^tests_")
      target_precompile_headers(${_t} PRIVATE ${_std} ${_qt})
    endif()
  endforeach()
endfunction()
