# Turns the compile commands of a GCC build (COMMANDS, a compile_commands.json)
# into clang++-14 syntax-only checks, one shell command a line on standard
# output: the same files, definitions and include paths, nothing written.
# Run by scripts/clang-check.
file(READ "${COMMANDS}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON directory GET "${json}" ${i} directory)
  string(JSON command GET "${json}" ${i} command)
  # The compiler (and a launcher) become clang; GCC's own warning switches
  # are unknown to it, and a warning of clang's own is no failure here.
  string(REGEX REPLACE "^([^ ]*ccache )?[^ ]+" "clang++-14 -fsyntax-only -Wno-unknown-warning-option"
         command "${command}")
  string(REPLACE " -Werror" "" command "${command}")
  # The precompiled header is GCC's: clang reads its text instead.
  string(REGEX REPLACE " -include ([^ ]+cmake_pch\\.hxx)" " -Xclang -include -Xclang \\1"
         command "${command}")
  string(REGEX REPLACE " -(o|MT|MF) [^ ]+" "" command "${command}")
  string(REPLACE " -MD" "" command "${command}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "cd '${directory}' && ${command}")
endforeach()
