# Tarvolin.DLL in a win32/win64 build. The module is made by clang and lld in a build of its
# own (build/<preset>/module, with TARVOLIN_MODULE_TOOLCHAIN_FILE; module/module.cmake), which
# every build of this tree brings up to date first: the same build, in the same layout, as
# the module alone gives (so the same bytes). Its files are then copied to this build's bin/
# and lib/, and the imported target tarvolin_module stands for it here: tests, tools and
# packaging name it as they would a target of this build.
include(ExternalProject)

if(NOT TARVOLIN_MODULE_TOOLCHAIN_FILE)
  message(FATAL_ERROR "The toolchain file names no TARVOLIN_MODULE_TOOLCHAIN_FILE for Tarvolin.DLL")
endif()
# No compiler launcher: a cache that rewrites paths (ccache's base_dir) would put paths
# relative to this tree's place into the debug information, and the module's bytes would
# depend on where the tree is.
set(module_arguments
  -DCMAKE_TOOLCHAIN_FILE=${TARVOLIN_MODULE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DCMAKE_C_COMPILER_LAUNCHER=
  -DCMAKE_CXX_COMPILER_LAUNCHER=)

set(module_file ${PROJECT_BINARY_DIR}/bin/Tarvolin.DLL)
set(module_import_library ${PROJECT_BINARY_DIR}/lib/libTarvolin.dll.a)
set(module_build ${PROJECT_BINARY_DIR}/module)
ExternalProject_Add(tarvolin_module_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${module_build}
  CMAKE_ARGS ${module_arguments}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target tarvolin_module
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/bin ${PROJECT_BINARY_DIR}/lib
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${module_build}/bin/Tarvolin.DLL
      ${module_build}/bin/Tarvolin.DLL.debug ${module_build}/bin/Tarvolin.pdb ${PROJECT_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${module_build}/lib/libTarvolin.dll.a
      ${PROJECT_BINARY_DIR}/lib
  BUILD_ALWAYS TRUE
  BUILD_BYPRODUCTS ${module_file} ${module_file}.debug ${PROJECT_BINARY_DIR}/bin/Tarvolin.pdb
                   ${module_import_library})

add_library(tarvolin_module SHARED IMPORTED GLOBAL)
set_target_properties(tarvolin_module PROPERTIES
  IMPORTED_LOCATION ${module_file}
  IMPORTED_IMPLIB ${module_import_library})
add_dependencies(tarvolin_module tarvolin_module_build)
