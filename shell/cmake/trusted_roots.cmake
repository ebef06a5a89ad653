# The roots the forwarding client verifies the backend against, compiled in from the PEM file named
# by ZC_TRUSTED_ROOTS. Included by shell/CMakeLists.txt; run in script mode by its own build rule.

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DPEM=<file> -DOUT=<file.cpp> -P trusted_roots.cmake
  file(READ "${PEM}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "trusted roots: ${PEM} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUT}.tmp"
    "// Generated from ${PEM}; do not edit.\n"
    "#include \"core/proxy/trusted_roots.hpp\"\n\n"
    "namespace zc {\nnamespace {\nconst unsigned char kRoots[] = {\n${bytes}\n};\n}  // namespace\n\n"
    "std::string_view builtin_trusted_roots() {\n"
    "    return {reinterpret_cast<const char*>(kRoots), sizeof kRoots};\n}\n\n}  // namespace zc\n")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

if(NOT EXISTS "${ZC_TRUSTED_ROOTS}")
  message(FATAL_ERROR "ZC_TRUSTED_ROOTS: no PEM file at '${ZC_TRUSTED_ROOTS}' (Debian: apt-get install ca-certificates)")
endif()
set(ZC_TRUSTED_ROOTS_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/core/trusted_roots.cpp")
add_custom_command(OUTPUT "${ZC_TRUSTED_ROOTS_CPP}"
  COMMAND "${CMAKE_COMMAND}" "-DPEM=${ZC_TRUSTED_ROOTS}" "-DOUT=${ZC_TRUSTED_ROOTS_CPP}" -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS "${ZC_TRUSTED_ROOTS}" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Compiling in the trusted roots of ${ZC_TRUSTED_ROOTS}"
  VERBATIM)
list(APPEND ZC_CORE_GENERATED_SOURCES "${ZC_TRUSTED_ROOTS_CPP}")
