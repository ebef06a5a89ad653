# The web client's build: with ZC_BUILD_WEB on, `npm run build` in web/ writes ZC_UI_DIR whenever a
# web source changed (target zc_web; its stamp tells later steps that the output is new). With it
# off, ZC_UI_DIR must already hold a build of the web client.
set(ZC_WEB_DIR "${CMAKE_SOURCE_DIR}/web")
set(ZC_WEB_STAMP "${CMAKE_CURRENT_BINARY_DIR}/generated/web-build.stamp")

if(NOT ZC_BUILD_WEB)
  if(NOT IS_DIRECTORY "${ZC_UI_DIR}")
    message(FATAL_ERROR "ZC_BUILD_WEB is off but ${ZC_UI_DIR} holds no web client build: "
      "run `npm run build` in ${ZC_WEB_DIR} or configure with -DZC_BUILD_WEB=ON")
  endif()
  return()
endif()

find_program(ZC_NPM npm REQUIRED)
file(GLOB_RECURSE zc_web_sources CONFIGURE_DEPENDS
  "${ZC_WEB_DIR}/src/*" "${ZC_WEB_DIR}/public/*")
list(APPEND zc_web_sources
  "${ZC_WEB_DIR}/index.html" "${ZC_WEB_DIR}/vite.config.ts" "${ZC_WEB_DIR}/package.json")
# Files beside vite.config.ts that the build reads (service-worker settings, TypeScript settings).
file(GLOB zc_web_configs CONFIGURE_DEPENDS "${ZC_WEB_DIR}/*.config.ts" "${ZC_WEB_DIR}/tsconfig*.json"
  "${ZC_WEB_DIR}/package-lock.json")
list(APPEND zc_web_sources ${zc_web_configs})
list(FILTER zc_web_sources EXCLUDE REGEX "\\.test\\.(ts|tsx)$")
list(REMOVE_DUPLICATES zc_web_sources)

add_custom_command(OUTPUT "${ZC_WEB_STAMP}"
  COMMAND "${CMAKE_COMMAND}" -E env "ZC_FONT_CSS_HOST=${ZC_FONT_CSS_HOST}" "ZC_FONT_FILE_HOST=${ZC_FONT_FILE_HOST}"
    "${ZC_NPM}" run --silent build
  COMMAND "${CMAKE_COMMAND}" -E touch "${ZC_WEB_STAMP}"
  WORKING_DIRECTORY "${ZC_WEB_DIR}"
  DEPENDS ${zc_web_sources}
  COMMENT "Building the web client into ${ZC_UI_DIR}"
  USES_TERMINAL
  VERBATIM)
add_custom_target(zc_web DEPENDS "${ZC_WEB_STAMP}")
