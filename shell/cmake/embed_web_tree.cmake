# The compiled-in web client tree (EmbeddedWebTree): embed_web_tree.py turns ZC_UI_DIR into a C++
# source whose file bytes the assembler pulls in with .incbin. It runs on every build, after the
# web build when that is part of it, and rewrites the source only when a file of ZC_UI_DIR changed
# (the source lists each file's digest, so a changed file is always compiled in again).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZC_WEB_TREE_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/core/web_tree_data.cpp")
add_custom_target(zc_web_tree
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/embed_web_tree.py" "${ZC_UI_DIR}" "${ZC_WEB_TREE_SOURCE}"
  BYPRODUCTS "${ZC_WEB_TREE_SOURCE}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/embed_web_tree.py"
  COMMENT "Embedding the web client tree of ${ZC_UI_DIR}"
  VERBATIM)
if(TARGET zc_web)
  add_dependencies(zc_web_tree zc_web)
endif()

list(APPEND ZC_CORE_GENERATED_SOURCES "${ZC_WEB_TREE_SOURCE}")
list(APPEND ZC_CORE_GENERATED_DEPENDS zc_web_tree)
