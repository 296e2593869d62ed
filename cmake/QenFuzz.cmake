# The objects of the libFuzzer targets, which the build compiles with clang (QEN_CLANGXX) itself: the
# project's compiler may be another. The caller sets `fuzz_flags`.

# One object per source in the folder's objects/, with its header dependencies, so that a change rebuilds
# only what it touches. Through the project's compiler launcher (ccache with its settings), and with the
# source folder written as "." into the debug information, so that a checkout in another folder reuses
# the cached objects.
function(qen_fuzz_object source out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" name ${relative})
  set(objects_dir ${CMAKE_CURRENT_BINARY_DIR}/objects)
  file(MAKE_DIRECTORY ${objects_dir})
  set(object ${objects_dir}/${name}.o)
  set(flags ${fuzz_flags})
  if(CCACHE_PROGRAM)
    list(APPEND flags -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${launcher} ${QEN_CLANGXX} ${flags} -fsanitize=fuzzer-no-link -MD -MF ${object}.d -c ${source}
      -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${relative} for the fuzz targets")
  set(${out} ${object} PARENT_SCOPE)
endfunction()
