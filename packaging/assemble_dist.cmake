# Script mode, run by the `dist` target: copies the files into a fresh DIST_DIR and writes
# SHA256SUMS in sha256sum's text format ("<hash>  <path>"), so that
# `sha256sum --check SHA256SUMS` verifies a copy.
foreach(required DIST_DIR BIN_FILES INCLUDE_DIR LIB_FILES)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "assemble_dist.cmake needs -D ${required}=...")
  endif()
endforeach()

# Start empty, so that nothing from an older build lingers beside the new files.
file(REMOVE_RECURSE ${DIST_DIR})
file(MAKE_DIRECTORY ${DIST_DIR}/bin ${DIST_DIR}/lib)
file(COPY ${BIN_FILES} DESTINATION ${DIST_DIR}/bin)
file(COPY ${LIB_FILES} DESTINATION ${DIST_DIR}/lib)
file(COPY ${INCLUDE_DIR}/ DESTINATION ${DIST_DIR}/include FILES_MATCHING PATTERN "*.h")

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
