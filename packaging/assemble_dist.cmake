# Script mode, run by the `dist` target: installs the build into a fresh DIST_DIR, writes
# SHA256SUMS in sha256sum's text format ("<hash>  <path>"), so that
# `sha256sum --check SHA256SUMS` verifies a copy, and packs the lot into ARCHIVE
# (make_archive.py), in one folder named as the archive.
foreach(required BUILD_DIR DIST_DIR ARCHIVE PYTHON)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "assemble_dist.cmake needs -D ${required}=...")
  endif()
endforeach()

# Start empty, so that nothing from an older build lingers beside the new files.
file(REMOVE_RECURSE ${DIST_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${DIST_DIR}
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${DIST_DIR} failed: ${installed}")
endif()

file(GLOB_RECURSE shipped RELATIVE ${DIST_DIR} LIST_DIRECTORIES false ${DIST_DIR}/*)
list(SORT shipped)
set(sums "")
foreach(path ${shipped})
  file(SHA256 ${DIST_DIR}/${path} hash)
  string(APPEND sums "${hash}  ${path}\n")
endforeach()
file(WRITE ${DIST_DIR}/SHA256SUMS "${sums}")
list(LENGTH shipped count)
message(STATUS "dist: ${count} files and SHA256SUMS in ${DIST_DIR}")

execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_archive.py ${DIST_DIR} ${ARCHIVE}
                RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "make_archive.py ${DIST_DIR} ${ARCHIVE} failed: ${packed}")
endif()
message(STATUS "dist: packed into ${ARCHIVE}")
