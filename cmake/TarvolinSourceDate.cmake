# TARVOLIN_SOURCE_DATE_EPOCH: the time the module says it was made (PE and debug directory
# timestamps), so that two builds of one commit are the same bytes. It is SOURCE_DATE_EPOCH
# when the environment sets it, else the time of the commit checked out, else 0 (a tree
# outside git). A new commit or checkout configures again, so the figure follows HEAD.
function(tarvolin_source_date_epoch)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
  else()
    set(epoch 0)
    find_package(Git QUIET)
    if(GIT_FOUND)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE git_result ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse
                              --path-format=absolute --git-path logs/HEAD
                      OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(epoch ${commit_time})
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
