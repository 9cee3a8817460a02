# TARVOLIN_SOURCE_DATE_EPOCH: the time the module says it was made (PE and debug directory
# timestamps), so that two builds of one commit are the same bytes. It is SOURCE_DATE_EPOCH
# when the environment sets it, else the time of the last commit that changed one of the
# module's own sources (TARVOLIN_MODULE_SOURCES), else 0 (a tree outside git). A commit that
# touches nothing of the module (a test, a document, another build) leaves its bytes as they
# were. A new commit or checkout configures again, so the figure follows HEAD.

# Everything of the tree that the module's own build reads, relative to its root.
set(TARVOLIN_MODULE_SOURCES
  CMakeLists.txt
  include/tarvolin/connection_property.h  # the version (CMakeLists.txt reads it)
  cmake/TarvolinModuleFlags.cmake
  cmake/TarvolinProcessor.cmake
  cmake/TarvolinSourceDate.cmake
  cmake/toolchains
  platform/CMakeLists.txt
  platform/windows
  automation
  lookup
  module
  packaging/module_packaging.cmake
  packaging/set_pe_checksum.py
  packaging/version_resource.cmake
  packaging/version.rc.in)

function(tarvolin_source_date_epoch)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
  else()
    set(epoch 0)
    find_package(Git QUIET)
    if(GIT_FOUND)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                              -- ${TARVOLIN_MODULE_SOURCES}
                      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE git_result ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse
                              --path-format=absolute --git-path logs/HEAD
                      OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(epoch ${commit_time})
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse
                                --is-shallow-repository
                        OUTPUT_VARIABLE shallow OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(shallow STREQUAL "true")
          message(WARNING "A shallow clone: Tarvolin.DLL is dated by the oldest commit it has "
                          "of its sources, not the last one that changed them, so its bytes "
                          "differ from a full clone's (git fetch --unshallow mends it)")
        endif()
        if(EXISTS "${head_log}")
          set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                       ${head_log})
        endif()
      endif()
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
  endif()
  set(TARVOLIN_SOURCE_DATE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()
