# tarvolin_add_version_resource(<target> <file name> <description>)
#
# Gives a shipped file (the module or a program) its version block (version.rc.in): the
# project's version, the file's own name and description, and the file type its extension
# says. The module's build and the programs' packaging both use it.
function(tarvolin_add_version_resource target file_name description)
  set(TARVOLIN_ORIGINAL_FILENAME ${file_name})
  get_filename_component(TARVOLIN_INTERNAL_NAME ${file_name} NAME_WLE)
  set(TARVOLIN_FILE_DESCRIPTION ${description})
  if(file_name MATCHES "\\.[Ee][Xx][Ee]$")
    set(TARVOLIN_FILE_TYPE VFT_APP)
  else()
    set(TARVOLIN_FILE_TYPE VFT_DLL)
  endif()
  set(version_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${version_rc} @ONLY)
  target_sources(${target} PRIVATE ${version_rc})
endfunction()
