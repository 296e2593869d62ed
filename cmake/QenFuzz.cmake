# The objects of the libFuzzer targets, which the build compiles with clang itself (the project's compiler
# may be another). The caller sets `compiler` (the launcher and clang), `fuzz_flags` and `objects_dir`.

# One object per source, with its header dependencies, so that a change rebuilds only what it touches.
function(qen_fuzz_object source out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" name ${relative})
  set(object ${objects_dir}/${name}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${compiler} ${fuzz_flags} -fsanitize=fuzzer-no-link -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${relative} for the fuzz targets")
  set(${out} ${object} PARENT_SCOPE)
endfunction()
