# Writes OUT, the header of the version and of the git commit SOURCE_DIR is
# checked out at ("unknown" when it is not the top of a git checkout or git
# is missing).  OUT is rewritten only when its text changes, so a build at
# the same commit recompiles nothing.
#   cmake -DSOURCE_DIR=... -DOUT=... -DVERSION=... -P build_info.cmake
set(commit unknown)
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel HEAD
  OUTPUT_VARIABLE git_out RESULT_VARIABLE git_rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
if(git_rc EQUAL 0)
  string(REPLACE "\n" ";" git_lines "${git_out}")
  list(LENGTH git_lines git_n)
  if(git_n EQUAL 2)
    list(GET git_lines 0 top)
    list(GET git_lines 1 head)
    get_filename_component(top "${top}" REALPATH)
    get_filename_component(src "${SOURCE_DIR}" REALPATH)
    if(top STREQUAL src)
      set(commit "${head}")
    endif()
  endif()
endif()
set(text "/* Made by cmake/build_info.cmake at build time. */\n#define MEXO_VERSION \"${VERSION}\"\n#define MEXO_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
