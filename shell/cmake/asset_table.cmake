# The framework's asset table: a small host tool packs ZC_UI_DIR with Brotli into a generated source.
# It runs on every build and rewrites the source only when the web build output changed.
add_executable(zc_asset_table_gen "${CMAKE_CURRENT_LIST_DIR}/asset_table_gen.cpp")
target_compile_features(zc_asset_table_gen PRIVATE cxx_std_20)
target_link_libraries(zc_asset_table_gen PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(ZC_ASSET_TABLE_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/desktop/asset_table_data.cpp")
add_custom_target(zc_asset_table
  COMMAND zc_asset_table_gen "${ZC_UI_DIR}" "${ZC_ASSET_TABLE_SOURCE}"
  BYPRODUCTS "${ZC_ASSET_TABLE_SOURCE}"
  COMMENT "Packing the framework's asset table from ${ZC_UI_DIR}"
  VERBATIM)
# The web build, when it is part of this build, writes ZC_UI_DIR first.
foreach(web_target IN ITEMS zc_web web_build zc_web_build)
  if(TARGET ${web_target})
    add_dependencies(zc_asset_table ${web_target})
  endif()
endforeach()

list(APPEND ZC_DESKTOP_GENERATED_SOURCES "${ZC_ASSET_TABLE_SOURCE}")
list(APPEND ZC_DESKTOP_GENERATED_DEPENDS zc_asset_table)
